// A call that may never answer, run on a thread of its own while the caller waits for it in its
// slices (pumping a window between them), within a limit. A call that outlasts the limit is left
// to finish alone: what it makes then goes with it. Internal to the socket backends: the name
// lookup, which no system call lets a caller stop.
#pragma once

#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/net/socket.h"

template <typename T>
std::optional<T> RunWithin(std::function<T()> work, int timeoutMs, const TSliceWait& slice) {
  struct TShared {
    std::mutex lock;
    std::condition_variable ended;
    std::optional<T> result;
    std::exception_ptr failure;
    bool done = false;
  };
  const auto shared = std::make_shared<TShared>();
  std::thread([shared, work = std::move(work)] {
    std::optional<T> result;
    std::exception_ptr failure;
    try {
      result.emplace(work());
    } catch (...) {
      failure = std::current_exception();  // given to the caller, who rethrows it
    }
    const std::lock_guard<std::mutex> hold(shared->lock);
    shared->result = std::move(result);
    shared->failure = failure;
    shared->done = true;
    shared->ended.notify_one();
  }).detach();
  const TDeadline deadline(timeoutMs);
  std::unique_lock<std::mutex> hold(shared->lock);
  while (!shared->done) {
    const int limitMs = deadline.Left();
    if (limitMs == 0) return std::nullopt;
    hold.unlock();
    const int wait = slice ? slice(limitMs) : limitMs;
    hold.lock();
    shared->ended.wait_for(hold, std::chrono::milliseconds(wait), [&] { return shared->done; });
  }
  if (shared->failure) std::rethrow_exception(shared->failure);
  return std::move(shared->result);
}
