#include "platform/os/file_system.h"
#include "platform/rtl/exceptions.h"

void WriteReplacing(const String& fileName, const String& sideSuffix, const std::function<void(const String&)>& write) {
  const String side = fileName + sideSuffix;
  try {
    write(side);
  } catch (...) {
    RemoveFile(side);
    throw;
  }
  if (!RenameFileReplacing(side, fileName)) {
    const String reason = SysErrorMessage(GetLastOSError());  // before RemoveFile sets its own
    RemoveFile(side);
    throw Exception(Format(u"cannot replace %s: %s", {fileName, reason}));
  }
}
