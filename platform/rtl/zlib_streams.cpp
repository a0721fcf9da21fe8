/*
 * Wraps zlib's deflate and inflate as streams. The compressor takes bytes through Write, runs
 * deflate over them in chunks no larger than zlib's counters allow, and passes each filled output
 * buffer to the destination; Finish flushes the rest and the trailer. The inflater fills the
 * caller's buffer directly and refills zlib's input either from its own buffer or, for a memory
 * stream, from the source's memory in place. Both report their uncompressed byte count through
 * Seek, whatever its arguments.
 */
#include "platform/rtl/zlib_streams.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

#include "platform/rtl/exceptions.h"

namespace {

constexpr size_t kBufferSize = 0x10000;

[[noreturn]] void ThrowDecompression(int code) { throw EZDecompressionError(AsciiToString(zError(code))); }
[[noreturn]] void ThrowCompression(int code) { throw EZCompressionError(AsciiToString(zError(code))); }

// zlib's counters are uInt, so a larger request is cut to UINT_MAX per step.
uInt StepSize(size_t count) { return static_cast<uInt>(count > UINT_MAX ? UINT_MAX : count); }

}  // namespace

TZCompressionStream::TZCompressionStream(TStream& dest, int level, int windowBits, int memLevel, int strategy)
    : fDest(dest), fZ(std::make_unique<z_stream_s>()), fOut(kBufferSize) {
  const int rc = deflateInit2(fZ.get(), level, Z_DEFLATED, windowBits, memLevel, strategy);
  if (rc != Z_OK) {
    fZ.reset();
    ThrowCompression(rc);
  }
}

TZCompressionStream::~TZCompressionStream() {
  if (fZ) deflateEnd(fZ.get());
}

// The loop repeats while deflate filled the whole output buffer, since more output may be waiting,
// and under Z_FINISH it keeps going until the stream end is written.
void TZCompressionStream::Deflate(int flush) {
  int rc;
  do {
    fZ->next_out = fOut.data();
    fZ->avail_out = static_cast<uInt>(fOut.size());
    rc = deflate(fZ.get(), flush);
    if (rc == Z_STREAM_ERROR) ThrowCompression(rc);
    const size_t produced = fOut.size() - fZ->avail_out;
    if (produced > 0) fDest.WriteBuffer(fOut.data(), produced);
  } while (fZ->avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
}

size_t TZCompressionStream::Write(const void* buffer, size_t count) {
  // After Finish, writes are refused with a count of 0.
  if (fFinished) return 0;
  auto* next = static_cast<const unsigned char*>(buffer);
  size_t left = count;
  while (left > 0) {
    const uInt step = StepSize(left);
    fZ->next_in = const_cast<unsigned char*>(next);
    fZ->avail_in = step;
    Deflate(Z_NO_FLUSH);
    next += step;
    left -= step;
  }
  fTotalIn += static_cast<int64_t>(count);
  return count;
}

void TZCompressionStream::Finish() {
  if (fFinished) return;
  fZ->next_in = nullptr;
  fZ->avail_in = 0;
  Deflate(Z_FINISH);
  fFinished = true;
}

int64_t TZCompressionStream::Seek(int64_t, TSeekOrigin) { return fTotalIn; }

// A source already in memory is inflated where it lies: no copy of it, and zlib runs on as much
// of it as the output has room for.
TZDecompressionStream::TZDecompressionStream(TStream& source, int windowBits)
    : fSource(source),
      fMemorySource(dynamic_cast<TMemoryStream*>(&source)),
      fZ(std::make_unique<z_stream_s>()),
      fIn(fMemorySource ? 0 : kBufferSize) {
  const int rc = inflateInit2(fZ.get(), windowBits);
  if (rc != Z_OK) {
    fZ.reset();
    ThrowDecompression(rc);
  }
}

TZDecompressionStream::~TZDecompressionStream() {
  if (fZ) inflateEnd(fZ.get());
}

void TZDecompressionStream::TakeInput() {
  unsigned char* input = fIn.data();
  size_t got = 0;
  if (fMemorySource) {
    // All remaining bytes, up to UINT_MAX, are handed to zlib at once, and the source position
    // moves past them.
    const int64_t position = fMemorySource->Position();
    got = static_cast<size_t>(std::max<int64_t>(0, fMemorySource->Size() - position));
    got = std::min<size_t>(got, UINT_MAX);
    input = fMemorySource->Memory() + position;
    fMemorySource->Seek(static_cast<int64_t>(got), TSeekOrigin::soCurrent);  // taken, as a read takes it
  } else {
    got = fSource.Read(fIn.data(), fIn.size());
  }
  // An empty take marks the input as exhausted, and Read then stops instead of asking again.
  fInputDone = got == 0;
  fZ->next_in = input;
  fZ->avail_in = static_cast<uInt>(got);
}

size_t TZDecompressionStream::Read(void* buffer, size_t count) {
  auto* out = static_cast<unsigned char*>(buffer);
  size_t done = 0;
  while (done < count && !fEnded) {
    if (fZ->avail_in == 0) {
      if (!fInputDone) TakeInput();
      if (fInputDone) break;
    }
    const uInt step = StepSize(count - done);
    fZ->next_out = out + done;
    fZ->avail_out = step;
    const int rc = inflate(fZ.get(), Z_NO_FLUSH);
    done += step - fZ->avail_out;
    // Z_BUF_ERROR with input still pending means inflate could not proceed, and it is treated as
    // damaged data. With no input pending, the loop takes more input or stops.
    switch (rc) {
      case Z_OK:
        break;
      case Z_STREAM_END:
        fEnded = true;
        break;
      case Z_BUF_ERROR:
        // No progress with the input at hand: take more, or stop at its end.
        if (fZ->avail_in != 0) ThrowDecompression(Z_DATA_ERROR);
        break;
      // No preset dictionary is supplied, so a stream that needs one fails.
      case Z_NEED_DICT:
        ThrowDecompression(Z_NEED_DICT);
      default:
        ThrowDecompression(rc);
    }
  }
  fTotalOut += static_cast<int64_t>(done);
  return done;
}

int64_t TZDecompressionStream::Seek(int64_t, TSeekOrigin) { return fTotalOut; }
