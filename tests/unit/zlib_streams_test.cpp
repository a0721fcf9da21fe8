/*
 * Tests the zlib compression and decompression stream wrappers, the known-size inflater and a
 * memory stream kept in reserved address space. Deflate and Inflate wrap the streams over memory
 * streams. Inflate reads in a block size the caller chooses and records whether the decompressor
 * reached the end of the stream, which the tests use to tell complete input from truncated input.
 * Sample gives the same pseudo-random, compressible bytes on every run.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/known_size_inflate.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/zlib_streams.h"
#include "tests/support/bytes.h"
#include "tests/support/zlib_bytes.h"

namespace {

Bytes Deflate(const Bytes& data, int level) {
  TMemoryStream out;
  // The stream uses window bits 15 and memory level 8. Finish writes the final block and the
  // stream's end, without which Inflate would never report it ended.
  TZCompressionStream compressor(out, level, 15, 8, Z_DEFAULT_STRATEGY);
  compressor.WriteBuffer(data.data(), data.size());
  compressor.Finish();
  return out.Bytes();
}

struct Inflated {
  Bytes bytes;
  bool ended;
};

Inflated Inflate(const Bytes& data, size_t block) {
  TMemoryStream in;
  Fill(in, data);
  TZDecompressionStream inflater(in, 15);
  Inflated result{{}, false};
  Bytes buffer(block);
  // The loop stops at the first read that returns 0, whether the stream ended or the input simply
  // ran out.
  for (size_t got; (got = inflater.Read(buffer.data(), buffer.size())) > 0;)
    result.bytes.insert(result.bytes.end(), buffer.begin(), buffer.begin() + static_cast<long>(got));
  result.ended = inflater.StreamEnded();
  return result;
}

Bytes Sample(size_t size) {
  Bytes data(size);
  uint32_t x = 12345;
  for (auto& b : data) {
    // A fixed seed and a linear congruential step make the data repeatable. Taking modulo 7 leaves
    // only seven byte values.
    x = x * 1103515245 + 12345;
    b = static_cast<uint8_t>((x >> 16) % 7);  // compressible but not trivial
  }
  return data;
}

TEST(ZlibStreams, RoundTripInAnyBlockSize) {
  for (size_t size : {size_t{0}, size_t{1}, size_t{70000}, size_t{3000000}}) {
    const Bytes data = Sample(size);
    const Bytes packed = Deflate(data, 1);
    ASSERT_GE(packed.size(), 2u);
    // Level 1 fixes the two header bytes checked here.
    EXPECT_EQ(packed[0], 0x78);
    EXPECT_EQ(packed[1], 0x01);
    for (size_t block : {size_t{1}, size_t{4096}, size_t{0x100000}}) {
      // One-byte reads are tried only on sizes up to 70000, so the 3000000-byte sample is read in
      // larger blocks only.
      if (block == 1 && size > 70000) continue;
      const Inflated out = Inflate(packed, block);
      EXPECT_EQ(out.bytes, data) << size << " in blocks of " << block;
      EXPECT_TRUE(out.ended);
    }
  }
}

TEST(ZlibStreams, CutOffInputStopsWithoutErrorAndIsSeenAsUnended) {
  const Bytes data = Sample(200000);
  const Bytes packed = Deflate(data, 6);
  // Half the stream must give a prefix of the original without throwing. Input with no bytes at
  // all also reports the stream as unended.
  const Inflated half = Inflate(Bytes(packed.begin(), packed.begin() + static_cast<long>(packed.size() / 2)), 65536);
  EXPECT_LT(half.bytes.size(), data.size());
  EXPECT_FALSE(half.ended);
  EXPECT_TRUE(std::equal(half.bytes.begin(), half.bytes.end(), data.begin()));
  EXPECT_FALSE(Inflate({}, 4096).ended);
}

TEST(ZlibStreams, DamagedInputFailsWithZlibsText) {
  Bytes packed = Deflate(Sample(1000), 6);
  // The last byte of a zlib stream belongs to its trailing checksum, so flipping one bit there
  // must fail with zlib's own message.
  packed[packed.size() - 1] ^= 1;
  try {
    Inflate(packed, 4096);
    ADD_FAILURE();
  } catch (const EZDecompressionError& e) {
    EXPECT_EQ(e.Message(), u"data error");
  }
}

// The fast inflater takes only a whole stream of exactly the expected size; everything else is
// left to zlib, which tells what it is.
TEST(InflateKnownSize, TakesOnlyAWholeStreamOfExactlyTheExpectedSize) {
  std::string data;
  for (int i = 0; i < 200000; ++i) data += static_cast<char>((i * 7919) % 251);
  // KnownSizeCases gives inputs, sizes and whether each case should be taken. Output is compared
  // only for the cases taken.
  for (const auto& c : KnownSizeCases(data)) {
    std::string out(c.size, '\0');
    const bool taken = InflateKnownSize(reinterpret_cast<const uint8_t*>(c.input.data()), c.input.size(),
                                        reinterpret_cast<uint8_t*>(out.data()), c.size);
    EXPECT_EQ(taken, c.whole) << c.name;
    if (c.whole) {
      EXPECT_TRUE(out == data) << c.name;
    }
  }
}

// A stream in reserved address space is committed step by step as it fills, never moves what it
// holds, commits a known size at once, and takes nothing past its reservation.
TEST(MemoryStream, InReservedAddressSpaceGrowsWithoutMoving) {
  constexpr size_t kStep = TReservedMemory::kCommitStep;
  TMemoryStream stream;
  ASSERT_TRUE(stream.ReserveAddressSpace(16 * kStep));
  stream.Write("x", 1);
  const uint8_t* first = stream.Memory();
  // One byte written commits exactly one step.
  EXPECT_EQ(stream.Capacity(), kStep);
  const std::vector<uint8_t> block(32768, 0x5A);
  while (stream.Size() < static_cast<int64_t>(5 * kStep)) {
    stream.Write(block.data(), block.size());
    ASSERT_EQ(stream.Memory(), first) << "moved at " << stream.Size();
    // Committed memory never runs more than one step ahead of the data.
    ASSERT_LE(stream.Capacity(), static_cast<size_t>(stream.Size()) + kStep);
  }
  stream.Reserve(12 * kStep);
  EXPECT_EQ(stream.Capacity(), 12 * kStep) << "a known size is committed at once";
  EXPECT_EQ(stream.Memory(), first);
  EXPECT_EQ(stream.Memory()[5 * kStep - 1], 0x5A);
  stream.Seek(0, TSeekOrigin::soEnd);
  const std::vector<uint8_t> tooMuch(12 * kStep, 0);
  // The size is at least 5 steps, and 12 more would need 17 of the 16 reserved steps. The write
  // therefore throws, and the memory stays in place.
  EXPECT_THROW(stream.Write(tooMuch.data(), tooMuch.size()), EOutOfMemory);
  EXPECT_EQ(stream.Memory(), first);
}

}  // namespace
