// Hostile bytes as a release's signature file: the reader either refuses them or gives a
// signature whose signed text is the file's own beginning; checking it never fails otherwise.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "signing/ReleaseSignature.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto signature = ParseReleaseSignature(text);
  if (!signature) return 0;
  if (size > MaxSignatureFileSize || text.substr(0, signature->SignedText.size()) != signature->SignedText) std::abort();
  SignatureValid(*signature);
  return 0;
}
