/*
 * Creates a new file that ends up filled, flushed and closed, or is closed and removed again when
 * any step fails.
 */
#include "platform/os/install_folder.h"

void TInstallFolder::CreateFlushed(const String& Name, const std::function<void(TFileStream&)>& Write) {
  std::unique_ptr<TFileStream> file = CreateNew(Name);
  try {
    Write(*file);
    file->Flush();
    file->Close();
  } catch (...) {
    file.reset();
    Remove(Name);
    throw;
  }
}
