// Internal to the Windows backend: whether a name reaches a file once links are followed. The
// name's own attributes describe a link itself, so a dangling link, or a file link to a folder,
// would pass for a file.
#pragma once

#include <windows.h>

#include <functional>
#include <optional>

// attributes are the name's own (GetFileAttributesW); for a reparse point, target gives the
// attributes of what it leads to, or none when it leads nowhere.
inline bool ReachesAFile(DWORD attributes, const std::function<std::optional<DWORD>()>& target) {
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  const std::optional<DWORD> reached = target();
  return reached && (*reached & FILE_ATTRIBUTE_DIRECTORY) == 0;
}
