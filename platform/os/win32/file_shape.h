// The shape of an open file, for the plain-file rule; none when the system cannot say.
#pragma once

#include <windows.h>

#include <optional>

#include "platform/os/plain_file.h"

inline std::optional<TFileShape> FileShapeOf(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file, &info)) return std::nullopt;
  return TFileShape{(info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) == 0,
                    info.nNumberOfLinks};
}
