// A PE image in memory, read with every offset checked, so any bytes give an answer: whether
// the image is as long as its headers and section table say, and its version resource.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/os/file_version.h"

// Reads the 32-bit little-endian number at a file offset; none past the end.
using TReadU32At = std::function<std::optional<uint32_t>(uint64_t offset)>;

// The length the image's headers call for: the headers, each section's raw data, the
// certificate table (a signed program's signature sits at its end) and the COFF symbol table
// with its string table, whose length is read at its start through readAt (past the end: the
// image is taken to need that length field too). None when the bytes do not start a PE image
// or its tables run past them. data holds at least the headers and the section table.
std::optional<uint64_t> PeImageLength(const uint8_t* data, size_t size, const TReadU32At& readAt);
// The same for a whole image in memory.
std::optional<uint64_t> PeImageLength(const uint8_t* data, size_t size);

// The version resource (RT_VERSION) as GetFileVersionInfoW gives it, found through the resource
// data directory and the tree of type, name and language. None when there is none.
std::optional<std::vector<uint8_t>> PeVersionResource(const uint8_t* data, size_t size);

// Whether the image's certificate table holds anything: an Authenticode signature, for a
// program whose headers are whole.
bool PeHasCertificateTable(const uint8_t* data, size_t size);

// The fixed file information at the root of a version block.
bool FixedFileInfoOfBlock(const uint8_t* block, size_t size, TFixedFileInfo& info);
