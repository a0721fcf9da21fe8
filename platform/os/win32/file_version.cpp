/*
 * Reads a file's version resource through version.dll, opened once on first use; each entry point
 * is looked up once and, when missing, makes its function return 0 or false.
 */
#include "platform/os/file_version.h"

#include <windows.h>

#include <cstring>

#include "platform/os/win32/system_library.h"
#include "platform/os/win32/wide.h"

namespace {

// version.dll is not one of the system's known DLLs: it is loaded from System32 by name.
const TSystemLibrary& VersionLibrary() {
  static const TSystemLibrary library(L"version.dll");
  return library;
}

}  // namespace

uint32_t FileVersionInfoSize(const String& fileName) {
  static const auto getSize = VersionLibrary().Find<decltype(GetFileVersionInfoSizeW)>("GetFileVersionInfoSizeW");
  DWORD ignored = 0;
  return getSize ? getSize(Wide(fileName), &ignored) : 0;
}

bool FileVersionInfo(const String& fileName, std::vector<uint8_t>& block) {
  static const auto getInfo = VersionLibrary().Find<decltype(GetFileVersionInfoW)>("GetFileVersionInfoW");
  // block must already be sized, as from FileVersionInfoSize; an empty one is refused.
  if (block.empty() || !getInfo) return false;
  return getInfo(Wide(fileName), 0, static_cast<DWORD>(block.size()), block.data()) != 0;
}

bool VerQueryFixedFileInfo(const std::vector<uint8_t>& block, TFixedFileInfo& info) {
  static const auto query = VersionLibrary().Find<decltype(VerQueryValueW)>("VerQueryValueW");
  void* value = nullptr;
  UINT length = 0;
  // "\\" names the root block, the fixed file information; a value shorter than TFixedFileInfo is
  // refused before copying.
  if (block.empty() || !query || !query(block.data(), L"\\", &value, &length) || length < sizeof info) return false;
  std::memcpy(&info, value, sizeof info);
  return true;
}
