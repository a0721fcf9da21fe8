// DownloadFromFtp against a real FTP server that no one here wrote (pyftpdlib), started by the
// ctest fixture "ftpserver": files byte for byte, SIZE agreeing, and Abort mid-transfer.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/ftp_settings.h"
#include "updater/UnitMain.h"

namespace {

const std::string kServerDir = QUORVEX_FTP_DIR;

// Reads a decimal port that the fixture wrote to this file; if the file is missing or holds no
// number, the port stays 0.
uint16_t PortFrom(const std::string& file) {
  std::ifstream in(kServerDir + "/" + file);
  unsigned port = 0;
  in >> port;
  return static_cast<uint16_t>(port);
}

// Reads the served copy in binary, so the test compares against exactly the bytes on disk; a
// missing file yields an empty string.
std::string Served(const std::string& name) {
  std::ifstream in(kServerDir + "/root/pub/Versions/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class RealFtpServer : public ::testing::Test {
 protected:
  // Configure dereferences ZKCryptorEngine, so it must exist first; resetting it in TearDown keeps
  // tests from sharing settings.
  void SetUp() override { ZKCryptorEngine = std::make_unique<TZKCryptorEngine>(u"test key"); }
  void TearDown() override { ZKCryptorEngine.reset(); }

  static void Configure(uint16_t port) {
    TFtpSettings settings;
    settings.Port = port;
    PutFtpSettings(*ZKCryptorEngine, settings);
  }

  struct Outcome {
    std::string bytes;
    // -2 means the begin callback never ran, which keeps it apart from the -1 that Size gives for
    // a missing file.
    int64_t size = -2;
    int begins = 0, ends = 0;
    int64_t lastCount = 0;
  };

  static Outcome Fetch(const String& name, int64_t abortAfter = -1) {
    Outcome outcome;
    TIdFTP* client = nullptr;
    bool aborted = false;
    auto stream = TFormMain::DownloadFromFtp(
        u"Versions", name,
        [&](TObject* sender, TWorkMode, int64_t) {
          ++outcome.begins;
          // The work callback aborts through this pointer, so a begin event must come before any
          // work event.
          client = static_cast<TIdFTP*>(sender);
          outcome.size = client->Size(name);
        },
        [&](TObject*, TWorkMode) { ++outcome.ends; },
        [&](TObject*, TWorkMode, int64_t count) {
          outcome.lastCount = count;
          // With abortAfter 300000, the first count above 300000 calls Abort, and the flag keeps
          // later work events from calling it again.
          if (abortAfter >= 0 && count > abortAfter && !aborted) {
            aborted = true;
            client->Abort();
          }
        });
    // The stream is used without a check, so the tests expect one even when the file is missing.
    outcome.bytes.assign(stream->Memory(), stream->Memory() + stream->Size());
    return outcome;
  }
};

TEST_F(RealFtpServer, FetchesFilesByteForByteAndSizeAgrees) {
  Configure(PortFrom("port"));
  for (const char* name : {"big.bin", "empty.bin"}) {
    SCOPED_TRACE(name);
    const std::string expected = Served(name);
    const Outcome got = Fetch(Utf8ToString(name));
    EXPECT_EQ(got.bytes.size(), expected.size());
    EXPECT_TRUE(got.bytes == expected);
    EXPECT_EQ(got.size, static_cast<int64_t>(expected.size()));
    EXPECT_EQ(got.begins, 1);
    EXPECT_EQ(got.ends, 1);
    EXPECT_GE(got.lastCount, static_cast<int64_t>(expected.size()));
  }
  // 5u << 20 is 5242880 bytes.
  EXPECT_GT(Served("big.bin").size(), 5u << 20);
}

TEST_F(RealFtpServer, MissingFileGivesAnEmptyStreamAndNoSize) {
  Configure(PortFrom("port"));
  const Outcome got = Fetch(u"Quorvex_99");
  EXPECT_TRUE(got.bytes.empty());
  EXPECT_EQ(got.size, -1);
  EXPECT_EQ(got.ends, 1);
}

TEST_F(RealFtpServer, AbortMidTransferReturnsWhatArrived) {
  Configure(PortFrom("slow-port"));
  const std::string expected = Served("big.bin");
  const auto started = std::chrono::steady_clock::now();
  const Outcome got = Fetch(u"big.bin", 300000);
  // The slow-port server sends slowly, so ending within 5 seconds shows that Abort stopped the
  // transfer before the whole file arrived.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << "the abort did not wait for the file";
  EXPECT_GT(got.bytes.size(), 0u);
  EXPECT_LT(got.bytes.size(), expected.size());
  // What arrived must be an exact prefix of the served file.
  EXPECT_TRUE(got.bytes == expected.substr(0, got.bytes.size()));
  EXPECT_EQ(got.ends, 1);
}

}  // namespace
