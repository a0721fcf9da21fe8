// One connection of the database library, shared between the caller and the worker that runs a
// bounded step on it. A server (or anyone on the way to it) may answer slowly, without end, or
// with more than anyone asked for; a step runs on a worker, and the caller ends it at its
// deadline, or once the process has grown by more than the step's memory, by cancelling the
// connection's socket from its own thread. The worker touches nothing of the caller's but the
// link and what it was given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

struct st_mysql;

// How far one step may go, whatever the server sends.
struct TDatabaseBounds {
  unsigned DeadlineMs = 30000;                // connect, log in, query and rows, all together
  size_t MaxPacketBytes = 16384;              // one packet of the answer
  size_t MaxRows = 1;                         // rows of one result
  uint64_t MaxGrowthBytes = uint64_t{64} << 20;  // what the process may grow by during the step
};

// The library's handle, closed by the last owner, never while a cancel runs on it.
class TDatabaseLink {
 public:
  TDatabaseLink() = default;
  ~TDatabaseLink();
  TDatabaseLink(const TDatabaseLink&) = delete;
  TDatabaseLink& operator=(const TDatabaseLink&) = delete;

  // Hands the link its handle, closing the one it held; the link owns it from then on.
  void Adopt(st_mysql* mysql);
  // How the connection is protected, as the worker that opened it found it.
  void Describe(std::string protection);
  std::string Protection() const;
  st_mysql* Handle() const { return fMySql; }
  // Shuts the socket under a running call, which then fails; nothing before the socket exists.
  void Cancel();
  bool Cancelled() const;

 private:
  mutable std::mutex fGuard;
  st_mysql* fMySql = nullptr;
  bool fCancelled = false;
  std::string fProtection;
};

// Why a bounded step ended before its end, in our words: the library's own text after a cancel
// is only "Lost connection to server during query".
enum class TStepEnd { seDone, seFailed, seDeadline, seMemory };

struct TStepOutcome {
  TStepEnd End = TStepEnd::seDone;
  std::exception_ptr Error;  // the step's own error, when it failed, to be raised again by the caller
};

// Runs step(link) on a worker and waits for it within bounds.DeadlineMs, watching the process's
// memory. Past either bound the link is cancelled and the worker given a short grace to see it;
// a worker that still runs is left to end on its own, holding the link.
TStepOutcome RunBoundedStep(const std::shared_ptr<TDatabaseLink>& link, const TDatabaseBounds& bounds,
                            std::function<void(TDatabaseLink&)> step);
