// The main program's files in the install folder, and every change made to them. A
// Quorvex.exe that exists is always a whole program, whenever the run is cut short:
//   set aside  Quorvex.exe is moved to Quorvex.temp;
//   install    the new program is written to Quorvex.new, flushed and closed, and moved over
//              Quorvex.exe in one replacing rename; then Quorvex.temp is deleted;
//   put back   Quorvex.new is removed and Quorvex.temp moved back;
//   recover    at the next start, what a run that was cut short left is finished or undone.
#pragma once

#include <cstdint>
#include <optional>

#include <memory>
#include <vector>

#include "platform/os/held_folder.h"
#include "release/ReleasePolicy.h"
#include "updater/UnitUpdateLog.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/system.h"

inline const String MainProgramFileName = u"Quorvex.exe";
inline const String SetAsideFileName = u"Quorvex.temp";
inline const String NewProgramFileName = u"Quorvex.new";

class TMainProgramFiles {
 public:
  // Folder ends in a path separator; names are joined to it as they are. A folder that is not
  // an absolute path is no installation: nothing is recovered, set aside or written there. An
  // installation's folder is opened here and held until the object goes; every change to the
  // files goes through it, and so follows no link out of it, and through the file layer Files.
  // A folder on a share is not opened. What is done, and what fails, goes to Log.
  TMainProgramFiles(const String& Folder, int64_t MaxProgramSize, TFileLayer& Files, TUpdateLog Log);
  bool IsInstallation() const { return fFolder != nullptr || fOnShare; }
  // The folder lies on a share, or on a volume of another machine: an installation, but one in
  // which nothing is recovered, set aside or written, as its server follows links that the
  // checks here cannot see.
  bool OnShare() const { return fOnShare; }

  // Finishes or undoes an update that an earlier run left: a leftover Quorvex.new goes;
  // Quorvex.temp comes back unless Quorvex.exe is a whole program at least as new. What
  // cannot be done is left for the next run.
  void Recover();
  // Moves Quorvex.exe to Quorvex.temp. When that fails the program stays where it is, and
  // nothing touches it before the replacing rename of Install.
  void SetAside();
  // Writes Program as the new Quorvex.exe and deletes Quorvex.temp when SetAside made it. A
  // failure raises its error with Quorvex.new removed and Quorvex.exe untouched.
  void Install(TMemoryStream& Program);
  // The way back: Quorvex.new removed, Quorvex.temp moved back when SetAside made it. True
  // when the previous program is in place; otherwise Quorvex.temp is left for Recover.
  bool PutBack();
  // The installed program's bytes, read through the held folder: Quorvex.temp once SetAside has
  // moved it there, else Quorvex.exe. None when it cannot be read whole or exceeds the largest
  // program.
  std::optional<std::vector<uint8_t>> ReadInstalled() const;

 private:
  std::optional<std::vector<uint8_t>> ReadWhole(const String& FileName) const;
  bool Logged(bool done, const std::string& what) const;
  std::optional<uint32_t> WholeVersion(const String& Name) const;

  std::unique_ptr<THeldFolder> fFolder;
  bool fSetAside = false;  // Quorvex.temp holds the program this run set aside
  bool fOnShare = false;
  int64_t fMaxProgramSize;
  TUpdateLog fLog;
};
