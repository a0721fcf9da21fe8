// One answer of the server means one thing to the updater and to the release tool: the same
// scripted server, once through the updater's download and check, once through the tool's verify.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "release/ReleaseVerdict.h"
#include "tests/support/ftp_settings.h"
#include "tests/support/pe_fixtures.h"
#include "tests/support/scripted_ftp_server.h"
#include "tests/support/zlib_bytes.h"
#include "tools/release/StoreBackends.h"
#include "tools/tool_main.h"
#include "updater/UnitMain.h"

namespace {

constexpr uint32_t kVersion = 65542;
const char kRelease[] = "Quorvex_65542";
const char kSignature[] = "Quorvex_65542.sig";

struct ServerAnswer {
  const char* name;
  std::function<void(FtpScript&)> answer;
  std::string updater;  // how the updater's check begins its reason; empty: it installs
  std::string tool;     // what verify's verdict, or its failure, holds
};
void PrintTo(const ServerAnswer& c, std::ostream* out) { *out << c.name; }

class ReleaseSession : public ::testing::TestWithParam<ServerAnswer> {
 protected:
  void SetUp() override {
    const std::string program = FixtureText("1.6");
    script.file = Deflated(program);
    const auto bytes = [](const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); };
    script.otherFiles[kSignature] = SignRelease(kVersion, DigestOf(bytes(script.file), script.file.size()),
                                                DigestOf(bytes(program), program.size()), key.Secret);
    settings.Release.Trust = TReleaseTrust{true, {key.Public}};
    settings.Ftp.DataReadTimeoutMs = 2000;
    GetParam().answer(script);
  }
  void TearDown() override { ZKCryptorEngine.reset(); }

  // The updater's way: its download, with the size asked as its work begin asks it, then its check.
  std::string UpdaterReason() {
    ScriptedFtpServer server(script);
    ZKCryptorEngine = std::make_unique<TZKCryptorEngine>(u"test key");
    TFtpSettings ftp;
    ftp.Port = server.Port();
    PutFtpSettings(*ZKCryptorEngine, ftp);
    int64_t reported = -1;
    TReleaseSessionPlan plan;
    plan.FileName = Utf8ToString(kRelease);
    TReleaseSession session(std::move(plan), settings.Release);
    const auto download = TFormMain::DownloadFromFtp(
        u"Versions", Utf8ToString(kRelease),
        [&](TObject* sender, TWorkMode, int64_t) { reported = static_cast<TIdFTP*>(sender)->Size(Utf8ToString(kRelease)); },
        nullptr, nullptr, &session, settings);
    const TArrival arrival{download.get(), reported, &session.Outcome().Signature};
    const TAcceptance acceptance =
        AcceptRelease(arrival, kVersion, settings.Release, [&](TMemoryStream& stream, bool& complete, int64_t size) {
          return TFormMain::MakeDZStream(stream, complete, size, settings.Release);
        });
    return acceptance.Program ? std::string() : acceptance.Refusal.Reason;
  }

  // The tool's way: verify's own call.
  std::string ToolVerdict() {
    ScriptedFtpServer server(script);
    try {
      const auto store = OpenFtpStore(TFtpAddress{"quorvex", "127.0.0.1", server.Port(), "/pub/Versions"}, "s3cret");
      return CheckPublishedRelease(*store, kVersion, settings.Release).Text;
    } catch (const EToolFailure& e) {
      return e.what();
    }
  }

  FtpScript script;
  TKeyPair key = NewKeyPair();
  TUpdaterSettings settings;
};

TEST_P(ReleaseSession, MeansTheSameToTheUpdaterAndTheTool) {
  const ServerAnswer& c = GetParam();
  const std::string updater = UpdaterReason();
  if (c.updater.empty()) {
    EXPECT_EQ(updater, "") << "the updater installs it";
  } else {
    EXPECT_EQ(updater.rfind(c.updater, 0), 0u) << updater;
  }
  const std::string tool = ToolVerdict();
  EXPECT_NE(tool.find(c.tool), std::string::npos) << tool;
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ReleaseSession,
    ::testing::Values(
        ServerAnswer{"whole", [](FtpScript&) {}, "", "the updater would install it, signed by "},
        ServerAnswer{"signature_missing", [](FtpScript& s) { s.otherFiles.erase(kSignature); },
                     "the server has no signature file", "would refuse it: the server has no signature file"},
        ServerAnswer{"signature_busy", [](FtpScript& s) { s.retrReplies[kSignature] = "450 File busy\r\n"; },
                     "the signature file did not arrive", "would refuse it: the signature file did not arrive"},
        ServerAnswer{"signature_too_large",
                     [](FtpScript& s) { s.otherFiles[kSignature] += std::string(MaxSignatureFileSize, '\n'); },
                     "the signature file is too large", "would refuse it: the signature file is too large"},
        ServerAnswer{"program_cut", [](FtpScript& s) { s.cutAfter = s.file.size() / 2; },
                     "it is not the size the server reported", "would refuse it: it is not the size the server reported"},
        ServerAnswer{"program_busy", [](FtpScript& s) { s.retrReplies[kRelease] = "450 File busy\r\n"; },
                     "nothing arrived", "would refuse it: nothing arrived"},
        ServerAnswer{"folder_refused", [](FtpScript& s) { s.replies["CWD"] = "550 No such directory\r\n"; },
                     "the signature file did not arrive", "the server has no folder /pub/Versions: 550 No such directory"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
