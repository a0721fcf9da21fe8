// SHA-256 gives the standard's own digests, and with the processor's SHA extensions the portable
// code's digest on every length around the block and padding boundaries and on large buffers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "signing/ReleaseSignature.h"
#include "signing/Sha256.h"

namespace {

const uint8_t* Bytes(const std::string& text) { return reinterpret_cast<const uint8_t*>(text.data()); }

std::vector<uint8_t> Pattern(size_t size) {
  std::vector<uint8_t> bytes(size);
  // A xorshift generator from a fixed seed, so every run hashes the same bytes without storing
  // them.
  uint32_t x = 2463534242u;
  for (uint8_t& b : bytes) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    b = static_cast<uint8_t>(x);
  }
  return bytes;
}

TEST(Sha256, GivesTheStandardsDigests) {
  const struct {
    std::string message, digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message.substr(0, 60));
    EXPECT_EQ(Sha256Hex(Bytes(c.message), c.message.size()), c.digest);
    // The dispatching Sha256Of must also match the portable code on each standard message.
    EXPECT_EQ(PortableSha256(Bytes(c.message), c.message.size()), Sha256Of(Bytes(c.message), c.message.size()));
  }
}

TEST(Sha256, ShaExtensionsAgreeWithThePortableCode) {
  if (!ProcessorHasShaExtensions()) GTEST_SKIP() << "this processor has no SHA extensions";
  // 3 MiB plus 77 bytes, so the largest size checked is not a multiple of the 64-byte block.
  const std::vector<uint8_t> bytes = Pattern((size_t{3} << 20) + 77);
  // Every length from 0 to 300 covers the padding edges at 55, 56 and 64 bytes and their
  // multiples, where the length field spills into another block.
  for (size_t size = 0; size <= 300; ++size)
    ASSERT_EQ(Sha256WithShaExtensions(bytes.data(), size), PortableSha256(bytes.data(), size)) << size << " bytes";
  for (const size_t size : {size_t{4095}, size_t{65536}, size_t{1} << 20, bytes.size()})
    EXPECT_EQ(Sha256WithShaExtensions(bytes.data(), size), PortableSha256(bytes.data(), size)) << size << " bytes";
  EXPECT_EQ(Sha256Of(bytes.data(), bytes.size()), Sha256WithShaExtensions(bytes.data(), bytes.size()))
      << "used where the processor has them";
}

}  // namespace
