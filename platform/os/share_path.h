// Whether a path names a folder on a share: "\\server\share\..." (this machine's own names as
// well) or "\\?\UNC\server\share\...", with either separator. The elevated updater changes no
// file there: the server follows links that the local checks cannot see. Written once, for both
// systems, so that the native tests see the rule.
#pragma once

#include "platform/rtl/system.h"

inline bool IsSharePath(const String& path) {
  const auto separator = [&](size_t at) { return at < path.size() && (path[at] == u'\\' || path[at] == u'/'); };
  if (!separator(0) || !separator(1)) return false;
  const bool deviceNamespace = path.size() > 2 && (path[2] == u'?' || path[2] == u'.') && separator(3);
  if (!deviceNamespace) return path.size() > 2;
  const auto upper = [&](size_t at) { return at < path.size() ? static_cast<char16_t>(path[at] & ~0x20) : u'\0'; };
  return upper(4) == u'U' && upper(5) == u'N' && upper(6) == u'C' && separator(7);
}
