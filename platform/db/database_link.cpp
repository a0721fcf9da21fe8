#include "platform/db/database_link.h"

#include <mysql.h>

#include <atomic>
#include <chrono>
#include <exception>
#include <stdexcept>
#include <thread>

#include "platform/db/database_client.h"
#include "platform/os/process_memory.h"

namespace {

// How often the waiting caller looks at the process's memory: what a fast server can send in
// that time is what the bound may be passed by.
constexpr auto kMemoryLook = std::chrono::milliseconds(10);
// How long a cancelled worker is given to see its socket shut.
constexpr auto kCancelGrace = std::chrono::milliseconds(2000);

// What the caller and the worker share; whichever leaves last frees it. The caller looks at it
// every few milliseconds, as it looks at the memory anyway.
struct TStepState {
  std::atomic<bool> done{false};
  std::exception_ptr error;  // written before done is set
};

}  // namespace

TDatabaseLink::~TDatabaseLink() {
  if (fMySql) mysql_close(fMySql);
}

void TDatabaseLink::Adopt(st_mysql* mysql) {
  std::lock_guard<std::mutex> lock(fGuard);
  if (fMySql) mysql_close(fMySql);
  fMySql = mysql;
}

void TDatabaseLink::Describe(std::string protection) {
  std::lock_guard<std::mutex> lock(fGuard);
  fProtection = std::move(protection);
}

std::string TDatabaseLink::Protection() const {
  std::lock_guard<std::mutex> lock(fGuard);
  return fProtection;
}

void TDatabaseLink::Cancel() {
  std::lock_guard<std::mutex> lock(fGuard);
  fCancelled = true;
  if (fMySql) mariadb_cancel(fMySql);
}

bool TDatabaseLink::Cancelled() const {
  std::lock_guard<std::mutex> lock(fGuard);
  return fCancelled;
}

TStepOutcome RunBoundedStep(const std::shared_ptr<TDatabaseLink>& link, const TDatabaseBounds& bounds,
                            std::function<void(TDatabaseLink&)> step) {
  // The library is loaded and sets itself up once, before any worker may race to do it, and
  // before any of its functions is called.
  static const std::exception_ptr libraryError = []() -> std::exception_ptr {
    try {
      LoadDatabaseClient();
    } catch (...) {
      return std::current_exception();
    }
    if (mysql_library_init(0, nullptr, nullptr) != 0)
      return std::make_exception_ptr(std::runtime_error("the database library could not start"));
    return nullptr;
  }();
  if (libraryError) return {TStepEnd::seFailed, libraryError};

  auto state = std::make_shared<TStepState>();
  std::thread([state, link = std::shared_ptr<TDatabaseLink>(link), step = std::move(step)]() mutable {
    std::exception_ptr error;
    try {
      step(*link);
    } catch (...) {
      error = std::current_exception();
    }
    // All of the step goes before the caller hears that it ended: a connection whose last owner
    // is this worker is closed now, not while the caller's process is ending.
    step = nullptr;
    link.reset();
    mysql_thread_end();
    state->error = std::move(error);
    state->done.store(true, std::memory_order_release);
  }).detach();

  const uint64_t memoryAtStart = CurrentMemoryBytes();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(bounds.DeadlineMs);
  const auto ended = [&] { return state->done.load(std::memory_order_acquire); };
  TStepEnd end = TStepEnd::seDone;
  while (!ended()) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      end = TStepEnd::seDeadline;
      break;
    }
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(kMemoryLook, deadline - now));
    if (ended()) break;
    const uint64_t memory = CurrentMemoryBytes();
    if (memoryAtStart && memory > memoryAtStart && memory - memoryAtStart > bounds.MaxGrowthBytes) {
      end = TStepEnd::seMemory;
      break;
    }
  }
  if (end == TStepEnd::seDone) return {state->error ? TStepEnd::seFailed : TStepEnd::seDone, state->error};
  link->Cancel();
  for (const auto graceEnd = std::chrono::steady_clock::now() + kCancelGrace;
       !ended() && std::chrono::steady_clock::now() < graceEnd;)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return {end, nullptr};
}
