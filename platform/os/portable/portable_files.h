// What tests can do to the portable file layer:
// - make a chosen operation on a chosen file fail with a chosen system error, as permissions or
//   a full disk would (tests run as root, where permissions stop nothing);
// - end the process at the k-th operation that changes a file in a chosen folder, optionally
//   as a power cut would: what was written to a file since its last flush is lost, while
//   renames and deletions already done stay done.
#pragma once

#include <cstdint>

#include "platform/rtl/system.h"

namespace portable_files {

enum class TOperation { Create, Write, Flush, Rename, Delete, Close };

// Operations on fileName fail with errorCode; a write fails once afterBytes have been written.
void FailOperation(TOperation operation, const String& fileName, int errorCode, uint64_t afterBytes = 0);
void ClearFailures();

// The exit status of a process ended at a crash point.
inline constexpr int kCrashExitCode = 86;

// Counts the operations on files whose names start with folder; the crashAt-th one (from 1;
// 0 never) ends the process before it takes effect, except a write, half of which lands.
void PlanCrash(const String& folder, int crashAt, bool powerCut);
// How many operations the plan has counted so far.
int OperationsCounted();

// Internal to the backend: the error to fail with, or 0.
int InjectedFailure(TOperation operation, const String& fileName, uint64_t bytesSoFar = 0);
// Internal to the backend, before an operation that lands whole or not at all: ends the process
// when the plan's crash point is reached; otherwise the injected error to fail with, or 0.
int PlannedFailure(TOperation operation, const String& fileName);
// Internal to the backend: counts the operation; true when the process must end at it, after
// the caller has done what lands of it and called Crash.
bool CrashPointReached(TOperation operation, const String& fileName);
[[noreturn]] void Crash();
// Internal to the backend: what a power cut would keep of each file.
void Created(const String& fileName);
void Flushed(const String& fileName);
void Renamed(const String& from, const String& to);
void Deleted(const String& fileName);

}  // namespace portable_files
