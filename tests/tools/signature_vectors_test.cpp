// Fixed vectors of what every updater already shipped reads: a release key made from a fixed
// seed (the bytes 1 to 32; a key for tests only), the signature files of a release and of a delta signed with it, the release file and the
// delta they describe. Today's code must read these bytes and write exactly them again, so that
// changing signing and checking together cannot pass unseen.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "platform/os/file_version.h"
#include "release/ReleaseDelta.h"
#include "signing/ReleaseSignature.h"
#include "tests/support/pe_fixtures.h"
#include "tools/release/ReleaseKeys.h"

namespace {

const std::string kVectors = std::string(QUORVEX_FIXTURES_DIR) + "/signing/";
const std::string kDeltas = std::string(QUORVEX_FIXTURES_DIR) + "/delta/";

std::string Stored(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TReleaseDigest DigestOfText(const std::string& text) {
  return DigestOf(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

class SignatureVectors : public ::testing::Test {
 protected:
  // The programs the delta was made between, as the release session's test builds them.
  const std::string base = FixtureText("1.5") + std::string(20000, 'q');
  const std::string program = FixtureText("1.6") + std::string(20000, 'q');
  const std::string release = Stored(kDeltas + "Quorvex_65542");
  const std::string delta = Stored(kDeltas + "Quorvex_65542.from_65541");
  const std::string releaseSignature = Stored(kVectors + "Quorvex_65542.sig");
  const std::string deltaSignature = Stored(kVectors + "Quorvex_65542.from_65541.sig");
  const std::string publicKey = Stored(kVectors + "release.pub");
};

TEST_F(SignatureVectors, TheKeyFileGivesTheStoredPublicKey) {
  const TSecretKey secret = ReadKeyFile(Utf8ToString(kVectors + "release.key"));
  ASSERT_EQ(publicKey.size(), 45u) << "44 characters of base64 and LF";
  EXPECT_EQ(PublicKeyText(PublicKeyOf(secret).value()), publicKey.substr(0, 44));
}

TEST_F(SignatureVectors, SigningWritesTheStoredBytes) {
  const TSecretKey secret = ReadKeyFile(Utf8ToString(kVectors + "release.key"));
  ASSERT_FALSE(release.empty());
  ASSERT_FALSE(delta.empty());
  EXPECT_EQ(SignRelease(65542, DigestOfText(release), DigestOfText(program), secret), releaseSignature);
  EXPECT_EQ(SignDelta(65542, 65541, DigestOfText(delta), DigestOfText(program), secret), deltaSignature);
}

TEST_F(SignatureVectors, TheStoredFilesReadAsWhatTheySayTheyAre) {
  const auto releaseRead = ParseReleaseSignature(releaseSignature);
  ASSERT_TRUE(releaseRead);
  EXPECT_TRUE(SignatureValid(*releaseRead));
  EXPECT_EQ(releaseRead->Version, 65542);
  EXPECT_FALSE(releaseRead->DeltaFrom);
  EXPECT_EQ(releaseRead->Compressed, DigestOfText(release));
  EXPECT_EQ(releaseRead->Program, DigestOfText(program));
  EXPECT_EQ(PublicKeyText(releaseRead->Key), publicKey.substr(0, 44));

  const auto deltaRead = ParseDeltaSignature(deltaSignature);
  ASSERT_TRUE(deltaRead);
  EXPECT_TRUE(SignatureValid(*deltaRead));
  EXPECT_EQ(deltaRead->Version, 65542);
  EXPECT_EQ(deltaRead->DeltaFrom, 65541u);
  EXPECT_EQ(deltaRead->Compressed, DigestOfText(delta));
  EXPECT_EQ(deltaRead->Program, DigestOfText(program));

  EXPECT_FALSE(ParseReleaseSignature(deltaSignature)) << "a delta's signature is never a release's";
  EXPECT_FALSE(ParseDeltaSignature(releaseSignature)) << "a release's signature is never a delta's";
}

TEST_F(SignatureVectors, TheStoredDeltaGivesTheProgramFromItsBase) {
  std::string why;
  const std::unique_ptr<TMemoryStream> made =
      ApplyDelta(reinterpret_cast<const uint8_t*>(base.data()), base.size(),
                 reinterpret_cast<const uint8_t*>(delta.data()), delta.size(), program.size(), why);
  ASSERT_TRUE(made) << why;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(made->Memory()), static_cast<size_t>(made->Size())), program);
}

}  // namespace
