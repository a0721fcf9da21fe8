// Signed releases against the scripted FTP server: with release keys, only a download that its
// signature file describes byte for byte, signed by a trusted key for the published version, is
// installed; every refusal leaves the previous program as it was and starts nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "signing/ReleaseSignature.h"
#include "tests/support/update_run.h"

namespace {

const std::string kNotSigned = "The update is not signed with a trusted key.";
const std::string kMismatch = "The downloaded file does not match its signature.";

std::string Signed(int32_t version, const std::string& compressed, const std::string& program, const TSecretKey& key) {
  const auto bytes = [](const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); };
  return SignRelease(version, DigestOf(bytes(compressed), compressed.size()), DigestOf(bytes(program), program.size()),
                     key);
}

class SignedRelease : public UpdateRun {
 protected:
  void SetUp() override {
    UpdateRun::SetUp();
    settings.Release.Trust = TReleaseTrust{true, {first.Public, second.Public}};
  }
  void SetSignature(const std::string& text) { script.otherFiles["Quorvex_65542.sig"] = text; }

  TKeyPair first = NewKeyPair();
  TKeyPair second = NewKeyPair();
};

TEST_F(SignedRelease, AGoodReleaseIsInstalledAndItsSignatureFetchedWithoutProgress) {
  SetSignature(Signed(65542, script.file, FixtureText("1.6"), first.Secret));
  Run();
  EXPECT_TRUE(Installed() == FixtureText("1.6"));
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(portable_shell::StartedPrograms().size(), 1u);
  EXPECT_EQ(maxSeen, static_cast<double>(script.file.size())) << "the bar shows the program's transfer only";
  const std::vector<std::string> commands = server->Commands();
  const auto at = [&](const std::string& c) { return std::find(commands.begin(), commands.end(), c) - commands.begin(); };
  EXPECT_LT(at("CWD /pub/Versions"), at("RETR Quorvex_65542.sig"));
  EXPECT_LT(at("RETR Quorvex_65542.sig"), at("RETR Quorvex_65542"));
  EXPECT_LT(at("RETR Quorvex_65542"), static_cast<long>(commands.size()));
  // The log's first line names the keys this build trusts, by their first eight characters.
  const std::string log = ReadFile("QuorvexUpdater.log");
  const std::string trusted = "trusts release keys " + PublicKeyText(first.Public).substr(0, 8) + ", " +
                              PublicKeyText(second.Public).substr(0, 8) + ")";
  EXPECT_NE(log.substr(0, log.find('\n')).find(trusted), std::string::npos) << log.substr(0, log.find('\n'));
}

// What a case publishes: the signature file, if any, for the compressed file it may change.
using TPublish = std::function<std::optional<std::string>(std::string& compressed, const std::string& program,
                                                          const TKeyPair& first, const TKeyPair& second)>;

struct Refusal {
  const char* name;
  TPublish publish;
  std::string message;
  bool programFetched;  // whether the program's transfer happens at all: only after a valid signature
};

void PrintTo(const Refusal& c, std::ostream* out) { *out << c.name; }

class Refusals : public SignedRelease, public ::testing::WithParamInterface<Refusal> {};

TEST_P(Refusals, LeaveThePreviousProgramAndStartNothing) {
  if (auto text = GetParam().publish(script.file, FixtureText("1.6"), first, second)) SetSignature(*text);
  Run();
  ExpectPreviousProgramBack();
  EXPECT_FALSE(Exists("Quorvex.new"));
  EXPECT_EQ(Messages(), (std::vector<std::string>{GetParam().message, kRestored}));
  const std::vector<std::string> commands = server->Commands();
  EXPECT_EQ(std::count(commands.begin(), commands.end(), "RETR Quorvex_65542"), GetParam().programFetched ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    SignedRelease, Refusals,
    ::testing::Values(
        Refusal{"no_signature_file",
                [](std::string&, const std::string&, const TKeyPair&, const TKeyPair&) { return std::nullopt; },
                kNotSigned, false},
        Refusal{"foreign_key",
                [](std::string& compressed, const std::string& program, const TKeyPair&, const TKeyPair&) {
                  return std::optional(Signed(65542, compressed, program, NewKeyPair().Secret));
                },
                kNotSigned, false},
        Refusal{"another_version",
                [](std::string& compressed, const std::string& program, const TKeyPair&, const TKeyPair& second) {
                  return std::optional(Signed(65543, compressed, program, second.Secret));
                },
                kNotSigned, false},
        Refusal{"damaged_signature_file",
                [](std::string& compressed, const std::string& program, const TKeyPair& first, const TKeyPair&) {
                  std::string text = Signed(65542, compressed, program, first.Secret);
                  text[text.find("compressed-size ") + 16] ^= 0x01;  // a digit the signature covers
                  return std::optional(text);
                },
                kNotSigned, false},
        Refusal{"signature_file_over_4_KiB",
                [](std::string& compressed, const std::string& program, const TKeyPair& first, const TKeyPair&) {
                  return std::optional(Signed(65542, compressed, program, first.Secret) + std::string(5000, '#'));
                },
                kNotSigned, false},
        Refusal{"flipped_byte_in_the_download",
                [](std::string& compressed, const std::string& program, const TKeyPair& first, const TKeyPair&) {
                  const std::string text = Signed(65542, compressed, program, first.Secret);
                  compressed[compressed.size() / 2] ^= 0x01;
                  return std::optional(text);
                },
                kMismatch, true},
        Refusal{"inflates_past_its_signed_size",
                [](std::string& compressed, const std::string& program, const TKeyPair& first, const TKeyPair&) {
                  return std::optional(Signed(65542, compressed, program.substr(0, program.size() - 100), first.Secret));
                },
                kMismatch, true},
        Refusal{"signed_program_differs",
                [](std::string& compressed, const std::string& program, const TKeyPair& first, const TKeyPair&) {
                  std::string other = program;
                  other[100] ^= 0x01;
                  return std::optional(Signed(65542, compressed, other, first.Secret));
                },
                kMismatch, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Fewer bytes than signed, from a server that reports no size, is a transfer cut short: the
// download is broken, not other than signed.
TEST_F(SignedRelease, ATransferCutShortWithoutASizeIsABrokenDownload) {
  SetSignature(Signed(65542, script.file, FixtureText("1.6"), first.Secret));
  script.sizeReply = "550 SIZE not allowed\r\n";
  script.cutAfter = script.file.size() / 2;
  Run();
  ExpectPreviousProgramBack();
  EXPECT_EQ(Messages(), (std::vector<std::string>{kRestored}));
}

// A 450 ends the signature's retrieval without the file: a broken transfer, shown as one, never
// as an unsigned release.
TEST_F(SignedRelease, ABusyReplyToTheSignatureIsABrokenDownload) {
  SetSignature(Signed(65542, script.file, FixtureText("1.6"), first.Secret));
  script.replies["RETR"] = "450 File busy\r\n";
  Run();
  ExpectPreviousProgramBack();
  EXPECT_EQ(Messages(), (std::vector<std::string>{kRestored}));
}

// With keys the room is what the valid signature states, whatever size the server claims.
TEST_F(SignedRelease, TheRoomIsTheSignedSizeWhateverTheServerClaims) {
  const size_t signedSize = script.file.size();
  SetSignature(Signed(65542, script.file, FixtureText("1.6"), first.Secret));
  script.file += std::string(64 << 10, '\0');  // bytes the signature does not describe
  script.sizeReply = "213 1073741824\r\n";
  script.cutAfter = 7 << 10;
  script.stallAfterCut = true;
  settings.Ftp.DataReadTimeoutMs = 300;
  Run();
  ExpectPreviousProgramBack();
  EXPECT_LE(downloadCapacity, signedSize + 1);
}

TEST_F(SignedRelease, TheSecondKeyOfTheListIsTrusted) {
  SetSignature(Signed(65542, script.file, FixtureText("1.6"), second.Secret));
  Run();
  EXPECT_TRUE(Installed() == FixtureText("1.6"));
  EXPECT_TRUE(Messages().empty());
}

TEST_F(SignedRelease, WithoutKeysNoSignatureIsAskedFor) {
  settings.Release.Trust = TReleaseTrust{};
  Run();
  EXPECT_TRUE(Installed() == FixtureText("1.6"));
  for (const std::string& command : server->Commands()) EXPECT_EQ(command.find(".sig"), std::string::npos) << command;
}

}  // namespace
