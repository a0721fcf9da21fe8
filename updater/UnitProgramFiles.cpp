#include "updater/UnitProgramFiles.h"

#include <utility>
#include <vector>

#include "platform/os/file_system.h"
#include "platform/os/share_path.h"
#include "platform/rtl/exceptions.h"
#include "release/ProgramVersion.h"
#include "updater/UnitUpdateLog.h"

namespace {

std::string Name(const String& fileName) { return StringToUtf8(fileName); }

}  // namespace

TMainProgramFiles::TMainProgramFiles(const String& Folder, int64_t MaxProgramSize, TFileLayer& Files, TUpdateLog Log)
    : fMaxProgramSize(MaxProgramSize), fLog(std::move(Log)) {
  if (IsSharePath(Folder)) {
    fOnShare = true;
    return;
  }
  if (!IsAbsolutePath(Folder)) return;
  fFolder = std::make_unique<THeldFolder>(Folder, Files);
  if (!fFolder->IsOpen()) fLog.Step("could not open the install folder: " + StringToUtf8(fFolder->LastError()));
  if (fFolder->OnRemoteVolume()) {
    fFolder.reset();
    fOnShare = true;
  }
}

// Logs a file operation and how it went, with the reason when it failed.
bool TMainProgramFiles::Logged(bool done, const std::string& what) const {
  if (done) {
    fLog.Step(what);
    return true;
  }
  // "recovery: delete X" fails as "recovery: could not delete X".
  const std::string recovery = "recovery: ";
  const bool recovering = what.rfind(recovery, 0) == 0;
  fLog.Step((recovering ? recovery : std::string()) + "could not " + what.substr(recovering ? recovery.size() : 0) + ": " +
          StringToUtf8(fFolder->LastError()));
  return false;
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
    // A leftover Quorvex.new goes first; the new one is made afresh, flushed, and moved over.
    fFolder->ReplaceDurably(MainProgramFileName, NewProgramFileName, [&](TFileStream& file) {
      file.WriteBuffer(Program.Memory(), static_cast<size_t>(Program.Size()));
      fLog.Step("wrote " + Name(NewProgramFileName) + " (" + std::to_string(Program.Size()) + " bytes)");
    });
  } catch (const EFCreateError& e) {
    fLog.Step("could not install " + Name(NewProgramFileName) + ": " + e.what());
    // The user is told of the program's own file, whichever of the two could not be made.
    String text = Utf8ToString(e.what());
    const String side = fFolder->File(NewProgramFileName);
    if (const size_t at = text.find(side); at != String::npos) text.replace(at, side.size(), fFolder->File(MainProgramFileName));
    throw EFCreateError(text);
  } catch (const std::exception& e) {
    fLog.Step("could not install " + Name(NewProgramFileName) + ": " + e.what());
    throw;
  }
  fLog.Step("flushed " + Name(NewProgramFileName) + " and moved it over " + Name(MainProgramFileName));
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

// A file of the folder, read from the file the held folder opened, never again by its name. A
// file larger than the largest program is none.
std::optional<std::vector<uint8_t>> TMainProgramFiles::ReadWhole(const String& FileName) const {
  if (!fFolder) return std::nullopt;
  std::vector<uint8_t> bytes;
  try {
    const std::unique_ptr<TFileStream> file = fFolder->OpenRead(FileName);
    const int64_t size = file->Size();
    if (size < 0 || size > fMaxProgramSize) return std::nullopt;
    bytes.resize(static_cast<size_t>(size));
    file->SetPosition(0);
    if (file->Read(bytes.data(), bytes.size()) != bytes.size()) return std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return bytes;
}

std::optional<uint32_t> TMainProgramFiles::WholeVersion(const String& FileName) const {
  const std::optional<std::vector<uint8_t>> bytes = ReadWhole(FileName);
  if (!bytes) return std::nullopt;
  return WholeProgramVersion(bytes->data(), bytes->size());
}

std::optional<std::vector<uint8_t>> TMainProgramFiles::ReadInstalled() const {
  return ReadWhole(fSetAside ? SetAsideFileName : MainProgramFileName);
}
