// The FTP session over explicit FTPS against real servers (pyftpdlib) with certificates made by
// the ctest fixture "tlsservers": the good server is read byte for byte and the log names what it
// proved; every server that cannot prove itself ends the session as a failed connection does,
// with the reason in the log and without the account's name or password having been sent.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "tests/support/ftp_settings.h"
#include "tests/support/platform_kind.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_environment.h"
#include "tests/support/tls_servers.h"
#include "updater/UnitMain.h"

namespace {

struct TFetch {
  std::string bytes;
  std::string log;
  bool connectionFailed = false;
  TFetchState state = TFetchState::fsBroken;  // of the file, when a session was opened
  std::string reason;                         // why it is broken
};

// One session of DownloadFromFtp; abortAfter: the bytes after which the transfer is aborted;
// reportSize: the file's size is reported before its transfer, as the form reports the server's.
TFetch Fetch(const std::string& server, const String& host, const String& name, int64_t abortAfter = -1,
             bool reportSize = false) {
  TempFolder updater;
  ZKCryptorEngine = std::make_unique<TZKCryptorEngine>(u"test key");
  TFtpSettings ftp;
  ftp.Port = TlsServerPort(server);
  ftp.Host = host;
  PutFtpSettings(*ZKCryptorEngine, ftp);
  TUpdaterSettings settings;
  settings.Environment = TestEnvironment(updater.Name(""));
  settings.FtpTls = TlsTestTrust();
  settings.Release.Trust = TReleaseTrust();
  TReleaseSessionPlan plan;
  plan.FileName = name;
  if (reportSize) {
    const auto size = static_cast<int64_t>(ReadWholeFile(TlsServedFile(StringToUtf8(name))).size());
    plan.TransferBegins = [size](const String&, TTransferBudget& budget) { budget.Report(size); };
  }
  TReleaseSession session(std::move(plan), settings.Release);
  TIdFTP* client = nullptr;
  const auto stream = TFormMain::DownloadFromFtp(
      u"Versions", name, [&](TObject* sender, TWorkMode, int64_t) { client = static_cast<TIdFTP*>(sender); }, nullptr,
      [&](TObject*, TWorkMode, int64_t count) {
        if (abortAfter >= 0 && count > abortAfter && client && !client->Aborted()) client->Abort();
      },
      &session, settings);
  ZKCryptorEngine.reset();
  TFetch fetch;
  fetch.bytes.assign(stream->Memory(), stream->Memory() + stream->Size());
  fetch.log = ReadWholeFile(updater.Path("QuorvexUpdater.log"));
  fetch.connectionFailed = session.Outcome().Signature.ConnectionFailed;
  fetch.state = session.Outcome().Full.State;
  fetch.reason = session.Outcome().Full.Reason;
  return fetch;
}

TEST(Ftps, TheGoodServerIsReadByteForByteOverTlsAndTheLogSaysWhatItProved) {
  const std::string expected = ReadWholeFile(TlsServedFile("big.bin"));
  ASSERT_EQ(expected.size(), 1u << 20);
  for (const char16_t* host : {u"127.0.0.1", u"localhost"}) {
    SCOPED_TRACE(StringToUtf8(host));
    const TFetch got = Fetch("good", host, u"big.bin");
    EXPECT_FALSE(got.connectionFailed);
    EXPECT_TRUE(got.bytes == expected) << got.log;
    EXPECT_NE(got.log.find(", TLS required"), std::string::npos) << got.log;
    EXPECT_NE(got.log.find("ftp: TLS 1."), std::string::npos) << got.log;
    EXPECT_NE(got.log.find("CN=Quorvex test good"), std::string::npos) << got.log;
    // The account went only after the handshake.
    EXPECT_LT(got.log.find("ftp: TLS 1."), got.log.find("> USER")) << got.log;
  }
}

// A server that refuses a data connection that does not resume the control connection's TLS
// session, as vsftpd does by default.
TEST(Ftps, TheDataConnectionResumesTheControlConnectionsSession) {
  if (RunningUnderWine()) GTEST_SKIP() << "Wine 8's Schannel resumes no session; Windows' does";
  const TFetch got = Fetch("reuse", u"127.0.0.1", u"big.bin");
  EXPECT_TRUE(got.bytes == ReadWholeFile(TlsServedFile("big.bin"))) << got.log;
}

// ABOR goes over the secure control connection, and the secure data connection is dropped.
TEST(Ftps, AbortMidTransferEndsAtOnceWithWhatArrived) {
  const std::string expected = ReadWholeFile(TlsServedFile("big.bin"));
  const auto started = std::chrono::steady_clock::now();
  const TFetch got = Fetch("slow", u"127.0.0.1", u"big.bin", 200000);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << got.log;
  EXPECT_FALSE(got.connectionFailed);
  EXPECT_GT(got.bytes.size(), 200000u);
  EXPECT_LT(got.bytes.size(), expected.size());
  EXPECT_TRUE(got.bytes == expected.substr(0, got.bytes.size()));
  EXPECT_NE(got.log.find("> ABOR"), std::string::npos) << got.log;
}

struct TRefusedServer {
  const char* server;
  const char* host;
  const char* reason;  // in the log's line for the failed session
};

void PrintTo(const TRefusedServer& row, std::ostream* out) { *out << row.server << " as " << row.host; }

class FtpsRefused : public ::testing::TestWithParam<TRefusedServer> {};

TEST_P(FtpsRefused, EndsTheSessionBeforeTheAccountIsSent) {
  const TRefusedServer& row = GetParam();
  const TFetch got = Fetch(row.server, Utf8ToString(row.host), u"big.bin");
  EXPECT_TRUE(got.connectionFailed);
  EXPECT_TRUE(got.bytes.empty());
  const size_t failed = got.log.find("ftp: the session could not be opened: ");
  ASSERT_NE(failed, std::string::npos) << got.log;
  EXPECT_NE(got.log.find(row.reason, failed), std::string::npos) << got.log;
  EXPECT_EQ(got.log.find("> USER"), std::string::npos) << got.log;
  EXPECT_EQ(got.log.find("> PASS"), std::string::npos) << got.log;
  EXPECT_EQ(got.log.find("INJECTED"), std::string::npos) << got.log;
}

INSTANTIATE_TEST_SUITE_P(
    Servers, FtpsRefused,
    ::testing::Values(TRefusedServer{"plain", "127.0.0.1", "500"},
                      TRefusedServer{"refuse-auth", "127.0.0.1", "534"},
                      TRefusedServer{"other-ca", "127.0.0.1", "TLS: the server's certificate does not chain to a CA of the build"},
                      TRefusedServer{"wrong-name", "127.0.0.1", "TLS: the server's certificate is not for 127.0.0.1"},
                      TRefusedServer{"wrong-name", "localhost", "TLS: the server's certificate is not for localhost"},
                      TRefusedServer{"expired", "127.0.0.1", "TLS: the server's certificate has expired or is not yet valid"},
                      // A reply sent in clear with the 234, to be read as the server's after the handshake.
                      TRefusedServer{"inject", "127.0.0.1",
                                     "TLS: more came after the server's 234 to AUTH TLS, before the handshake"},
                      // Addresses the resolver takes, but no certificate can be checked against.
                      TRefusedServer{"good", "127.1", "TLS: the host 127.1 is neither a name nor an IPv4 address"},
                      TRefusedServer{"good", "0x7f.0.0.1", "TLS: the host 0x7f.0.0.1 is neither a name"}),
    [](const auto& info) {
      std::string name = std::string(info.param.server) + "_" + info.param.host;
      for (char& c : name)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

// Only close_notify ends a secure data connection for the server: an end that anyone on the path
// can make (a FIN) cuts the transfer, unless the file's size is confirmed and all of it came.
TEST(Ftps, ADataConnectionEndedWithoutCloseNotifyIsCutUnlessItsSizeIsConfirmed) {
  const std::string expected = ReadWholeFile(TlsServedFile("big.bin"));
  const struct {
    const char* server;
    bool reportSize;
    bool whole;
  } cases[] = {
      {"good", false, true},              // close_notify
      {"no-close-notify", true, true},    // the size the server reported, all of it
      {"no-close-notify", false, false},  // nothing confirms it
      {"cut-record", true, false},        // ended inside a record
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.server) + (c.reportSize ? ", size reported" : ""));
    const TFetch got = Fetch(c.server, u"127.0.0.1", u"big.bin", -1, c.reportSize);
    EXPECT_FALSE(got.connectionFailed) << got.log;
    if (c.whole) {
      EXPECT_EQ(got.state, TFetchState::fsReceived) << got.reason;
      EXPECT_TRUE(got.bytes == expected);
    } else {
      EXPECT_EQ(got.state, TFetchState::fsBroken);
      EXPECT_NE(got.reason.find("TLS: the data connection ended without close_notify after "), std::string::npos)
          << got.reason;
    }
  }
}

}  // namespace
