/*
 * Takes a path up to and including its last backslash, slash or colon.
 */
#include "platform/os/file_system.h"

String ExtractFilePath(const String& fileName) {
  const size_t separator = fileName.find_last_of(u"\\/:");
  return separator == String::npos ? String() : fileName.substr(0, separator + 1);
}
