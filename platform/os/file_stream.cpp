#include "platform/os/file_stream.h"

#include "platform/os/file_layer.h"

TFileStream::TFileStream(const String& fileName, TOwnedFile file, TFileLayer& layer)
    : fFileName(fileName), fFile(std::move(file)), fLayer(&layer) {}

size_t TFileStream::Write(const void* buffer, size_t count) {
  return fLayer->Write(fFile.Get(), fFileName, buffer, count);
}

void TFileStream::Flush() { fLayer->Flush(fFile.Get(), fFileName); }

TFileStream::~TFileStream() {
  try {
    Close();
  } catch (...) {
    // A close on a path that is already failing: what it would say changes nothing.
  }
}

void TFileStream::Close() {
  if (fFile) fLayer->Close(fFile, fFileName);
}
