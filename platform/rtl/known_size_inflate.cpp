#include "platform/rtl/known_size_inflate.h"

#include <libdeflate.h>

#include <memory>

namespace {

struct TDecompressorFree {
  void operator()(libdeflate_decompressor* decompressor) const { libdeflate_free_decompressor(decompressor); }
};

// A header (RFC 1950) that libdeflate reads as zlib does: deflate with the full 32 KiB window,
// and no preset dictionary (which zlib names as such). zlib holds a stream that declares a
// smaller window to it, where libdeflate would not.
bool PlainHeader(const uint8_t* in, size_t inSize) { return inSize >= 2 && in[0] == 0x78 && (in[1] & 0x20) == 0; }

}  // namespace

bool InflateKnownSize(const uint8_t* in, size_t inSize, uint8_t* out, size_t size) {
  if (!PlainHeader(in, inSize)) return false;
  const std::unique_ptr<libdeflate_decompressor, TDecompressorFree> decompressor(libdeflate_alloc_decompressor());
  if (!decompressor) return false;
  size_t inUsed = 0, outUsed = 0;
  const libdeflate_result result =
      libdeflate_zlib_decompress_ex(decompressor.get(), in, inSize, out, size, &inUsed, &outUsed);
  return result == LIBDEFLATE_SUCCESS && outUsed == size;
}
