// Hostile bytes as a release's or a delta's signature file: each reader either refuses them or
// gives a signature whose signed text is the file's own beginning; no file reads as both kinds;
// checking a signature never fails otherwise.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "signing/ReleaseSignature.h"

namespace {

void CheckRead(std::string_view text, const std::optional<TReleaseSignature>& signature) {
  if (!signature) return;
  if (text.size() > MaxSignatureFileSize || text.substr(0, signature->SignedText.size()) != signature->SignedText)
    std::abort();
  SignatureValid(*signature);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto release = ParseReleaseSignature(text);
  const auto delta = ParseDeltaSignature(text);
  if (release && delta) std::abort();
  if (release && release->DeltaFrom) std::abort();
  if (delta && !delta->DeltaFrom) std::abort();
  CheckRead(text, release);
  CheckRead(text, delta);
  return 0;
}
