// Reads the version resource (RT_VERSION) straight from a PE file: the DOS header leads to the
// PE headers, the resource data directory to the resource tree, and the tree (type, name,
// language) to the data. Every offset is checked against the file, so any file gives an
// answer: the block, or none.
#include "platform/os/file_version.h"

#include <fstream>
#include <optional>

#include "platform/rtl/little_endian.h"

namespace {

constexpr uint32_t kRtVersion = 16;

class TPeImage {
 public:
  explicit TPeImage(std::vector<uint8_t> bytes) : fBytes(std::move(bytes)) {}

  std::optional<uint32_t> U16(size_t at) const { return Number(at, 2); }
  std::optional<uint32_t> U32(size_t at) const { return Number(at, 4); }
  const std::vector<uint8_t>& Bytes() const { return fBytes; }

 private:
  std::optional<uint32_t> Number(size_t at, size_t width) const {
    if (at > fBytes.size() || fBytes.size() - at < width) return std::nullopt;
    return static_cast<uint32_t>(LoadLittleEndian(fBytes.data() + at, width));
  }

  std::vector<uint8_t> fBytes;
};

struct TSection {
  uint32_t virtualAddress, virtualSize, rawSize, rawOffset;
};

std::optional<size_t> FileOffset(const std::vector<TSection>& sections, uint32_t rva) {
  for (const TSection& s : sections) {
    const uint32_t extent = s.virtualSize ? s.virtualSize : s.rawSize;
    if (rva >= s.virtualAddress && rva - s.virtualAddress < extent && rva - s.virtualAddress < s.rawSize)
      return size_t{s.rawOffset} + (rva - s.virtualAddress);
  }
  return std::nullopt;
}

// The first entry of a resource directory that matches id (or any entry when id is empty).
std::optional<uint32_t> DirectoryEntry(const TPeImage& pe, size_t directory, std::optional<uint32_t> id) {
  const auto named = pe.U16(directory + 12), ids = pe.U16(directory + 14);
  if (!named || !ids) return std::nullopt;
  const size_t count = *named + *ids;
  for (size_t i = 0; i < count; ++i) {
    const size_t entry = directory + 16 + 8 * i;
    const auto name = pe.U32(entry), target = pe.U32(entry + 4);
    if (!name || !target) return std::nullopt;
    const bool isId = (*name & 0x80000000u) == 0;
    if (!id || (isId && *name == *id)) return *target;
  }
  return std::nullopt;
}

std::optional<std::vector<uint8_t>> VersionResource(const TPeImage& pe) {
  const auto peOffset = pe.U32(0x3C);
  if (pe.U16(0) != 0x5A4Du || !peOffset || pe.U32(*peOffset) != 0x00004550u) return std::nullopt;
  const size_t coff = *peOffset + 4;
  const auto sectionCount = pe.U16(coff + 2), optionalSize = pe.U16(coff + 16);
  if (!sectionCount || !optionalSize) return std::nullopt;
  const size_t optional = coff + 20;
  const auto magic = pe.U16(optional);
  if (!magic || (*magic != 0x10B && *magic != 0x20B)) return std::nullopt;
  const size_t directories = optional + (*magic == 0x20B ? 112 : 96);
  const auto directoryCount = pe.U32(directories - 4);
  if (!directoryCount || *directoryCount < 3) return std::nullopt;
  const auto resourceRva = pe.U32(directories + 2 * 8);
  if (!resourceRva || *resourceRva == 0) return std::nullopt;

  std::vector<TSection> sections;
  const size_t table = optional + *optionalSize;
  for (size_t i = 0; i < *sectionCount; ++i) {
    const size_t at = table + 40 * i;
    const auto vsize = pe.U32(at + 8), va = pe.U32(at + 12), rsize = pe.U32(at + 16), raw = pe.U32(at + 20);
    if (!vsize || !va || !rsize || !raw) return std::nullopt;
    sections.push_back({*va, *vsize, *rsize, *raw});
  }
  const auto root = FileOffset(sections, *resourceRva);
  if (!root) return std::nullopt;

  // Type, then name, then language; the first two must lead to subdirectories.
  size_t directory = *root;
  std::optional<uint32_t> target;
  for (int level = 0; level < 3; ++level) {
    target = DirectoryEntry(pe, directory, level == 0 ? std::optional<uint32_t>(kRtVersion) : std::nullopt);
    if (!target) return std::nullopt;
    const bool subdirectory = (*target & 0x80000000u) != 0;
    if (subdirectory != (level < 2)) return std::nullopt;
    directory = *root + (*target & 0x7FFFFFFFu);
  }
  const auto dataRva = pe.U32(directory), dataSize = pe.U32(directory + 4);
  if (!dataRva || !dataSize || *dataSize == 0) return std::nullopt;
  const auto data = FileOffset(sections, *dataRva);
  if (!data || *data + *dataSize > pe.Bytes().size()) return std::nullopt;
  return std::vector<uint8_t>(pe.Bytes().begin() + static_cast<long>(*data),
                              pe.Bytes().begin() + static_cast<long>(*data + *dataSize));
}

std::optional<std::vector<uint8_t>> ReadVersionResource(const String& fileName) {
  std::ifstream in(StringToUtf8(fileName), std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return VersionResource(TPeImage(std::move(bytes)));
}

}  // namespace

uint32_t FileVersionInfoSize(const String& fileName) {
  const auto block = ReadVersionResource(fileName);
  return block ? static_cast<uint32_t>(block->size()) : 0;
}

bool FileVersionInfo(const String& fileName, std::vector<uint8_t>& block) {
  auto found = ReadVersionResource(fileName);
  if (!found) return false;
  block = std::move(*found);
  return true;
}
