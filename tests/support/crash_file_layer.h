// What tests can do to the file layer, on either system, by giving this wrapper of it (Files())
// where the system's would go:
// - make a chosen operation on a chosen file fail with a chosen system error, as permissions or
//   a full disk would (tests run as root, where permissions stop nothing);
// - end the process at the k-th operation that changes a file in a chosen folder (a folder sync
//   included), optionally as a power cut would: what was written to a file since its last flush
//   is lost, cut off or left as zeros or garbage, and a rename that no folder sync followed is
//   undone, bringing back a file it replaced; deletions already done stay done.
// Linked into test programs only.
#pragma once

#include <cstdint>

#include "platform/rtl/system.h"

#include "platform/os/file_layer.h"

namespace crash_layer {

// The wrapper, to give to held folders, stores and the updater's environment.
TFileLayer& Files();

enum class TOperation { Create, Write, Flush, Rename, SyncFolder, Delete, Close };

// Operations on fileName fail with errorCode (the system's: errno, or a Windows error code); a
// write fails once afterBytes have been written to the file.
void FailOperation(TOperation operation, const String& fileName, int errorCode, uint64_t afterBytes = 0);
void ClearFailures();

// The exit status of a process ended at a crash point.
inline constexpr int kCrashExitCode = 86;

// Counts the operations on files whose names start with folder; the crashAt-th one (from 1;
// 0 never) ends the process before it takes effect, except a write, half of which lands.
void PlanCrash(const String& folder, int crashAt, bool powerCut);
// How many operations the plan has counted so far.
int OperationsCounted();
// The end of the run as one more crash point: a power cut then still loses what no flush or
// folder sync made durable.
void EndOfRun();

// The held folder at path (with its trailing separator) reports a remote volume from now on;
// an empty path ends that.
void TreatAsRemote(const String& path);

}  // namespace crash_layer
