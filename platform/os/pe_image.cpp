/*
 * Reads PE headers from a byte buffer through TPeView, whose every read yields none past the end,
 * so truncated or malformed bytes give none instead of a read outside the buffer. ReadHeaders
 * gathers the COFF fields, the optional header's magic and header size and the section table, and
 * DataDirectories finds the directory array from those. The three public PE functions start from
 * both, and PeVersionResource maps addresses to file offsets with FileOffset and walks the
 * resource tree with DirectoryEntry.
 */
#include "platform/os/pe_image.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/rtl/little_endian.h"

namespace {

constexpr uint32_t kRtVersion = 16;

class TPeView {
 public:
  TPeView(const uint8_t* data, size_t size) : fData(data), fSize(size) {}

  std::optional<uint32_t> U16(size_t at) const { return Number(at, 2); }
  std::optional<uint32_t> U32(size_t at) const { return Number(at, 4); }

 private:
  // Subtracts rather than adds so at + width cannot wrap: fSize 100, at 97 and width 4 leave 3 <
  // 4, so none.
  std::optional<uint32_t> Number(size_t at, size_t width) const {
    if (at > fSize || fSize - at < width) return std::nullopt;
    return static_cast<uint32_t>(LoadLittleEndian(fData + at, width));
  }

  const uint8_t* fData;
  size_t fSize;
};

struct TSection {
  uint32_t virtualAddress, virtualSize, rawSize, rawOffset;
};

struct THeaders {
  size_t optional = 0;        // offset of the optional header
  uint32_t magic = 0;         // 0x10B (PE32) or 0x20B (PE32+)
  uint32_t sizeOfHeaders = 0;
  uint32_t symbolTable = 0;   // file offset of the COFF symbol table, 0 for none
  uint32_t symbolCount = 0;
  std::vector<TSection> sections;
};

// Bytes per COFF symbol record.
constexpr uint32_t kCoffSymbolSize = 18;
constexpr size_t kCertificateDirectory = 4;

// The offset of the data directories and their count.
std::optional<std::pair<size_t, uint32_t>> DataDirectories(const TPeView& pe, const THeaders& headers) {
  // The directories lie 96 bytes into a PE32 optional header and 112 into a PE32+ one; their count
  // is the four bytes before them.
  const size_t directories = headers.optional + (headers.magic == 0x20B ? 112 : 96);
  const auto count = pe.U32(directories - 4);
  if (!count) return std::nullopt;
  return std::make_pair(directories, *count);
}

std::optional<THeaders> ReadHeaders(const TPeView& pe) {
  const auto peOffset = pe.U32(0x3C);
  // An empty optional never equals a number, so a buffer too short for any of these fields fails
  // here.
  if (pe.U16(0) != 0x5A4Du || !peOffset || pe.U32(*peOffset) != 0x00004550u) return std::nullopt;
  const size_t coff = size_t{*peOffset} + 4;
  const auto sectionCount = pe.U16(coff + 2), optionalSize = pe.U16(coff + 16);
  if (!sectionCount || !optionalSize) return std::nullopt;
  THeaders headers;
  const auto symbolTable = pe.U32(coff + 8), symbolCount = pe.U32(coff + 12);
  if (!symbolTable || !symbolCount) return std::nullopt;
  headers.symbolTable = *symbolTable;
  headers.symbolCount = *symbolCount;
  headers.optional = coff + 20;
  const auto magic = pe.U16(headers.optional), sizeOfHeaders = pe.U32(headers.optional + 60);
  if (!magic || (*magic != 0x10B && *magic != 0x20B) || !sizeOfHeaders) return std::nullopt;
  headers.magic = *magic;
  headers.sizeOfHeaders = *sizeOfHeaders;
  // Sections start after the optional header's declared size, 40 bytes each; a single entry past
  // the buffer rejects the image.
  const size_t table = headers.optional + *optionalSize;
  for (size_t i = 0; i < *sectionCount; ++i) {
    const size_t at = table + 40 * i;
    const auto vsize = pe.U32(at + 8), va = pe.U32(at + 12), rsize = pe.U32(at + 16), raw = pe.U32(at + 20);
    if (!vsize || !va || !rsize || !raw) return std::nullopt;
    headers.sections.push_back({*va, *vsize, *rsize, *raw});
  }
  return headers;
}

std::optional<size_t> FileOffset(const std::vector<TSection>& sections, uint32_t rva) {
  for (const TSection& s : sections) {
    const uint32_t extent = s.virtualSize ? s.virtualSize : s.rawSize;
    // The address must also fall within the raw data: a section at 0x1000 with virtual size 0x800
    // and raw size 0x600 at offset 0x400 maps 0x1100 to 0x500 and 0x1700 to none there.
    if (rva >= s.virtualAddress && rva - s.virtualAddress < extent && rva - s.virtualAddress < s.rawSize)
      return size_t{s.rawOffset} + (rva - s.virtualAddress);
  }
  return std::nullopt;
}

// The first entry of a resource directory that matches id (or any entry when id is empty).
std::optional<uint32_t> DirectoryEntry(const TPeView& pe, size_t directory, std::optional<uint32_t> id) {
  const auto named = pe.U16(directory + 12), ids = pe.U16(directory + 14);
  if (!named || !ids) return std::nullopt;
  const size_t count = *named + *ids;
  for (size_t i = 0; i < count; ++i) {
    const size_t entry = directory + 16 + 8 * i;
    const auto name = pe.U32(entry), target = pe.U32(entry + 4);
    if (!name || !target) return std::nullopt;
    // A set high bit marks a string-named entry, which matches no id but is taken when any entry
    // will do.
    const bool isId = (*name & 0x80000000u) == 0;
    if (!id || (isId && *name == *id)) return *target;
  }
  return std::nullopt;
}

}  // namespace

bool PeHasCertificateTable(const uint8_t* data, size_t size) {
  const TPeView pe(data, size);
  const auto headers = ReadHeaders(pe);
  if (!headers) return false;
  const auto directories = DataDirectories(pe, *headers);
  // Index 4 exists only when the count exceeds 4.
  if (!directories || directories->second <= kCertificateDirectory) return false;
  const size_t entry = directories->first + 8 * kCertificateDirectory;
  const auto offset = pe.U32(entry), certificateSize = pe.U32(entry + 4);
  return offset && certificateSize && *offset != 0 && *certificateSize != 0;
}

std::optional<uint64_t> PeImageLength(const uint8_t* data, size_t size, const TReadU32At& readAt) {
  const TPeView pe(data, size);
  const auto headers = ReadHeaders(pe);
  if (!headers) return std::nullopt;
  // A section without raw data adds nothing to the length.
  uint64_t length = headers->sizeOfHeaders;
  for (const TSection& s : headers->sections)
    if (s.rawSize > 0) length = std::max(length, uint64_t{s.rawOffset} + s.rawSize);
  // The certificate table's entry holds a file offset, not an address.
  const auto directories = DataDirectories(pe, *headers);
  if (!directories) return std::nullopt;
  if (directories->second > kCertificateDirectory) {
    const size_t entry = directories->first + 8 * kCertificateDirectory;
    const auto offset = pe.U32(entry), certificateSize = pe.U32(entry + 4);
    if (!offset || !certificateSize) return std::nullopt;
    if (*offset != 0 && *certificateSize != 0) length = std::max(length, uint64_t{*offset} + *certificateSize);
  }
  if (headers->symbolTable != 0) {
    // Computed in 64 bits so a large count cannot wrap: a table at 0x2000 with 10 symbols puts the
    // strings at 0x2000 + 180 = 0x20B4.
    const uint64_t strings = uint64_t{headers->symbolTable} + uint64_t{headers->symbolCount} * kCoffSymbolSize;
    // The string table's first four bytes give its length, themselves included.
    const uint32_t stringsLength = std::max<uint32_t>(readAt(strings).value_or(4), 4);
    length = std::max(length, strings + stringsLength);
  }
  return length;
}

std::optional<uint64_t> PeImageLength(const uint8_t* data, size_t size) {
  const TPeView pe(data, size);
  return PeImageLength(data, size, [&pe](uint64_t offset) -> std::optional<uint32_t> {
    return offset > SIZE_MAX ? std::nullopt : pe.U32(static_cast<size_t>(offset));
  });
}

std::optional<std::vector<uint8_t>> PeVersionResource(const uint8_t* data, size_t size) {
  const TPeView pe(data, size);
  const auto headers = ReadHeaders(pe);
  if (!headers) return std::nullopt;
  const auto directories = DataDirectories(pe, *headers);
  // The resource table is directory 2, so three directories are needed.
  if (!directories || directories->second < 3) return std::nullopt;
  const auto resourceRva = pe.U32(directories->first + 2 * 8);
  if (!resourceRva || *resourceRva == 0) return std::nullopt;
  const auto root = FileOffset(headers->sections, *resourceRva);
  if (!root) return std::nullopt;

  // Type, then name, then language; the first two must lead to subdirectories.
  size_t directory = *root;
  std::optional<uint32_t> target;
  for (int level = 0; level < 3; ++level) {
    // Levels 1 and 2 take the first entry, so only the first name and language is returned.
    target = DirectoryEntry(pe, directory, level == 0 ? std::optional<uint32_t>(kRtVersion) : std::nullopt);
    if (!target) return std::nullopt;
    const bool subdirectory = (*target & 0x80000000u) != 0;
    // Targets at the first two levels must carry the subdirectory bit; the third must lead to a
    // data entry.
    if (subdirectory != (level < 2)) return std::nullopt;
    directory = *root + (*target & 0x7FFFFFFFu);
  }
  const auto dataRva = pe.U32(directory), dataSize = pe.U32(directory + 4);
  if (!dataRva || !dataSize || *dataSize == 0) return std::nullopt;
  const auto at = FileOffset(headers->sections, *dataRva);
  // Compared by subtraction so a large size cannot wrap past the end.
  if (!at || *at > size || size - *at < *dataSize) return std::nullopt;
  return std::vector<uint8_t>(data + *at, data + *at + *dataSize);
}

// A version block starts with VS_VERSIONINFO: wLength, wValueLength, wType, the key
// "VS_VERSION_INFO" in UTF-16 with its NUL, padding to 4 bytes, then VS_FIXEDFILEINFO.
bool FixedFileInfoOfBlock(const uint8_t* block, size_t size, TFixedFileInfo& info) {
  // The value must be at least as large as the fixed info, and the stated length must fit in the
  // buffer.
  if (size < 6) return false;
  const size_t length = LoadLittleEndian(block, 2);
  const size_t valueLength = LoadLittleEndian(block + 2, 2);
  if (valueLength < sizeof(TFixedFileInfo) || length > size) return false;
  size_t offset = 6;
  while (offset + 1 < length && (block[offset] | block[offset + 1]) != 0) offset += 2;  // the key
  // Steps over the key's NUL, then rounds up to 4: a 15-character key ends at 36, reaches 38 with
  // the NUL, and 40 after rounding.
  offset += 2;
  offset = (offset + 3) & ~size_t{3};
  // The fixed info must lie within the stated length, not merely within the buffer.
  if (offset + sizeof(TFixedFileInfo) > length) return false;
  std::memcpy(&info, block + offset, sizeof info);
  return info.dwSignature == 0xFEEF04BD;
}
