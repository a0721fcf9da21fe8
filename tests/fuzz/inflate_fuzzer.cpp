// Hostile downloads: inflating arbitrary bytes, read in blocks of any size, either fails with
// zlib's own text or gives some bytes; a stream said to be complete inflates the same again.
// The fast inflater takes a stream zlib finds whole only when told its size, and then gives the
// same bytes. (On a stream zlib refuses it may differ: it decodes
// an incomplete Huffman code's unused codeword, which is why it only sees signed bytes.)
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/known_size_inflate.h"
#include "platform/rtl/zlib_streams.h"

namespace {

bool Inflate(const uint8_t* data, size_t size, size_t block, std::vector<uint8_t>& out) {
  TMemoryStream input;
  if (size) input.WriteBuffer(data, size);
  input.SetPosition(0);
  TZDecompressionStream inflater(input, 15);
  std::vector<uint8_t> buffer(block);
  for (size_t got; (got = inflater.Read(buffer.data(), buffer.size())) > 0;) {
    out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<long>(got));
    if (out.size() > (64u << 20)) break;  // a bomb: enough seen
  }
  return inflater.StreamEnded();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t block = 1 + data[0] * 97;
  std::vector<uint8_t> first;
  bool complete = false;
  try {
    complete = Inflate(data + 1, size - 1, block, first);
  } catch (const EZDecompressionError& e) {
    if (e.Message().empty()) std::abort();
    complete = false;
  }
  // The size zlib found, or another size taken from the input.
  const size_t other = (data[0] * 131u) % 4096;
  for (const size_t expected : {complete ? first.size() : other, other}) {
    if (expected > (64u << 20)) continue;
    std::vector<uint8_t> fast(expected);
    const bool taken = InflateKnownSize(data + 1, size - 1, fast.data(), fast.size());
    if (complete && taken && (expected != first.size() || fast != first)) std::abort();
  }
  if (!complete) return 0;
  if (first.size() <= (64u << 20)) {
    std::vector<uint8_t> second;
    if (!Inflate(data + 1, size - 1, 0x100000, second) || second != first) std::abort();
  }
  return 0;
}
