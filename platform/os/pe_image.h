// A PE image in memory, read with every offset checked, so any bytes give an answer: whether
// the image is as long as its headers and section table say, and its version resource.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/os/file_version.h"

// The length the image's headers and section table call for: the headers, and each section's
// raw data. None when the bytes do not start a PE image or its tables run past them.
std::optional<uint64_t> PeImageLength(const uint8_t* data, size_t size);

// The version resource (RT_VERSION) as GetFileVersionInfoW gives it, found through the resource
// data directory and the tree of type, name and language. None when there is none.
std::optional<std::vector<uint8_t>> PeVersionResource(const uint8_t* data, size_t size);

// The fixed file information at the root of a version block.
bool FixedFileInfoOfBlock(const uint8_t* block, size_t size, TFixedFileInfo& info);
