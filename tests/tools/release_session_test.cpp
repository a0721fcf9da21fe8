// One answer of the server means one thing to the updater and to the release tool: the same
// scripted server, once through the updater's download and check, once through the tool's verify.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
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

// The release file name kRelease and the signature name kSignature spell this same number, so the
// three must change together; it is also the version every signature in SetUp is made for.
constexpr uint32_t kVersion = 65542;
const char kRelease[] = "Quorvex_65542";
const char kSignature[] = "Quorvex_65542.sig";

// The updater's parameter store, leading to server.
void UseServer(const ScriptedFtpServer& server) {
  // Replaces the global parameter store on every call, so each server gets a store holding only
  // its own port; TearDown resets the global to null after each case.
  ZKCryptorEngine = std::make_unique<TZKCryptorEngine>(u"test key");
  TFtpSettings ftp;
  ftp.Port = server.Port();
  PutFtpSettings(*ZKCryptorEngine, ftp);
}

// One row of the table: how the server's script is changed, and the text each side must then give
// for that change.
struct ServerAnswer {
  const char* name;
  std::function<void(FtpScript&)> answer;
  std::string updater;  // how the updater's check begins its reason; empty: it installs
  std::string tool;     // what verify's verdict, or its failure, holds
};
// Lets gtest print a row by its name in failure messages and test names, instead of dumping the
// struct.
void PrintTo(const ServerAnswer& c, std::ostream* out) { *out << c.name; }

class ReleaseSession : public ::testing::TestWithParam<ServerAnswer> {
 protected:
  void SetUp() override {
    // The signature binds both the deflated file the server serves and the program it inflates to,
    // so either side can check each one.
    const std::string program = FixtureText("1.6");
    script.file = Deflated(program);
    const auto bytes = [](const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); };
    script.otherFiles[kSignature] = SignRelease(kVersion, DigestOf(bytes(script.file), script.file.size()),
                                                DigestOf(bytes(program), program.size()), key.Secret);
    // Trusts only the public half of the key pair made for this fixture, the one the signature
    // above was made with.
    settings.Release.Trust = TReleaseTrust{true, {key.Public}};
    // Caps each data read at 2000 ms, so rows where the server stops sending end in bounded time.
    settings.Ftp.DataReadTimeoutMs = 2000;
    // Runs last, after the signature was made over the untouched file, so whatever the row cuts or
    // adds is not covered by it.
    GetParam().answer(script);
  }
  void TearDown() override { ZKCryptorEngine.reset(); }

  // The updater's way: its download, with the size asked as its work begin asks it, then its check.
  std::string UpdaterReason() {
    ScriptedFtpServer server(script);
    UseServer(server);
    // Stays null until the session announces its transfer; until then the work callback below
    // reports nothing.
    TTransferBudget* shown = nullptr;
    TReleaseSessionPlan plan;
    plan.FileName = Utf8ToString(kRelease);
    plan.TransferBegins = [&shown](const String&, TTransferBudget& budget) { shown = &budget; };
    TReleaseSession session(std::move(plan), settings.Release);
    const auto download = TFormMain::DownloadFromFtp(
        u"Versions", Utf8ToString(kRelease),
        [&](TObject* sender, TWorkMode, int64_t) {
          // Asks the server for the release's size, as the window's work begin does, and hands it
          // to the session's budget, so a short transfer can be compared against the reported
          // size.
          if (shown) shown->Report(static_cast<TIdFTP*>(sender)->Size(Utf8ToString(kRelease)));
        },
        nullptr, nullptr, &session, settings);
    // The session checks what the download brought, inflating it through the same stream maker the
    // window uses and under the same release settings.
    const TAcceptance acceptance =
        session.Accept(kVersion, [&](TMemoryStream& stream, bool& complete, int64_t size) {
          return TFormMain::MakeDZStream(stream, complete, size, settings.Release);
        }, download.get());
    // An empty string stands for "installs"; otherwise the refusal's reason is returned for the
    // prefix check in the test.
    return acceptance.Program ? std::string() : acceptance.Refusal.Reason;
  }

  // The tool's way: verify's own call.
  std::string ToolVerdict() {
    // A new server is built from the same script, so the tool sees exactly the answers the updater
    // saw.
    ScriptedFtpServer server(script);
    try {
      // The folder /pub/Versions is the one the folder_refused row makes CWD fail on; the tool's
      // failure message names it.
      const auto store = OpenFtpStore(TFtpAddress{"quorvex", "127.0.0.1", server.Port(), "/pub/Versions"}, "s3cret", std::nullopt);
      return CheckPublishedRelease(*store, kVersion, settings.Release).Text;
    } catch (const EToolFailure& e) {
      // A tool failure is returned as text rather than rethrown, so a row like folder_refused can
      // compare it the same way as a verdict.
      return e.what();
    }
  }

  FtpScript script;
  TKeyPair key = NewKeyPair();
  TUpdaterSettings settings;
};

// The two sides are compared differently: the updater's reason must begin with the row's text,
// while the tool's text need only contain it. For example, for signature_missing the tool's
// verdict contains "would refuse it: the server has no signature file".
TEST_P(ReleaseSession, MeansTheSameToTheUpdaterAndTheTool) {
  const ServerAnswer& c = GetParam();
  const std::string updater = UpdaterReason();
  if (c.updater.empty()) {
    EXPECT_EQ(updater, "") << "the updater installs it";
  } else {
    // rfind from position 0 only finds a match at the very start, so a result of 0 means "begins
    // with".
    EXPECT_EQ(updater.rfind(c.updater, 0), 0u) << updater;
  }
  // Runs after the updater's side, but on its own server built from the same unchanged script.
  const std::string tool = ToolVerdict();
  EXPECT_NE(tool.find(c.tool), std::string::npos) << tool;
}

// Each row changes one answer. signature_too_large appends MaxSignatureFileSize line breaks, so
// the file exceeds the limit by at least that much. program_cut stops the data after half of the
// deflated file, below the reported size. folder_refused makes the updater unable to open a
// session, while the tool reports the folder and the server's reply.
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
                     "no session could be opened on the FTP server", "the server has no folder /pub/Versions: 550 No such directory"}),
    [](const auto& info) { return std::string(info.param.name); });

// A delta from 1.5 beside the release: the same server answers through the updater's session
// (DownloadFromFtp, its work begin reporting the size as the window's does) and through verify
// over its store, with one reason for each row.
constexpr uint32_t kFrom = 65541;
// The delta's name carries both versions, kVersion and kFrom, and its signature file is this name
// with ".sig" appended.
const char kDelta[] = "Quorvex_65542.from_65541";

// The answer also receives the settings, so a row can change a limit instead of the server.
struct DeltaAnswer {
  const char* name;
  std::function<void(FtpScript&, TUpdaterSettings&)> answer;
  std::string why;  // how the reason the delta is passed over begins; empty: it gives the program
};
void PrintTo(const DeltaAnswer& c, std::ostream* out) { *out << c.name; }

class DeltaSession : public ::testing::TestWithParam<DeltaAnswer> {
 protected:
  void SetUp() override {
    const auto bytes = [](const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); };
    // The stored delta was made from exactly these two texts, 20000 'q' bytes of padding included.
    // Changing either text leaves the delta unable to give newProgram.
    oldProgram = FixtureText("1.5") + std::string(20000, 'q');
    newProgram = FixtureText("1.6") + std::string(20000, 'q');
    script.file = Deflated(newProgram);
    // The base is published deflated under its own release name, as a full release of version
    // kFrom.
    script.otherFiles["Quorvex_65541"] = Deflated(oldProgram);
    script.otherFiles[kSignature] = SignRelease(kVersion, DigestOf(bytes(script.file), script.file.size()),
                                                DigestOf(bytes(newProgram), newProgram.size()), key.Secret);
    // Made once by the tools for Linux from these two programs: the Windows build makes none.
    std::ifstream in(std::string(QUORVEX_FIXTURES_DIR) + "/delta/" + kDelta, std::ios::binary);
    const std::string deltaText((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A missing fixture file reads as empty. This stops SetUp with a fatal failure, so gtest does
    // not run the test body on a zero-byte delta.
    ASSERT_FALSE(deltaText.empty());
    const std::vector<uint8_t> delta(deltaText.begin(), deltaText.end());
    script.otherFiles[kDelta] = deltaText;
    // The delta's signature binds the new version, the base version, the delta's digest and the
    // digest of the program it must produce.
    script.otherFiles[std::string(kDelta) + ".sig"] = SignDelta(
        kVersion, kFrom, DigestOf(delta.data(), delta.size()), DigestOf(bytes(newProgram), newProgram.size()), key.Secret);
    // The base is published and signed too: the tool applies the delta only to a base that verifies.
    script.otherFiles["Quorvex_65541.sig"] =
        SignRelease(static_cast<int32_t>(kFrom), DigestOf(bytes(script.otherFiles["Quorvex_65541"]), script.otherFiles["Quorvex_65541"].size()),
                    DigestOf(bytes(oldProgram), oldProgram.size()), key.Secret);
    settings.Release.Trust = TReleaseTrust{true, {key.Public}};
    settings.Ftp.DataReadTimeoutMs = 2000;
    // Runs after every file is signed, so the row's damage is not covered by any signature.
    GetParam().answer(script, settings);
  }
  void TearDown() override { ZKCryptorEngine.reset(); }

  // The updater's session, up to the delta's end: why the delta was passed over, or "".
  std::string UpdaterWhy() {
    ScriptedFtpServer server(script);
    UseServer(server);
    TReleaseSessionPlan plan;
    plan.FileName = Utf8ToString(kRelease);
    // Asks only for the delta from kFrom, and ReadBase gives the installed base as oldProgram's
    // bytes.
    plan.DeltaFrom = kFrom;
    plan.DeltaOnly = true;
    plan.ReadBase = [this] { return std::optional(std::vector<uint8_t>(oldProgram.begin(), oldProgram.end())); };
    TShownTransfer shown;
    // The session transfers several files, so the transfer's name is kept with its budget. The
    // work callback then asks the server the size of whichever file is being transferred.
    plan.TransferBegins = [&](const String& name, TTransferBudget& budget) { shown = {name, &budget}; };
    TReleaseSession session(std::move(plan), settings.Release);
    TFormMain::DownloadFromFtp(
        u"Versions", Utf8ToString(kRelease),
        [&](TObject* sender, TWorkMode, int64_t) { shown.Budget->Report(static_cast<TIdFTP*>(sender)->Size(shown.FileName)); },
        nullptr, nullptr, &session, settings);
    // Confirms the delta was actually attempted, so an empty result cannot come from the session
    // never trying it.
    EXPECT_TRUE(session.Outcome().Delta.Asked);
    // Empty when the delta gave the program; otherwise the session's reason for passing the delta
    // over.
    return session.Outcome().Delta.Accepted.Program ? std::string() : session.Outcome().Delta.WhyNot;
  }

  std::string ToolVerdict() {
    ScriptedFtpServer server(script);
    try {
      const auto store = OpenFtpStore(TFtpAddress{"quorvex", "127.0.0.1", server.Port(), "/pub/Versions"}, "s3cret", std::nullopt);
      // Asks the tool to check the delta from kFrom to kVersion with the same release settings the
      // updater used.
      return CheckPublishedDelta(*store, kVersion, kFrom, settings.Release).Text;
    } catch (const EToolFailure& e) {
      return e.what();
    }
  }

  FtpScript script;
  TKeyPair key = NewKeyPair();
  TUpdaterSettings settings;
  std::string oldProgram, newProgram;
};

TEST_P(DeltaSession, MeansTheSameToTheUpdaterAndTheTool) {
  const DeltaAnswer& c = GetParam();
  const std::string updater = UpdaterWhy();
  const std::string tool = ToolVerdict();
  if (c.why.empty()) {
    EXPECT_EQ(updater, "");
    // For the whole row the tool must say it would install from the delta, while the updater's
    // reason stays empty.
    EXPECT_NE(tool.find("would install from it"), std::string::npos) << tool;
  } else {
    EXPECT_EQ(updater.rfind(c.why, 0), 0u) << updater;
    // The tool wraps the same reason. For example, for busy it must contain "refused, updaters
    // take the full file: its transfer: the server answered 450".
    EXPECT_NE(tool.find("refused, updaters take the full file: " + c.why), std::string::npos) << tool;
  }
}

// The rows cover these cases: missing removes the delta, so its transfer gets a 550;
// signature_missing removes only the delta's signature; cut serves only part of the delta;
// larger_than_signed appends "tail", so the transfer no longer matches what was signed.
INSTANTIATE_TEST_SUITE_P(
    Answers, DeltaSession,
    ::testing::Values(
        DeltaAnswer{"whole", [](FtpScript&, TUpdaterSettings&) {}, ""},
        DeltaAnswer{"missing", [](FtpScript& s, TUpdaterSettings&) { s.otherFiles.erase(kDelta); },
                    "its transfer: 550"},
        DeltaAnswer{"signature_missing",
                    [](FtpScript& s, TUpdaterSettings&) { s.otherFiles.erase(std::string(kDelta) + ".sig"); },
                    "its signature file: "},
        DeltaAnswer{"busy", [](FtpScript& s, TUpdaterSettings&) { s.retrReplies[kDelta] = "450 File busy\r\n"; },
                    "its transfer: the server answered 450"},
        DeltaAnswer{"cut", [](FtpScript& s, TUpdaterSettings&) { s.partialFiles[kDelta] = {40, false}; },
                    "the delta has "},
        DeltaAnswer{"larger_than_signed", [](FtpScript& s, TUpdaterSettings&) { s.otherFiles[kDelta] += "tail"; },
                    "its transfer: "},
        DeltaAnswer{"program_larger_than_the_largest",
                    [](FtpScript&, TUpdaterSettings& settings) {
                      // The limit is set to the 1.6 text alone, 20000 bytes shorter than
                      // newProgram. The program the delta makes is therefore over the limit, while
                      // the delta itself still transfers whole.
                      settings.Release.MaxProgramSize = static_cast<int64_t>(FixtureText("1.6").size());
                    },
                    "the program it makes, "}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
