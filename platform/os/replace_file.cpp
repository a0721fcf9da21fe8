#include "platform/os/file_stream.h"
#include "platform/os/file_system.h"
#include "platform/rtl/exceptions.h"

void WriteReplacing(const String& fileName, const String& sideName, const std::function<void(TFileStream&)>& write) {
  try {
    TFileStream side(sideName, TFileMode::fmCreate);
    write(side);
    side.Flush();  // closed by the end of this block, before the rename
  } catch (...) {
    RemoveFile(sideName);
    throw;
  }
  if (!RenameFileReplacing(sideName, fileName)) {
    const String reason = SysErrorMessage(GetLastOSError());  // before RemoveFile sets its own
    RemoveFile(sideName);
    throw EFCreateError(Format(rtl_consts::SFCreateErrorEx, {fileName, reason}));
  }
}
