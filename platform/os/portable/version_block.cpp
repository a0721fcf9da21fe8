/*
 * Fills the fixed file-version info from a version block by passing its bytes to
 * FixedFileInfoOfBlock.
 */
#include "platform/os/file_version.h"
#include "platform/os/pe_image.h"

bool VerQueryFixedFileInfo(const std::vector<uint8_t>& block, TFixedFileInfo& info) {
  return FixedFileInfoOfBlock(block.data(), block.size(), info);
}
