/*
 * Reads a program's major and minor version from a file's fixed version info, or from a PE image
 * held in memory.
 */
#include "release/ProgramVersion.h"

#include "platform/os/file_version.h"
#include "platform/os/pe_image.h"

uint32_t ProgramVersion(const String& FileName) {
  const std::optional<TFixedFileInfo> info = FixedFileInfoOf(FileName);
  // Both a missing file and one without version info give NoVersion.
  return info ? info->dwFileVersionMS : NoVersion;
}

std::optional<uint32_t> WholeProgramVersion(const uint8_t* Data, size_t Size) {
  const std::optional<uint64_t> length = PeImageLength(Data, Size);
  // An image shorter than its headers say is a truncated program, and it has no version.
  if (!length || *length > Size) return std::nullopt;
  const auto block = PeVersionResource(Data, Size);
  TFixedFileInfo info{};
  if (!block || !FixedFileInfoOfBlock(block->data(), block->size(), info)) return std::nullopt;
  return info.dwFileVersionMS;
}

