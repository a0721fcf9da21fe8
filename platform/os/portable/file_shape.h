// The shape of an open file, for the plain-file rule; none when the system cannot say. A file
// opened with O_NOFOLLOW is never a symbolic link itself.
#pragma once

#include <sys/stat.h>

#include <optional>

#include "platform/os/plain_file.h"

inline std::optional<TFileShape> FileShapeOf(int file) {
  struct stat info {};
  if (::fstat(file, &info) != 0) return std::nullopt;
  return TFileShape{S_ISREG(info.st_mode), static_cast<uint64_t>(info.st_nlink)};
}
