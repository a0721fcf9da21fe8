// The rule for a file that the elevated updater acts on by name (the program's files in the
// install folder, its log): a plain file, reached through its one and only name, that lies in
// the folder held for it. A link of any kind, a folder, a file with a second name elsewhere, or
// one that lies elsewhere is refused, in the words the log shows. The file layer's checked open
// of each system is the only place that applies it.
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

// Why a file whose final path is not in the held folder is refused.
inline String NotInTheFolder() { return u"It does not lie in the install folder"; }

// The whole rule for a file opened without following a link: its shape (none when the system
// could not say; systemError then says why), and whether its final path is its name in the held
// folder. Why it is refused, or none when it may be used.
inline std::optional<String> PlainFileRefusal(const std::optional<TFileShape>& shape, const String& systemError,
                                              bool inTheFolder) {
  if (!shape) return systemError;
  if (std::optional<String> refusal = NotAPlainFile(*shape)) return refusal;
  if (!inTheFolder) return NotInTheFolder();
  return std::nullopt;
}
