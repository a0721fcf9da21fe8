// Reads the version resource straight from the PE file.
#include "platform/os/file_version.h"

#include <fstream>
#include <iterator>
#include <optional>

#include "platform/os/pe_image.h"

namespace {

// Reads the whole file into memory and hands it to PeVersionResource; nothing when the file cannot
// be opened.
std::optional<std::vector<uint8_t>> ReadVersionResource(const String& fileName) {
  std::ifstream in(StringToUtf8(fileName), std::ios::binary);
  if (!in) return std::nullopt;
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return PeVersionResource(bytes.data(), bytes.size());
}

}  // namespace

uint32_t FileVersionInfoSize(const String& fileName) {
  const auto block = ReadVersionResource(fileName);
  // 0 stands both for a file that cannot be read and for one without the resource.
  return block ? static_cast<uint32_t>(block->size()) : 0;
}

bool FileVersionInfo(const String& fileName, std::vector<uint8_t>& block) {
  auto found = ReadVersionResource(fileName);
  // block is left untouched on failure.
  if (!found) return false;
  block = std::move(*found);
  return true;
}
