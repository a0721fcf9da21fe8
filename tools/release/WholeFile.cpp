/*
 * Reads a local file whole into a memory stream, up to a size limit, positioned at its start.
 */
#include "tools/release/WholeFile.h"

#include "platform/os/file_stream.h"
#include "tools/tool_main.h"

std::unique_ptr<TMemoryStream> ReadWholeFile(const String& fileName, int64_t limit) {
  TFileStream in(fileName, TFileMode::fmOpenRead);
  const int64_t size = in.Size();
  // The limit is checked before anything is allocated.
  if (size > limit) return nullptr;
  auto bytes = std::make_unique<TMemoryStream>();
  bytes->Reserve(static_cast<size_t>(size));
  in.SetPosition(0);
  // A short copy, such as a file that shrank while it was read, is a failure rather than a partial
  // result.
  if (bytes->CopyFrom(in, TStream::kCopyBlockSize, static_cast<size_t>(size)) != size)
    throw EToolFailure{"could not read " + StringToUtf8(fileName)};
  bytes->SetPosition(0);
  return bytes;
}
