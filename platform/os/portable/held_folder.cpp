#include "platform/os/held_folder.h"

#include <fcntl.h>

#include <cerrno>

#include "platform/os/error_text.h"
#include "platform/os/file_system.h"
#include "platform/os/portable/final_path.h"

THeldFolder::THeldFolder(const String& Path) : fPath(Path) {
  TOwnedFile folder(::open(Path.empty() ? "." : StringToUtf8(Path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder) {
    fLastError = SysErrorMessage(errno);
    return;
  }
  fFinalPath = FinalPathOf(static_cast<int>(folder.Get()));
  while (fFinalPath.size() > 1 && fFinalPath.back() == u'/') fFinalPath.pop_back();
  fHandle = std::move(folder);
}
