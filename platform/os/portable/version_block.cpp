#include "platform/os/file_version.h"

#include <cstring>

#include "platform/rtl/little_endian.h"

// A version block starts with VS_VERSIONINFO: wLength, wValueLength, wType, the key
// "VS_VERSION_INFO" in UTF-16 with its NUL, padding to 4 bytes, then VS_FIXEDFILEINFO.
bool VerQueryFixedFileInfo(const std::vector<uint8_t>& block, TFixedFileInfo& info) {
  if (block.size() < 6) return false;
  const size_t length = LoadLittleEndian(block.data(), 2);
  const size_t valueLength = LoadLittleEndian(block.data() + 2, 2);
  if (valueLength < sizeof(TFixedFileInfo) || length > block.size()) return false;
  size_t offset = 6;
  while (offset + 1 < length && (block[offset] | block[offset + 1]) != 0) offset += 2;  // the key
  offset += 2;
  offset = (offset + 3) & ~size_t{3};
  if (offset + sizeof(TFixedFileInfo) > length) return false;
  std::memcpy(&info, block.data() + offset, sizeof info);
  return info.dwSignature == 0xFEEF04BD;
}
