// The main program's install folder, opened once and held until the run ends, so that it
// cannot be moved or swapped while the updater, running elevated, changes files in it. Every
// operation on a file first opens it without following a link and checks it: it must lie in
// this folder (by the final path of its handle), be no link (symbolic link, junction, mount
// point, object-manager link) and have no second name (hard link). The operation then acts on
// that same handle, so nothing can be swapped in between. A file that fails a check is refused
// like a failed operation, with LastError saying why.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/os/file_stream.h"
#include "platform/rtl/system.h"

class TInstallFolder {
 public:
  // Path ends in a separator. A folder that cannot be opened makes every operation fail.
  explicit TInstallFolder(const String& Path);
  ~TInstallFolder();
  TInstallFolder(const TInstallFolder&) = delete;
  TInstallFolder& operator=(const TInstallFolder&) = delete;

  bool IsOpen() const;
  String File(const String& Name) const { return fPath + Name; }
  // An existing file of that name (a folder is none).
  bool Exists(const String& Name) const;

  bool Remove(const String& Name);
  // Renames From to To; with Replace an existing To is replaced in the same step, and the
  // rename is on the disk when it returns.
  bool Move(const String& From, const String& To, bool Replace);
  // Creates Name, which must not exist, has Write fill it, flushes and closes it. A failure
  // removes it and raises EFCreateError or Write's error ("Stream write error" from the flush
  // or the close).
  void CreateFlushed(const String& Name, const std::function<void(TFileStream&)>& Write);
  // The file opened for reading, checked; EFOpenError when it cannot be, or is refused.
  std::unique_ptr<TFileStream> OpenRead(const String& Name);

  // Why the last operation that returned false failed.
  const String& LastError() const { return fLastError; }

 private:
  // Creates Name, which must not exist, through a checked handle; EFCreateError otherwise.
  std::unique_ptr<TFileStream> CreateNew(const String& Name);

  String fPath;
  String fFinalPath;  // the folder's own final path, links resolved
  intptr_t fHandle;
  String fLastError;
};
