// Hostile downloads that inflate fine: any bytes give an answer on whether they are a whole
// program and what version they carry, and never a read outside them.
#include <cstdint>
#include <cstdlib>

#include "platform/os/pe_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto length = PeImageLength(data, size);
  const auto block = PeVersionResource(data, size);
  if (block) {
    if (!length || block->empty() || block->size() > size) std::abort();
    TFixedFileInfo info{};
    FixedFileInfoOfBlock(block->data(), block->size(), info);
  }
  return 0;
}
