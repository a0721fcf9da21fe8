#include "platform/os/held_folder.h"

#include <windows.h>

#include "platform/os/error_text.h"
#include "platform/os/file_system.h"
#include "platform/os/win32/final_path.h"
#include "platform/os/win32/wide.h"

THeldFolder::THeldFolder(const String& Path) : fPath(Path) {
  // Held without FILE_SHARE_DELETE: the folder cannot be renamed or removed while it is held.
  // A folder that is itself a junction (a relocated Program Files) is followed.
  TOwnedFile folder(reinterpret_cast<intptr_t>(CreateFileW(Path.empty() ? L"." : Wide(Path), FILE_LIST_DIRECTORY | FILE_TRAVERSE | SYNCHRONIZE,
                                                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                                           FILE_FLAG_BACKUP_SEMANTICS, nullptr)));
  if (!folder) {
    fLastError = SysErrorMessage(static_cast<int>(GetLastError()));
    return;
  }
  fFinalPath = FinalPathOf(reinterpret_cast<HANDLE>(folder.Get()));
  while (!fFinalPath.empty() && (fFinalPath.back() == u'\\' || fFinalPath.back() == u'/')) fFinalPath.pop_back();
  if (fFinalPath.empty()) {
    fLastError = SysErrorMessage(static_cast<int>(GetLastError()));
    return;
  }
  fHandle = std::move(folder);
}
