#include "platform/os/error_text.h"
#include "platform/os/file_stream.h"
#include "platform/os/file_system.h"
#include "platform/rtl/exceptions.h"

void WriteReplacing(const String& fileName, const String& sideName, const std::function<void(TFileStream&)>& write) {
  try {
    // A leftover side file goes first: the side file is made afresh, never written through a
    // link that someone left in its place.
    if (FileExists(sideName)) RemoveFile(sideName);
    TFileStream side(sideName, TFileMode::fmCreateNew);
    write(side);
    side.Flush();
    side.Close();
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
