// Hostile deltas, as they reach the decoder once a signature has let them through (here no
// signature is checked: the signed digests are made from the input): the first three bytes give
// the program size the signature would state, the rest is the delta, applied to a fixed base. It
// ends with a refusal and its reason, or a program of exactly the stated size; never more memory
// than the base, the delta and the program.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "release/ReleaseDelta.h"

namespace {

// 64 KiB that a seed of the corpus was made against: byte i is (i * 7 + i / 256) mod 256.
const std::vector<uint8_t>& Base() {
  static const std::vector<uint8_t> base = [] {
    std::vector<uint8_t> bytes(65536);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 256);
    return bytes;
  }();
  return base;
}

constexpr size_t kMostProgram = size_t{4} << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const size_t programSize = (data[0] | data[1] << 8 | static_cast<size_t>(data[2]) << 16) % (kMostProgram + 1);
  TMemoryStream delta;
  if (size > 3) delta.WriteBuffer(data + 3, size - 3);
  TReleaseSignature signature;
  signature.Version = 65542;
  signature.Compressed = DigestOf(data + 3, size - 3);
  signature.Program.Size = programSize;
  const TAcceptance acceptance =
      AcceptDelta(Base().data(), Base().size(), delta, signature, static_cast<uint32_t>(signature.Version));
  // The made-up program digest is all zeros: no program passes, and each refusal says why.
  if (acceptance.Program || acceptance.Refusal.Reason.empty()) std::abort();

  std::string why;
  const std::unique_ptr<TMemoryStream> program = ApplyDelta(Base().data(), Base().size(), data + 3, size - 3, programSize, why);
  if (program ? static_cast<size_t>(program->Size()) != programSize || !why.empty() : why.empty()) std::abort();
  return 0;
}
