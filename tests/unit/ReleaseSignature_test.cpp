// The release signature file: what signing writes reads back whole and valid; any byte off the
// layout is refused; a change inside the signed lines keeps the layout but not the signature.
// A release file's name gives its version only when written as the release tool writes it.
#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>

#include "platform/rtl/exceptions.h"
#include "release/ReleaseFiles.h"
#include "signing/ReleaseSignature.h"

namespace {

// Sizes of 5 and 10 bytes, which the layout test expects to read back as "compressed-size 5" and
// "program-size 10".
const uint8_t kCompressed[] = {1, 2, 3, 4, 5};
const uint8_t kProgram[] = {'M', 'Z', 0, 0, 0, 0, 0, 0, 0, 0};

class SignatureFile : public ::testing::Test {
 protected:
  // Each test gets a new key pair and a text freshly signed with it.
  TKeyPair key = NewKeyPair();
  std::string text = SignRelease(65542, DigestOf(kCompressed, sizeof kCompressed), DigestOf(kProgram, sizeof kProgram),
                                 key.Secret);
};

TEST_F(SignatureFile, ReadsBackWhatSigningWrote) {
  const auto signature = ParseReleaseSignature(text);
  ASSERT_TRUE(signature) << text;
  EXPECT_EQ(signature->Version, 65542);
  EXPECT_EQ(signature->Compressed, DigestOf(kCompressed, sizeof kCompressed));
  EXPECT_EQ(signature->Program.Size, sizeof kProgram);
  EXPECT_EQ(signature->Key, key.Public);
  EXPECT_TRUE(SignatureValid(*signature));
  // The signed file must begin with its format line, then the version, the compressed size and its
  // hash, in that order.
  EXPECT_EQ(text.rfind("quorvex-release-signature 1\nversion 65542\ncompressed-size 5\ncompressed-sha256 ", 0), 0u)
      << text;
  EXPECT_NE(text.find("\nprogram-size 10\nprogram-sha256 "), std::string::npos);
  EXPECT_NE(text.find("\nkey " + PublicKeyText(key.Public) + "\nsignature "), std::string::npos);
  // The find result plus 11, the length of "\nsignature ", is the start of the signature's base64
  // text; what follows must be exactly 88 characters and one LF.
  EXPECT_EQ(text.substr(text.find("\nsignature ") + 11).size(), 88u + 1) << "88 characters of base64 and LF";
}

TEST_F(SignatureFile, AnythingOffTheLayoutIsRefused) {
  // Replaces only the first occurrence of from, so each case changes one spot in an otherwise
  // valid file.
  const auto replaced = [&](const std::string& from, const std::string& to) {
    std::string changed = text;
    changed.replace(changed.find(from), from.size(), to);
    return changed;
  };
  // The 64 hex characters that follow "compressed-sha256 ", a prefix of 18 characters.
  const std::string hex = text.substr(text.find("compressed-sha256 ") + 18, 64);
  std::string upper = hex;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Each case keeps the rest of the file valid. "lines swapped" moves the compressed-size line to
  // the end. "a stray base64 bit" keeps the key text's length but changes its last character
  // before the '=', and "too large" appends MaxSignatureFileSize line breaks.
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"another format", replaced("signature 1\n", "signature 2\n")},
      {"a leading zero", replaced("version 65542", "version 065542")},
      {"a plus sign", replaced("compressed-size 5", "compressed-size +5")},
      {"upper-case hex", replaced(hex, upper)},
      {"short hex", replaced(hex, hex.substr(1))},
      {"CRLF", replaced("version 65542\n", "version 65542\r\n")},
      {"no final line break", text.substr(0, text.size() - 1)},
      {"a line more", text + "comment\n"},
      {"a line less", replaced("program-size 10\n", "")},
      {"lines swapped", replaced("compressed-size 5\n", "") + "compressed-size 5\n"},
      {"a stray base64 bit", replaced(PublicKeyText(key.Public), PublicKeyText(key.Public).substr(0, 42) + "B=")},
      {"too large", text + std::string(MaxSignatureFileSize, '\n')},
      {"empty", ""},
  };
  // Checked after the cases are built, but before any of them is used.
  ASSERT_NE(hex, upper) << "a digest of digits only would make the case meaningless";
  for (const auto& c : cases) EXPECT_FALSE(ParseReleaseSignature(c.text)) << c.name;
}

TEST_F(SignatureFile, AChangeInsideTheSignedLinesBreaksTheSignature) {
  std::string changed = text;
  // The offset 16 lands on the digit in "compressed-size 5", so the file still parses, but the
  // signed lines differ from what was signed.
  changed[changed.find("compressed-size 5") + 16] = '6';
  const auto signature = ParseReleaseSignature(changed);
  ASSERT_TRUE(signature);
  EXPECT_FALSE(SignatureValid(*signature));
}

TEST(ReleaseKeys, ParseAsTheBuildSettingGivesThem) {
  const std::string a = PublicKeyText(NewKeyPair().Public), b = PublicKeyText(NewKeyPair().Public);
  // Spaces around keys and commas are allowed, and an empty setting gives an empty list. An empty
  // item, another separator or a key missing a character makes the whole list refused.
  EXPECT_EQ(ParsePublicKeyList(" " + a + " , " + b + " ")->size(), 2u);
  EXPECT_EQ(ParsePublicKeyList("")->size(), 0u);
  EXPECT_FALSE(ParsePublicKeyList(a + ",," + b));
  EXPECT_FALSE(ParsePublicKeyList(a + ";" + b));
  EXPECT_FALSE(ParsePublicKeyList(a.substr(1)));
  EXPECT_EQ(ParsePublicKey(a).value(), ParsePublicKeyList(a)->front());
}

TEST(ReleaseKeys, ASecretKeyKnowsItsPublicKeyAndADamagedOneIsRefused) {
  TKeyPair pair = NewKeyPair();
  // PublicKeyOf checks the secret key's stored copy of the public key, so flipping one bit there
  // makes it refuse the key.
  EXPECT_EQ(PublicKeyOf(pair.Secret).value(), pair.Public);
  pair.Secret[40] ^= 0x01;  // in its copy of the public key
  EXPECT_FALSE(PublicKeyOf(pair.Secret));
  // Signing with the damaged key throws rather than writing a file, even with empty digests.
  EXPECT_THROW(SignRelease(1, {}, {}, pair.Secret), EArgumentException);
}

// Only the spelling the tool writes maps to a version: signed decimal with no leading zero, no
// plus sign and no "-0". For example, version 0xFFFFFFFF is written "-1", so "2147483648" can
// never be a written name.
TEST(ReleaseFiles, TheVersionIsReadOnlyFromANameWrittenAsTheToolWritesIt) {
  const struct {
    const char16_t* name;
    std::optional<uint32_t> version;
  } cases[] = {
      {u"Quorvex_65542", 65542},
      {u"Quorvex_-1", 0xFFFFFFFF},                 // a number past INT32_MAX is written signed
      {u"Quorvex_2147483647", 0x7FFFFFFF},
      {u"Quorvex_-2147483648", 0x80000000},
      {u"Quorvex_065542", std::nullopt},            // another spelling of the same number
      {u"Quorvex_+65542", std::nullopt},
      {u"Quorvex_2147483648", std::nullopt},       // not written: it would be -2147483648
      {u"Quorvex_-0", std::nullopt},
      {u"Quorvex_", std::nullopt},
      {u"Quorvex_65542.sig", std::nullopt},
      {u"Quorvex_65542.partial", std::nullopt},
      {u"quorvex_65542", std::nullopt},
      {u"Quorvex_99999999999999", std::nullopt},
  };
  for (const auto& c : cases) {
    // Tags any failure with the case's name, so one failing case does not hide which it was.
    SCOPED_TRACE(StringToUtf8(c.name));
    EXPECT_EQ(ReleaseFileVersion(c.name), c.version);
  }
}

TEST(ReleaseFiles, ASignatureFileNamesTheFileItIsFor) {
  // A name round-trips through SignatureFileName and back. SignedFileName accepts only a non-empty
  // name followed by lower-case ".sig" at the very end.
  EXPECT_EQ(SignedFileName(SignatureFileName(u"Quorvex_65542.from_65541")), std::optional<String>(u"Quorvex_65542.from_65541"));
  EXPECT_EQ(SignedFileName(u"Quorvex_65542.sig"), std::optional<String>(u"Quorvex_65542"));
  for (const String name : {u".sig", u"Quorvex_65542", u"Quorvex_65542.sig.partial", u"Quorvex_65542.SIG"}) {
    SCOPED_TRACE(StringToUtf8(name));
    EXPECT_EQ(SignedFileName(name), std::nullopt);
  }
}

TEST(ReleaseFiles, ADeltaNamesBothVersionsAsReleaseFilesWriteThem) {
  EXPECT_EQ(StringToUtf8(DeltaFileName(65542, 65541)), "Quorvex_65542.from_65541");
  // Both versions are written signed, so 0xFFFFFFFF and 0x80000000 give "-1" and "-2147483648".
  EXPECT_EQ(StringToUtf8(DeltaFileName(0xFFFFFFFF, 0x80000000)), "Quorvex_-1.from_-2147483648");
  const struct {
    const char16_t* name;
    std::optional<std::pair<uint32_t, uint32_t>> versions;
  } cases[] = {
      {u"Quorvex_65542.from_65541", std::pair<uint32_t, uint32_t>{65542, 65541}},
      {u"Quorvex_-1.from_-2", std::pair<uint32_t, uint32_t>{0xFFFFFFFF, 0xFFFFFFFE}},
      {u"Quorvex_65542.from_065541", std::nullopt},
      {u"Quorvex_65542.from_", std::nullopt},
      {u"Quorvex_65542.from_65541.sig", std::nullopt},
      {u"Quorvex_65542.from_65541.partial", std::nullopt},
      {u"Quorvex_65542", std::nullopt},
      {u"Quorvex_x.from_65541", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(StringToUtf8(c.name));
    const std::optional<TDeltaVersions> found = DeltaFileVersions(c.name);
    ASSERT_EQ(found.has_value(), c.versions.has_value());
    if (found) {
      EXPECT_EQ(std::make_pair(found->New, found->Old), *c.versions);
    }
  }
  // Only deltas whose target is exactly 65542 count; signature files, other targets and the plain
  // release are skipped. The newer base, 65541, comes first even though it is listed after 65540.
  EXPECT_EQ(DeltasTo(65542, {u"Quorvex_65542.from_65540", u"Quorvex_65542.from_65541.sig", u"Quorvex_65543.from_65542",
                             u"Quorvex_65542.from_65541", u"Quorvex_65542"}),
            (std::vector<uint32_t>{65541, 65540}));
}

}  // namespace
