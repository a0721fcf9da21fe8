// Internal to the portable backend: the path an open descriptor was reached by, links resolved;
// empty when the system cannot say.
#pragma once

#include <limits.h>
#include <unistd.h>

#include <string>

#include "platform/rtl/system.h"

inline String FinalPathOf(int descriptor) {
  char target[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(descriptor);
  const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
  return n > 0 ? Utf8ToString(std::string_view(target, static_cast<size_t>(n))) : String();
}
