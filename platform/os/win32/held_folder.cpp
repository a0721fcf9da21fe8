#include "platform/os/held_folder.h"

#include <windows.h>

#include "platform/os/error_text.h"
#include "platform/os/file_system.h"
#include "platform/os/win32/final_path.h"
#include "platform/os/win32/wide.h"

THeldFolder::THeldFolder(const String& Path, TFileLayer& Layer) : fPath(Path), fLayer(Layer) {
  // Held without FILE_SHARE_DELETE: the folder cannot be renamed or removed while it is held.
  // A folder that is itself a junction (a relocated Program Files) is followed.
  TOwnedFile folder(reinterpret_cast<intptr_t>(CreateFileW(Path.empty() ? L"." : Wide(Path), FILE_LIST_DIRECTORY | FILE_TRAVERSE | SYNCHRONIZE,
                                                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                                           FILE_FLAG_BACKUP_SEMANTICS, nullptr)));
  if (!folder) {
    fLastError = SysErrorMessage(static_cast<int>(GetLastError()));
    return;
  }
  fHandle = std::move(folder);
  if (FinalPath().empty()) {
    fLastError = SysErrorMessage(static_cast<int>(GetLastError()));
    fHandle.Close();
  }
}

String THeldFolder::FinalPath() const {
  String path = IsOpen() ? FinalPathOf(reinterpret_cast<HANDLE>(fHandle.Get())) : String();
  while (!path.empty() && (path.back() == u'\\' || path.back() == u'/')) path.pop_back();
  return path;
}
