#include "platform/os/file_version.h"

#include <windows.h>

#include <cstring>

#include "platform/os/win32/wide.h"

uint32_t FileVersionInfoSize(const String& fileName) {
  DWORD ignored = 0;
  return GetFileVersionInfoSizeW(Wide(fileName), &ignored);
}

bool FileVersionInfo(const String& fileName, std::vector<uint8_t>& block) {
  if (block.empty()) return false;
  return GetFileVersionInfoW(Wide(fileName), 0, static_cast<DWORD>(block.size()), block.data()) != 0;
}

bool VerQueryFixedFileInfo(const std::vector<uint8_t>& block, TFixedFileInfo& info) {
  void* value = nullptr;
  UINT length = 0;
  if (block.empty() || !VerQueryValueW(block.data(), L"\\", &value, &length) || length < sizeof info) return false;
  std::memcpy(&info, value, sizeof info);
  return true;
}
