/*
 * Gives the running program's file name, from the backend unless overridden, and the folder part
 * of a file name.
 */
#include "platform/os/application_file.h"
#include "platform/os/file_system.h"

namespace {
String gOverride;
}  // namespace

String SystemApplicationFileName();  // per backend

String ApplicationFileName() { return gOverride.empty() ? SystemApplicationFileName() : gOverride; }

void OverrideApplicationFileName(const String& fileName) { gOverride = fileName; }

// Keeps everything up to the last '\', '/' or ':': "C:\app\x.exe" gives "C:\app\", and a name
// without any gives an empty string.
String ExtractFilePath(const String& fileName) {
  const size_t separator = fileName.find_last_of(u"\\/:");
  return separator == String::npos ? String() : fileName.substr(0, separator + 1);
}
