#include "tests/support/crash_file_layer.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <map>
#include <vector>

#include "platform/os/error_text.h"
#include "platform/os/file_layer.h"
#include "platform/os/held_folder.h"
#include "platform/rtl/exceptions.h"

namespace crash_layer {
namespace {

struct TFailure {
  TOperation operation;
  String fileName;
  int errorCode;
  uint64_t afterBytes;
};

// A rename in the planned folder that no folder sync has made durable yet: a power cut undoes it,
// and brings back what it replaced from a copy kept outside the folder.
struct TPendingRename {
  String from, to;
  std::filesystem::path replaced;  // empty: nothing was replaced
};

struct TCrashPlan {
  String folder;  // empty: no plan
  int crashAt = 0;
  bool powerCut = false;
  int counted = 0;
  // Files made since the plan began, with the length their last flush made durable.
  std::map<String, uint64_t> durableLength;
  std::vector<TPendingRename> pendingRenames;
};

std::filesystem::path PathOf(const String& fileName) { return std::filesystem::path(fileName); }

[[noreturn]] void FailWrite(int error) { throw EWriteError(rtl_consts::SWriteError + u": " + SysErrorMessage(error)); }

// Cuts a file to length: through its open handle when it has one (Windows opens it by name only
// where no handle of ours denies that), or by name.
bool CutTo(const String& fileName, intptr_t open, uint64_t length);

// What a power cut leaves of the bytes written since the last flush: cut off, zeros or garbage,
// the kind chosen by the crash point so that a sweep meets all three.
bool LoseUnflushed(const String& fileName, intptr_t open, uint64_t durable, uint64_t length, int kind) {
  if (kind == 0) return CutTo(fileName, open, durable);
  std::vector<char> filler(static_cast<size_t>(length - durable), '\0');
  if (kind == 2)
    for (size_t i = 0; i < filler.size(); ++i) filler[i] = static_cast<char>(0xA5 ^ (i * 131));
#ifdef _WIN32
  if (open != TOwnedFile::kNone) {
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(durable);
    DWORD done = 0;
    const HANDLE file = reinterpret_cast<HANDLE>(open);
    return SetFilePointerEx(file, at, nullptr, FILE_BEGIN) &&
           WriteFile(file, filler.data(), static_cast<DWORD>(filler.size()), &done, nullptr) && done == filler.size();
  }
#else
  if (open != TOwnedFile::kNone)
    return ::pwrite(static_cast<int>(open), filler.data(), filler.size(), static_cast<off_t>(durable)) ==
           static_cast<ssize_t>(filler.size());
#endif
  std::fstream file(PathOf(fileName), std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(static_cast<std::streamoff>(durable));
  return static_cast<bool>(file.write(filler.data(), static_cast<std::streamsize>(filler.size())));
}

bool CutTo(const String& fileName, intptr_t open, uint64_t length) {
  if (open == TOwnedFile::kNone) {
    std::error_code error;
    std::filesystem::resize_file(PathOf(fileName), length, error);
    return !error;
  }
#ifdef _WIN32
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(length);
  const HANDLE file = reinterpret_cast<HANDLE>(open);
  return SetFilePointerEx(file, at, nullptr, FILE_BEGIN) && SetEndOfFile(file);
#else
  return ::ftruncate(static_cast<int>(open), static_cast<off_t>(length)) == 0;
#endif
}

class TCrashLayer : public TFileLayer {
 public:
  std::vector<TFailure> failures;
  TCrashPlan plan;
  std::map<String, uint64_t> written;  // bytes written to each file since it was opened here
  std::map<String, intptr_t> open;     // the files opened here and not yet closed
  String remoteFolder;                 // a folder that reports a remote volume

  TOwnedFile OpenPlain(const THeldFolder& folder, const String& name, TPlainFileUse use, String& error) override {
    const bool creating = use == TPlainFileUse::pfCreateNew || use == TPlainFileUse::pfAppend;
    const String fileName = folder.File(name);
    if (creating) {
      if (const int injected = Planned(TOperation::Create, fileName)) {
        error = SysErrorMessage(injected);
        return TOwnedFile();
      }
    }
    TOwnedFile file = Inner().OpenPlain(folder, name, use, error);
    if (file && use != TPlainFileUse::pfChange) {
      written[fileName] = 0;
      open[fileName] = file.Get();
    }
    // What an appended file held before stays durable.
    if (file && use == TPlainFileUse::pfCreateNew && Watched(fileName)) plan.durableLength[fileName] = 0;
    return file;
  }

  size_t Write(intptr_t file, const String& fileName, const void* buffer, size_t count) override {
    if (CrashPointReached(fileName)) {
      Inner().Write(file, fileName, buffer, count / 2);
      Crash();
    }
    uint64_t& sofar = written[fileName];
    if (const int injected = Injected(TOperation::Write, fileName, sofar + count)) {
      // Part of the data reaches the file, as when a disk fills up.
      sofar += Inner().Write(file, fileName, buffer, count / 2);
      FailWrite(injected);
    }
    const size_t done = Inner().Write(file, fileName, buffer, count);
    sofar += done;
    return done;
  }

  void Flush(intptr_t file, const String& fileName) override {
    if (const int injected = Planned(TOperation::Flush, fileName)) FailWrite(injected);
    Inner().Flush(file, fileName);
    if (Watched(fileName)) plan.durableLength[fileName] = Length(fileName);
  }

  // A close can report that what was written is lost (NFS, a full disk); tests make it so.
  void Close(TOwnedFile& file, const String& fileName) override {
    const int injected = Injected(TOperation::Close, fileName);
    open.erase(fileName);
    Inner().Close(file, fileName);
    if (injected) FailWrite(injected);
  }

  bool Rename(const THeldFolder& folder, const TOwnedFile& file, const String& from, const String& to, bool replace,
              String& error) override {
    const String fromName = folder.File(from), toName = folder.File(to);
    if (const int injected = Planned(TOperation::Rename, fromName)) {
      error = SysErrorMessage(injected);
      return false;
    }
    std::filesystem::path replaced;
    if (Watched(toName) && replace && std::filesystem::exists(PathOf(toName))) replaced = KeepCopy(toName);
    if (!Inner().Rename(folder, file, from, to, replace, error)) {
      if (!replaced.empty()) std::filesystem::remove(replaced);
      return false;
    }
    if (Watched(fromName) || Watched(toName)) plan.pendingRenames.push_back({fromName, toName, replaced});
    Renamed(fromName, toName);
    return true;
  }

  bool SyncFolder(const THeldFolder& folder, String& error) override {
    if (const int injected = Planned(TOperation::SyncFolder, folder.File(u""))) {
      error = SysErrorMessage(injected);
      return false;
    }
    if (!Inner().SyncFolder(folder, error)) return false;
    // The folder's renames are on the disk now.
    for (const TPendingRename& rename : plan.pendingRenames)
      if (!rename.replaced.empty()) std::filesystem::remove(rename.replaced);
    plan.pendingRenames.clear();
    return true;
  }

  bool Exists(const THeldFolder& folder, const String& name) override { return Inner().Exists(folder, name); }

  // The last crash point: everything done, nothing synced since that was not synced before.
  void EndOfRun() {
    if (!plan.folder.empty() && ++plan.counted == plan.crashAt) Crash();
  }

  bool OnRemoteVolume(const THeldFolder& folder) override {
    return (!remoteFolder.empty() && folder.Path() == remoteFolder) || Inner().OnRemoteVolume(folder);
  }

  bool Delete(const THeldFolder& folder, const TOwnedFile& file, const String& name, String& error) override {
    const String fileName = folder.File(name);
    if (const int injected = Planned(TOperation::Delete, fileName)) {
      error = SysErrorMessage(injected);
      return false;
    }
    if (!Inner().Delete(folder, file, name, error)) return false;
    plan.durableLength.erase(fileName);
    return true;
  }

 private:
  static TFileLayer& Inner() { return SystemFileLayer(); }

  bool Watched(const String& fileName) const {
    return !plan.folder.empty() && fileName.compare(0, plan.folder.size(), plan.folder) == 0;
  }

  int Injected(TOperation operation, const String& fileName, uint64_t bytesSoFar = 0) const {
    for (const TFailure& f : failures)
      if (f.operation == operation && f.fileName == fileName && bytesSoFar >= f.afterBytes) return f.errorCode;
    return 0;
  }

  bool CrashPointReached(const String& fileName) {
    if (!Watched(fileName)) return false;
    return ++plan.counted == plan.crashAt;
  }

  // Before an operation that lands whole or not at all: the crash point, or the injected error.
  int Planned(TOperation operation, const String& fileName) {
    if (CrashPointReached(fileName)) Crash();
    return Injected(operation, fileName);
  }

  static uint64_t Length(const String& fileName) {
    std::error_code error;
    const auto size = std::filesystem::file_size(PathOf(fileName), error);
    return error ? 0 : size;
  }

  void Renamed(const String& from, const String& to) {
    if (!Watched(from) && !Watched(to)) return;
    const auto found = plan.durableLength.find(from);
    if (found == plan.durableLength.end()) {
      plan.durableLength.erase(to);  // what was there before the plan began was durable
      return;
    }
    const uint64_t length = found->second;
    plan.durableLength.erase(found);
    plan.durableLength[to] = length;
  }

  // A copy of a file a rename is about to replace, outside the folder.
  std::filesystem::path KeepCopy(const String& fileName) {
    const std::filesystem::path copy = std::filesystem::temp_directory_path() /
                                       ("quorvex-crash-" + std::to_string(++copies) + "-" + std::to_string(ProcessNumber()));
    std::filesystem::copy_file(PathOf(fileName), copy, std::filesystem::copy_options::overwrite_existing);
    return copy;
  }

  static long ProcessNumber() {
#ifdef _WIN32
    return static_cast<long>(GetCurrentProcessId());
#else
    return static_cast<long>(::getpid());
#endif
  }

  [[noreturn]] void Crash() {
    if (plan.powerCut) {
      const int kind = plan.crashAt % 3;
      for (const auto& [fileName, length] : plan.durableLength) {
        const auto handle = open.find(fileName);
        const uint64_t now = Length(fileName);
        if (now > length &&
            !LoseUnflushed(fileName, handle == open.end() ? TOwnedFile::kNone : handle->second, length, now, kind))
          std::_Exit(kCrashExitCode + 1);
      }
      // Renames that no folder sync followed are lost, the latest first. A file that a later
      // delete took is gone under either name: what the next run finds tells.
      for (auto rename = plan.pendingRenames.rbegin(); rename != plan.pendingRenames.rend(); ++rename) {
        std::error_code error;
        std::filesystem::rename(PathOf(rename->to), PathOf(rename->from), error);
        if (!rename->replaced.empty()) std::filesystem::rename(rename->replaced, PathOf(rename->to), error);
      }
    }
    for (const TPendingRename& rename : plan.pendingRenames)
      if (!rename.replaced.empty()) std::filesystem::remove(rename.replaced);
    std::_Exit(kCrashExitCode);
  }

  int copies = 0;
};

TCrashLayer& Layer() {
  static TCrashLayer layer;
  return layer;
}

}  // namespace

void FailOperation(TOperation operation, const String& fileName, int errorCode, uint64_t afterBytes) {
  Layer().failures.push_back({operation, fileName, errorCode, afterBytes});
}

TFileLayer& Files() { return Layer(); }

void ClearFailures() { Layer().failures.clear(); }

void PlanCrash(const String& folder, int crashAt, bool powerCut) { Layer().plan = TCrashPlan{folder, crashAt, powerCut, 0, {}, {}}; }

int OperationsCounted() { return Layer().plan.counted; }

void EndOfRun() { Layer().EndOfRun(); }

void TreatAsRemote(const String& path) { Layer().remoteFolder = path; }

}  // namespace crash_layer
