// zlib (RFC 1950) streams over another stream: a compressor that writes into it and an
// inflater that reads from it. Each owns its z_stream and ends it on every path.
#pragma once

#include <memory>
#include <vector>

#include "platform/rtl/streams.h"

struct z_stream_s;

class TZCompressionStream : public TStream {
 public:
  TZCompressionStream(TStream& dest, int level, int windowBits, int memLevel, int strategy);
  ~TZCompressionStream() override;

  size_t Write(const void* buffer, size_t count) override;
  size_t Read(void*, size_t) override { return 0; }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;

  // Writes the last output and the trailer; nothing may be written after it.
  void Finish();

 private:
  void Deflate(int flush);

  TStream& fDest;
  std::unique_ptr<z_stream_s> fZ;
  std::vector<unsigned char> fOut;
  int64_t fTotalIn = 0;
  bool fFinished = false;
};

class TZDecompressionStream : public TStream {
 public:
  TZDecompressionStream(TStream& source, int windowBits);
  ~TZDecompressionStream() override;

  // Returns fewer bytes than asked only at the end of the zlib stream or of the input;
  // damaged data fails with EZDecompressionError carrying zlib's own text.
  size_t Read(void* buffer, size_t count) override;
  size_t Write(const void*, size_t) override { return 0; }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;

  // True once the zlib stream has ended with its trailer checked.
  bool StreamEnded() const { return fEnded; }

 private:
  // Where the next input comes from: read into fIn, or taken where it lies in a memory source.
  void TakeInput();

  TStream& fSource;
  TMemoryStream* fMemorySource;
  std::unique_ptr<z_stream_s> fZ;
  std::vector<unsigned char> fIn;
  int64_t fTotalOut = 0;
  bool fEnded = false;
  bool fInputDone = false;
};
