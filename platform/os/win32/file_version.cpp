#include "platform/os/file_version.h"

#include <windows.h>

#include <cstring>

#include "platform/os/win32/wide.h"

uint32_t FileVersionInfoSize(const String& fileName) {
  DWORD ignored = 0;
  return GetFileVersionInfoSizeW(Wide(fileName), &ignored);
}

bool FileVersionInfo(const String& fileName, std::vector<uint8_t>& block) {
  const DWORD size = FileVersionInfoSize(fileName);
  if (size == 0) return false;
  block.assign(size, 0);
  return GetFileVersionInfoW(Wide(fileName), 0, size, block.data()) != 0;
}

bool VerQueryFixedFileInfo(const std::vector<uint8_t>& block, TFixedFileInfo& info) {
  void* value = nullptr;
  UINT length = 0;
  if (block.empty() || !VerQueryValueW(block.data(), L"\\", &value, &length) || length < sizeof info) return false;
  std::memcpy(&info, value, sizeof info);
  return true;
}
