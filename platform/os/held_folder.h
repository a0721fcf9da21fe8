// A folder opened once and held until its owner goes, so that the files in it are reached by
// name relative to it. Every operation on a file first opens it through the file layer's
// checked open (no link followed; a plain file with one name that lies in this folder). On
// Windows a rename or delete then acts on that same handle, so nothing can be swapped in
// between; the portable layer acts on the name once it has checked that the name still leads to
// that file, which leaves only the instant between the check and the call (file_layer.h). The install folder, the update
// log, the parameter file and the release tool's folder store all work through one.
#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "platform/os/file_layer.h"
#include "platform/os/file_stream.h"
#include "platform/os/owned_file.h"
#include "platform/rtl/system.h"

class THeldFolder {
 public:
  // Path ends in a separator, or is empty for the current folder. A folder that cannot be
  // opened makes every operation fail. A folder that is itself a link (a relocated one) is
  // followed. Every file operation in it goes through Layer.
  explicit THeldFolder(const String& Path, TFileLayer& Layer = SystemFileLayer());
  THeldFolder(const THeldFolder&) = delete;
  THeldFolder& operator=(const THeldFolder&) = delete;

  bool IsOpen() const { return static_cast<bool>(fHandle); }
  const String& Path() const { return fPath; }
  String File(const String& Name) const { return fPath + Name; }
  // The folder's own final path as it is now, links resolved, without a trailing separator;
  // empty when the system cannot say. Asked anew each time: the folder's path may have been led
  // elsewhere since it was opened, and what lies in it goes along.
  String FinalPath() const;
  const TOwnedFile& Handle() const { return fHandle; }
  // Whether the folder lies on a volume of another machine.
  bool OnRemoteVolume() const { return IsOpen() && fLayer.OnRemoteVolume(*this); }

  // An existing file of that name in the folder, looked up relative to it (a folder is none; a
  // link counts as itself).
  bool Exists(const String& Name) const;
  bool Remove(const String& Name);
  // Renames From to To; with Replace an existing To is replaced in the same step, and the
  // rename is on the disk when it returns.
  bool Move(const String& From, const String& To, bool Replace);
  // Makes Name, which must not exist, has Write fill it, flushes and closes it. A failure
  // removes it and raises EFCreateError or Write's error ("Stream write error" from the flush
  // or the close).
  void CreateFlushed(const String& Name, const std::function<void(TFileStream&)>& Write);
  // Name always holds either its old bytes or the whole new ones: SideName is made afresh (a
  // leftover goes first), filled, flushed and closed, and only then moved over Name. A failure
  // removes SideName and raises Write's error, "Stream write error", or EFCreateError naming Name.
  void ReplaceDurably(const String& Name, const String& SideName, const std::function<void(TFileStream&)>& Write);
  // The file opened for reading; EFOpenError when it cannot be, or is refused.
  std::unique_ptr<TFileStream> OpenRead(const String& Name);
  // The file opened, or made, for writing at its end; EFCreateError when it cannot be, or is refused.
  std::unique_ptr<TFileStream> OpenAppend(const String& Name);

  // Why the last operation that returned false failed.
  const String& LastError() const { return fLastError; }

  // The held folder of fileName, and the name in it.
  static std::pair<std::unique_ptr<THeldFolder>, String> Of(const String& fileName,
                                                            TFileLayer& Layer = SystemFileLayer());

 private:
  std::unique_ptr<TFileStream> Open(const String& Name, TPlainFileUse Use);

  String fPath;
  TFileLayer& fLayer;
  TOwnedFile fHandle;
  String fLastError;
};
