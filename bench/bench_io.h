// What the benchmarks read and how they state sizes.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/os/file_stream.h"
#include "platform/rtl/streams.h"

// A file read whole into a stream, as a transfer leaves a download.
inline std::unique_ptr<TMemoryStream> ReadWhole(const String& fileName) {
  TFileStream file(fileName, TFileMode::fmOpenRead);
  auto stream = std::make_unique<TMemoryStream>();
  stream->Reserve(static_cast<size_t>(file.Size()));
  file.SetPosition(0);
  stream->CopyFrom(file, TStream::kCopyBlockSize);
  return stream;
}

inline double MiB(uint64_t bytes) { return static_cast<double>(bytes) / (1 << 20); }
