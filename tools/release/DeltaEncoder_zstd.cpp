/*
 * Encodes a delta in one zstd call: a fresh compression context gets kDeltaLevel, long-distance
 * matching, a window covering both programs, a checksum and the content size, then the old program
 * as its prefix. Each failed setting becomes an EToolFailure that names it.
 */
#include "tools/release/DeltaEncoder.h"

#include <zstd.h>

#include <memory>
#include <string>

#include "tools/tool_main.h"

namespace {

struct TEncoderFree {
  void operator()(ZSTD_CCtx* encoder) const { ZSTD_freeCCtx(encoder); }
};
using TEncoder = std::unique_ptr<ZSTD_CCtx, TEncoderFree>;

// Gives the smallest window log within zstd's bounds whose window covers reach, or the upper bound
// if none does. For a reach of 3 MiB, 2^21 is still too small and 2^22 = 4 MiB is enough, so the
// result is 22.
int WindowLogFor(size_t reach) {
  const ZSTD_bounds bounds = ZSTD_cParam_getBounds(ZSTD_c_windowLog);
  int log = bounds.lowerBound;
  while (log < bounds.upperBound && (size_t{1} << log) < reach) ++log;
  return log;
}

void Check(size_t result, const char* what) {
  if (ZSTD_isError(result)) throw EToolFailure{std::string("making a delta: ") + what + ": " + ZSTD_getErrorName(result)};
}

}  // namespace

void RequireDeltaEncoder() {}

std::vector<uint8_t> MakeDelta(const std::vector<uint8_t>& oldProgram, const std::vector<uint8_t>& newProgram) {
  const TEncoder encoder(ZSTD_createCCtx());
  if (!encoder) throw EToolFailure{"making a delta: no memory for zstd"};
  Check(ZSTD_CCtx_setParameter(encoder.get(), ZSTD_c_compressionLevel, kDeltaLevel), "the level");
  Check(ZSTD_CCtx_setParameter(encoder.get(), ZSTD_c_enableLongDistanceMatching, 1), "long-distance matching");
  // The window spans old plus new so that matches in the new program can reach back to the start
  // of the old prefix.
  Check(ZSTD_CCtx_setParameter(encoder.get(), ZSTD_c_windowLog, WindowLogFor(oldProgram.size() + newProgram.size())),
        "the window");
  Check(ZSTD_CCtx_setParameter(encoder.get(), ZSTD_c_checksumFlag, 1), "the checksum");
  Check(ZSTD_CCtx_setParameter(encoder.get(), ZSTD_c_contentSizeFlag, 1), "the content size");
  // The prefix is referenced, not copied, so oldProgram must stay alive through ZSTD_compress2.
  Check(ZSTD_CCtx_refPrefix(encoder.get(), oldProgram.data(), oldProgram.size()), "the old program as prefix");
  // Sized to zstd's worst case for the new program so one call always fits, then shrunk to the
  // frame's real size.
  std::vector<uint8_t> delta(ZSTD_compressBound(newProgram.size()));
  const size_t size = ZSTD_compress2(encoder.get(), delta.data(), delta.size(), newProgram.data(), newProgram.size());
  Check(size, "compressing");
  delta.resize(size);
  return delta;
}
