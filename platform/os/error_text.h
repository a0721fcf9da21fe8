// The system's texts for its error codes.
#pragma once

#include "platform/rtl/system.h"

// The system's text for an error code, without trailing full stops or line breaks.
String SysErrorMessage(int errorCode);
// The code of the last error of a system call on this thread (GetLastError, errno).
int GetLastOSError();

// Internal to the backends: the system's error texts end in line breaks and full stops that
// the messages built from them do not show.
inline String TrimErrorText(String text) {
  while (!text.empty() && (text.back() <= u' ' || text.back() == u'.')) text.pop_back();
  return text;
}
