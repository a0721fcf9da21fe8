// Internal to the backends: the system's error texts end in line breaks and full stops that
// the messages built from them do not show.
#pragma once

#include "platform/rtl/system.h"

inline String TrimErrorText(String text) {
  while (!text.empty() && (text.back() <= u' ' || text.back() == u'.')) text.pop_back();
  return text;
}
