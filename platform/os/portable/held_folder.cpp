/*
 * Holds a folder open by descriptor so names can be resolved against it. A failed open keeps the
 * error text and leaves the handle empty, so IsOpen is false.
 */
#include "platform/os/held_folder.h"

#include <fcntl.h>

#include <cerrno>

#include "platform/os/error_text.h"
#include "platform/os/file_system.h"
#include "platform/os/portable/final_path.h"

THeldFolder::THeldFolder(const String& Path, TFileLayer& Layer) : fPath(Path), fLayer(Layer) {
  TOwnedFile folder(::open(Path.empty() ? "." : StringToUtf8(Path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder) {
    fLastError = SysErrorMessage(errno);
    return;
  }
  fHandle = std::move(folder);
}

String THeldFolder::FinalPath() const {
  String path = IsOpen() ? FinalPathOf(static_cast<int>(fHandle.Get())) : String();
  while (path.size() > 1 && path.back() == u'/') path.pop_back();
  return path;
}
