// The rule for a file that the elevated updater acts on by name (the program's files in the
// install folder, its log): a plain file, reached through its one and only name. A link of any
// kind, a folder, or a file with a second name elsewhere is refused, in the words the log shows.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/rtl/system.h"

struct TFileShape {
  bool Plain = false;  // a regular file: no symbolic link, junction or other reparse point, no folder
  uint64_t Names = 0;  // its hard links
};

// Why a file of this shape is refused, or none when it may be used.
inline std::optional<String> NotAPlainFile(const TFileShape& shape) {
  if (!shape.Plain) return String(u"It is a link or a folder, not a file");
  if (shape.Names > 1) return String(u"It has a second name (a hard link)");
  return std::nullopt;
}
