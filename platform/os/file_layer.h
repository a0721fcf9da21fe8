// The operations that make and change files, one layer per system: the one checked open of a
// plain file in a held folder, and writing, flushing, closing, renaming and deleting. Every
// caller reaches them through a held folder (THeldFolder), which is given its layer when it is
// opened, or a file stream of that folder. Tests give a wrapper of the system's, to crash or fail
// an operation; the shipped program gives the system's.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/os/owned_file.h"
#include "platform/rtl/system.h"

enum class TPlainFileUse {
  pfRead,       // an existing file, for reading
  pfAppend,     // opened, or made, for writing at its end; others may append too
  pfCreateNew,  // made here and now, never a file that exists; read and write
  pfChange,     // an existing file, to be renamed or deleted
};

class THeldFolder;

class TFileLayer {
 public:
  virtual ~TFileLayer() = default;
  // Opens name in the held folder without following a link, and refuses anything but a plain
  // file with one name that lies in the folder. None, with why in error, when it cannot be
  // opened or is refused.
  virtual TOwnedFile OpenPlain(const THeldFolder& folder, const String& name, TPlainFileUse use, String& error) = 0;
  // These raise EWriteError "Stream write error: <system text>"; fileName is for the wrappers.
  virtual size_t Write(intptr_t file, const String& fileName, const void* buffer, size_t count) = 0;
  virtual void Flush(intptr_t file, const String& fileName) = 0;
  virtual void Close(TOwnedFile& file, const String& fileName) = 0;
  // Gives file, opened as from (pfChange), the name to in the same folder; with replace an
  // existing to is replaced in the same step. Windows renames the handle itself, written
  // through; the portable layer renames the name, after checking that it still leads to file,
  // and refuses otherwise. A rename is on the disk once SyncFolder has returned true after it.
  virtual bool Rename(const THeldFolder& folder, const TOwnedFile& file, const String& from, const String& to,
                      bool replace, String& error) = 0;
  // Puts the folder's renames on the disk: fsync of the folder on the portable layer; nothing to
  // do on Windows, whose renames are written through. False, with why, when it could not.
  virtual bool SyncFolder(const THeldFolder& folder, String& error) = 0;
  // Deletes file, opened as name (pfChange): on Windows the handle, on the portable layer the
  // name once it is checked to lead still to file.
  virtual bool Delete(const THeldFolder& folder, const TOwnedFile& file, const String& name, String& error) = 0;
  // Whether name in the held folder is there and is no folder; a link counts as itself.
  virtual bool Exists(const THeldFolder& folder, const String& name) = 0;
  // Whether the held folder lies on a volume of another machine (a mapped share, NFS).
  virtual bool OnRemoteVolume(const THeldFolder& folder) = 0;
};

TFileLayer& SystemFileLayer();
