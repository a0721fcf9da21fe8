/*
 * Keeps the test plan as process-wide state: a list of injected failures, and a crash plan that
 * counts changes to files under one folder and tracks how much of each file a flush made durable.
 * The backend calls PlannedFailure or CrashPointReached before an operation, and Created, Flushed,
 * Renamed or Deleted after it succeeds. Crash uses the tracked lengths to cut files back before
 * exiting.
 */
#include "platform/os/portable/portable_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <vector>

namespace portable_files {
namespace {

struct TFailure {
  TOperation operation;
  String fileName;
  int errorCode;
  // A write fails once at least this many bytes have been written; 0 fails it at once.
  uint64_t afterBytes;
};

std::vector<TFailure>& Failures() {
  static std::vector<TFailure> failures;
  return failures;
}

struct TCrashPlan {
  String folder;  // empty: no plan
  int crashAt = 0;
  bool powerCut = false;
  int counted = 0;
  // Files written since the plan began, with the length their last flush made durable.
  std::map<String, int64_t> durableLength;
};

TCrashPlan& Plan() {
  static TCrashPlan plan;
  return plan;
}

bool Watched(const String& fileName) {
  const TCrashPlan& plan = Plan();
  // A plain prefix test, so folder "/t/a" also watches "/t/ab".
  return !plan.folder.empty() && fileName.compare(0, plan.folder.size(), plan.folder) == 0;
}

int64_t FileLength(const String& fileName) {
  struct stat info {};
  // -1 when the file cannot be stat-ed.
  return ::stat(StringToUtf8(fileName).c_str(), &info) == 0 ? static_cast<int64_t>(info.st_size) : -1;
}

}  // namespace

void FailOperation(TOperation operation, const String& fileName, int errorCode, uint64_t afterBytes) {
  Failures().push_back({operation, fileName, errorCode, afterBytes});
}

void ClearFailures() { Failures().clear(); }

int InjectedFailure(TOperation operation, const String& fileName, uint64_t bytesSoFar) {
  // The first matching entry, in the order added, wins.
  for (const TFailure& f : Failures())
    if (f.operation == operation && f.fileName == fileName && bytesSoFar >= f.afterBytes) return f.errorCode;
  return 0;
}

int PlannedFailure(TOperation operation, const String& fileName) {
  // The count and the crash come before the injected error, so an operation that fails still
  // counts.
  if (CrashPointReached(operation, fileName)) Crash();
  return InjectedFailure(operation, fileName);
}

void PlanCrash(const String& folder, int crashAt, bool powerCut) {
  Plan() = TCrashPlan{folder, crashAt, powerCut, 0, {}};
}

int OperationsCounted() { return Plan().counted; }

bool CrashPointReached(TOperation operation, const String& fileName) {
  static_cast<void>(operation);
  if (!Watched(fileName)) return false;
  TCrashPlan& plan = Plan();
  // With crashAt 3, the third watched operation returns true; crashAt 0 is never reached, as the
  // count starts at 1.
  return ++plan.counted == plan.crashAt;
}

void Crash() {
  const TCrashPlan& plan = Plan();
  if (plan.powerCut) {
    for (const auto& [fileName, length] : plan.durableLength) {
      const int64_t now = FileLength(fileName);
      // A missing file gives -1 and is skipped; a failed truncate exits with kCrashExitCode + 1.
      if (now > length && ::truncate(StringToUtf8(fileName).c_str(), length) != 0) ::_exit(kCrashExitCode + 1);
    }
  }
  ::_exit(kCrashExitCode);
}

void Created(const String& fileName) {
  if (Watched(fileName)) Plan().durableLength[fileName] = 0;
}

void Flushed(const String& fileName) {
  if (Watched(fileName)) Plan().durableLength[fileName] = FileLength(fileName);
}

void Renamed(const String& from, const String& to) {
  if (!Watched(from) && !Watched(to)) return;
  auto& lengths = Plan().durableLength;
  const auto found = lengths.find(from);
  if (found == lengths.end()) {
    lengths.erase(to);  // what was there before the plan began was durable
    return;
  }
  const int64_t length = found->second;
  lengths.erase(found);
  lengths[to] = length;
}

void Deleted(const String& fileName) { Plan().durableLength.erase(fileName); }

}  // namespace portable_files
