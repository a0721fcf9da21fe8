// A file's version resource, as GetFileVersionInfoSizeW, GetFileVersionInfoW and VerQueryValueW
// give it. Elsewhere the PE file's resource section is read directly, with every offset checked.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/rtl/system.h"

struct TFixedFileInfo {
  uint32_t dwSignature;
  uint32_t dwStrucVersion;
  uint32_t dwFileVersionMS;
  uint32_t dwFileVersionLS;
  uint32_t dwProductVersionMS;
  uint32_t dwProductVersionLS;
  uint32_t dwFileFlagsMask;
  uint32_t dwFileFlags;
  uint32_t dwFileOS;
  uint32_t dwFileType;
  uint32_t dwFileSubtype;
  uint32_t dwFileDateMS;
  uint32_t dwFileDateLS;
};

// 0 when the file is missing or has no version resource.
uint32_t FileVersionInfoSize(const String& fileName);
// Reads the version resource into block, which the caller has sized by FileVersionInfoSize.
bool FileVersionInfo(const String& fileName, std::vector<uint8_t>& block);
// The root block ("\") of a version block: its fixed file information.
bool VerQueryFixedFileInfo(const std::vector<uint8_t>& block, TFixedFileInfo& info);

// The three together: the fixed file information of a file's version resource; none for a
// missing file or one without a version resource.
inline std::optional<TFixedFileInfo> FixedFileInfoOf(const String& fileName) {
  std::vector<uint8_t> block(FileVersionInfoSize(fileName));
  TFixedFileInfo info{};
  if (block.empty() || !FileVersionInfo(fileName, block) || !VerQueryFixedFileInfo(block, info)) return std::nullopt;
  return info;
}

// A version as the updater encodes it (major in the high 16 bits, minor in the low 16), as
// people read it: "65542 (1.6)", the number as the release file's name carries it.
inline std::string VersionText(uint32_t version) {
  return std::to_string(static_cast<int32_t>(version)) + " (" + std::to_string(version >> 16) + "." +
         std::to_string(version & 0xFFFF) + ")";
}

// The four parts of a file's version, "1.0.2.7"; empty without a version resource.
inline std::string FileVersionText(const String& fileName) {
  const std::optional<TFixedFileInfo> info = FixedFileInfoOf(fileName);
  if (!info) return std::string();
  return std::to_string(info->dwFileVersionMS >> 16) + "." + std::to_string(info->dwFileVersionMS & 0xFFFF) + "." +
         std::to_string(info->dwFileVersionLS >> 16) + "." + std::to_string(info->dwFileVersionLS & 0xFFFF);
}
