#include "updater/UnitProgramFiles.h"

#include <algorithm>
#include <vector>

#include "platform/os/file_stream.h"
#include "platform/os/file_system.h"
#include "platform/os/file_version.h"
#include "platform/os/pe_image.h"
#include "platform/rtl/exceptions.h"
#include "updater/UnitUpdateLog.h"

namespace {

// The headers and section table of any program we install lie well within this.
constexpr int64_t kHeaderReadSize = 1 << 20;

std::string Name(const String& fileName) { return StringToUtf8(fileName); }

// Logs a file operation and how it went, with the system's reason when it failed.
bool Logged(bool done, const std::string& what) {
  LogStep(done ? what : "could not " + what + ": " + StringToUtf8(SysErrorMessage(GetLastOSError())));
  return done;
}

}  // namespace

TMainProgramFiles::TMainProgramFiles(const String& Folder) : fFolder(IsAbsolutePath(Folder) ? Folder : String()) {}

void TMainProgramFiles::Recover() {
  if (fFolder.empty()) return;
  const String program = File(MainProgramFileName);
  const String setAside = File(SetAsideFileName);
  const String fresh = File(NewProgramFileName);
  // Never moved into place, so never whole for sure.
  if (FileExists(fresh)) Logged(RemoveFile(fresh), "recovery: delete the leftover " + Name(NewProgramFileName));
  if (!FileExists(setAside)) return;
  if (!FileExists(program)) {
    Logged(MoveFileNoReplace(setAside, program),
           "recovery: move " + Name(SetAsideFileName) + " back to " + Name(MainProgramFileName));
    return;
  }
  // Both exist: either the last install completed before Quorvex.temp was deleted, or a
  // program was cut short while being written in place by an older updater.
  const std::optional<uint32_t> installed = WholeProgramFileVersion(program);
  if (installed && *installed >= WholeProgramFileVersion(setAside).value_or(0)) {
    Logged(RemoveFile(setAside), "recovery: delete " + Name(SetAsideFileName) + ", as " + Name(MainProgramFileName) +
                                     " is whole and at least as new");
  } else {
    Logged(RenameFileReplacing(setAside, program), "recovery: move " + Name(SetAsideFileName) + " over " +
                                                        Name(MainProgramFileName) + ", which is not a whole program");
  }
}

void TMainProgramFiles::SetAside() {
  if (fFolder.empty()) return;
  fSetAside = Logged(MoveFileNoReplace(File(MainProgramFileName), File(SetAsideFileName)),
                     "move " + Name(MainProgramFileName) + " aside to " + Name(SetAsideFileName));
}

void TMainProgramFiles::Install(TMemoryStream& Program) {
  if (fFolder.empty()) throw EFCreateError(u"No install folder");
  try {
    WriteReplacing(File(MainProgramFileName), File(NewProgramFileName), [&](TFileStream& file) {
      file.WriteBuffer(Program.Memory(), static_cast<size_t>(Program.Size()));
      LogStep("wrote " + Name(NewProgramFileName) + " (" + std::to_string(Program.Size()) + " bytes)");
    });
  } catch (const std::exception& e) {
    LogStep("could not install " + Name(NewProgramFileName) + ": " + e.what());
    throw;
  }
  LogStep("flushed " + Name(NewProgramFileName) + " and moved it over " + Name(MainProgramFileName));
  // A failure leaves Quorvex.temp for Recover.
  if (fSetAside) Logged(RemoveFile(File(SetAsideFileName)), "delete " + Name(SetAsideFileName));
  fSetAside = false;
}

bool TMainProgramFiles::PutBack() {
  if (fFolder.empty()) return true;  // nothing was moved
  const String fresh = File(NewProgramFileName);
  if (FileExists(fresh)) Logged(RemoveFile(fresh), "delete " + Name(NewProgramFileName));
  if (!fSetAside) return FileExists(File(MainProgramFileName));
  if (!Logged(MoveFileNoReplace(File(SetAsideFileName), File(MainProgramFileName)),
              "move " + Name(SetAsideFileName) + " back to " + Name(MainProgramFileName)))
    return false;
  fSetAside = false;
  return true;
}

uint32_t ProgramVersion(const String& FileName) {
  const std::optional<TFixedFileInfo> info = FixedFileInfoOf(FileName);
  return info ? info->dwFileVersionMS : 0xFFFFFFFF;
}

std::optional<uint32_t> WholeProgramVersion(const uint8_t* Data, size_t Size) {
  const std::optional<uint64_t> length = PeImageLength(Data, Size);
  if (!length || *length > Size) return std::nullopt;
  const auto block = PeVersionResource(Data, Size);
  TFixedFileInfo info{};
  if (!block || !FixedFileInfoOfBlock(block->data(), block->size(), info)) return std::nullopt;
  return info.dwFileVersionMS;
}

std::optional<uint32_t> WholeProgramFileVersion(const String& FileName) {
  int64_t fileSize = 0;
  std::vector<uint8_t> headers;
  try {
    TFileStream file(FileName, TFileMode::fmOpenRead);
    fileSize = file.Size();
    headers.resize(static_cast<size_t>(std::clamp<int64_t>(fileSize, 0, kHeaderReadSize)));
    file.SetPosition(0);
    headers.resize(file.Read(headers.data(), headers.size()));
  } catch (const std::exception&) {
    return std::nullopt;
  }
  const std::optional<uint64_t> length = PeImageLength(headers.data(), headers.size());
  if (!length || fileSize < 0 || *length > static_cast<uint64_t>(fileSize)) return std::nullopt;
  const uint32_t version = ProgramVersion(FileName);
  if (version == 0xFFFFFFFF) return std::nullopt;
  return version;
}
