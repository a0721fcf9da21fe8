#include "updater/UnitProgramFiles.h"

#include <algorithm>
#include <vector>

#include "platform/os/file_system.h"
#include "platform/os/file_version.h"
#include "platform/os/pe_image.h"
#include "platform/os/share_path.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/little_endian.h"
#include "release/ProgramVersion.h"
#include "updater/UnitUpdateLog.h"

namespace {

// The headers and section table of any program we install lie well within this.
constexpr int64_t kHeaderReadSize = 1 << 20;

std::string Name(const String& fileName) { return StringToUtf8(fileName); }

}  // namespace

TMainProgramFiles::TMainProgramFiles(const String& Folder) {
  if (IsSharePath(Folder)) {
    fOnShare = true;
    return;
  }
  if (!IsAbsolutePath(Folder)) return;
  fFolder = std::make_unique<THeldFolder>(Folder);
  if (!fFolder->IsOpen()) LogStep("could not open the install folder: " + StringToUtf8(fFolder->LastError()));
  if (fFolder->OnRemoteVolume()) {
    fFolder.reset();
    fOnShare = true;
  }
}

// Logs a file operation and how it went, with the reason when it failed.
bool TMainProgramFiles::Logged(bool done, const std::string& what) const {
  LogStep(done ? what : "could not " + what + ": " + StringToUtf8(fFolder->LastError()));
  return done;
}

void TMainProgramFiles::Recover() {
  if (!fFolder) return;
  // Never moved into place, so never whole for sure.
  if (fFolder->Exists(NewProgramFileName))
    Logged(fFolder->Remove(NewProgramFileName), "recovery: delete the leftover " + Name(NewProgramFileName));
  if (!fFolder->Exists(SetAsideFileName)) return;
  if (!fFolder->Exists(MainProgramFileName)) {
    Logged(fFolder->Move(SetAsideFileName, MainProgramFileName, false),
           "recovery: move " + Name(SetAsideFileName) + " back to " + Name(MainProgramFileName));
    return;
  }
  // Both exist: either the last install completed before Quorvex.temp was deleted, or a
  // program was cut short while being written in place by an older updater.
  const std::optional<uint32_t> installed = WholeVersion(MainProgramFileName);
  if (installed && *installed >= WholeVersion(SetAsideFileName).value_or(0)) {
    Logged(fFolder->Remove(SetAsideFileName), "recovery: delete " + Name(SetAsideFileName) + ", as " +
                                                  Name(MainProgramFileName) + " is whole and at least as new");
  } else {
    Logged(fFolder->Move(SetAsideFileName, MainProgramFileName, true),
           "recovery: move " + Name(SetAsideFileName) + " over " + Name(MainProgramFileName) +
               ", which is not a whole program");
  }
}

void TMainProgramFiles::SetAside() {
  if (!fFolder) return;
  fSetAside = Logged(fFolder->Move(MainProgramFileName, SetAsideFileName, false),
                     "move " + Name(MainProgramFileName) + " aside to " + Name(SetAsideFileName));
}

// Quorvex.new is made afresh, flushed and closed, and only then moved over Quorvex.exe, so the
// program's name always holds either the old program or the whole new one.
void TMainProgramFiles::Install(TMemoryStream& Program) {
  if (!fFolder) throw EFCreateError(u"No install folder");
  try {
    if (fFolder->Exists(NewProgramFileName)) fFolder->Remove(NewProgramFileName);  // what a crash left
    fFolder->CreateFlushed(NewProgramFileName, [&](TFileStream& file) {
      file.WriteBuffer(Program.Memory(), static_cast<size_t>(Program.Size()));
      LogStep("wrote " + Name(NewProgramFileName) + " (" + std::to_string(Program.Size()) + " bytes)");
    });
    if (!fFolder->Move(NewProgramFileName, MainProgramFileName, true)) {
      const String reason = fFolder->LastError();  // before Remove sets its own
      fFolder->Remove(NewProgramFileName);
      throw EFCreateError(Format(rtl_consts::SFCreateErrorEx, {fFolder->File(MainProgramFileName), reason}));
    }
  } catch (const std::exception& e) {
    LogStep("could not install " + Name(NewProgramFileName) + ": " + e.what());
    throw;
  }
  LogStep("flushed " + Name(NewProgramFileName) + " and moved it over " + Name(MainProgramFileName));
  // A failure leaves Quorvex.temp for Recover.
  if (fSetAside) Logged(fFolder->Remove(SetAsideFileName), "delete " + Name(SetAsideFileName));
  fSetAside = false;
}

bool TMainProgramFiles::PutBack() {
  if (!fFolder) return true;  // nothing was moved
  if (fFolder->Exists(NewProgramFileName))
    Logged(fFolder->Remove(NewProgramFileName), "delete " + Name(NewProgramFileName));
  if (!fSetAside) return fFolder->Exists(MainProgramFileName);
  if (!Logged(fFolder->Move(SetAsideFileName, MainProgramFileName, false),
              "move " + Name(SetAsideFileName) + " back to " + Name(MainProgramFileName)))
    return false;
  fSetAside = false;
  return true;
}

// The version of a file in the folder that is a whole program, read through the held folder.
std::optional<uint32_t> TMainProgramFiles::WholeVersion(const String& FileName) const {
  int64_t fileSize = 0;
  std::vector<uint8_t> headers;
  std::optional<uint64_t> length;
  try {
    const std::unique_ptr<TFileStream> file = fFolder->OpenRead(FileName);
    fileSize = file->Size();
    headers.resize(static_cast<size_t>(std::clamp<int64_t>(fileSize, 0, kHeaderReadSize)));
    file->SetPosition(0);
    headers.resize(file->Read(headers.data(), headers.size()));
    length = PeImageLength(headers.data(), headers.size(), [&](uint64_t offset) -> std::optional<uint32_t> {
      uint8_t bytes[4];
      if (offset > static_cast<uint64_t>(INT64_MAX) || file->Seek(static_cast<int64_t>(offset), TSeekOrigin::soBeginning) < 0 ||
          file->Read(bytes, 4) != 4)
        return std::nullopt;
      return static_cast<uint32_t>(LoadLittleEndian(bytes, 4));
    });
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!length || fileSize < 0 || *length > static_cast<uint64_t>(fileSize)) return std::nullopt;
  const uint32_t version = ProgramVersion(fFolder->File(FileName));
  if (version == NoVersion) return std::nullopt;
  return version;
}
