#include "platform/os/file_stream.h"

#include "platform/os/file_layer.h"

TFileStream::TFileStream(const String& fileName, TOwnedFile file) : fFileName(fileName), fFile(std::move(file)) {}

size_t TFileStream::Write(const void* buffer, size_t count) {
  return FileLayer().Write(fFile.Get(), fFileName, buffer, count);
}

void TFileStream::Flush() { FileLayer().Flush(fFile.Get(), fFileName); }

TFileStream::~TFileStream() {
  try {
    Close();
  } catch (...) {
    // A close on a path that is already failing: what it would say changes nothing.
  }
}

void TFileStream::Close() {
  if (fFile) FileLayer().Close(fFile, fFileName);
}
