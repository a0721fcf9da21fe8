// A whole update run on the headless backend: the decision against the private MariaDB server,
// the download from the scripted FTP server, the progress bar and panels, inflating, installing
// and starting, and the way back to the previous program from every failure.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "platform/rtl/zlib_streams.h"
#include "tests/support/full_listener.h"
#include "tests/support/update_run.h"

namespace {

TEST_F(UpdateRun, InstallsTheNewVersionAndStartsIt) {
  Run();
  EXPECT_TRUE(Installed() == FixtureText("1.6"));
  EXPECT_FALSE(Exists("Quorvex.temp"));
  EXPECT_TRUE(Messages().empty());
  EXPECT_TRUE(panelsSeen) << "the panels show during the transfer";
  EXPECT_EQ(minSeen, 0);
  EXPECT_EQ(maxSeen, static_cast<double>(script.file.size())) << "the bar runs to the size the server reports";
  EXPECT_EQ(positionSeen, maxSeen) << "and ends full";
  EXPECT_EQ(server->Commands().at(4), "SIZE Quorvex_65542");
  ASSERT_EQ(portable_shell::StartedPrograms().size(), 1u);
  EXPECT_EQ(portable_shell::StartedPrograms()[0].FileName, installFolder + u"Quorvex.exe");
  EXPECT_EQ(portable_shell::StartedPrograms()[0].Parameters, u"-user demo");
  EXPECT_FALSE(headless_ui::RanIdle());
  EXPECT_EQ(headless_ui::CursorHistory().back(), crDefault);
}

// An FTP host that never answers the connect ends the run at the connect's limit, the previous
// program back and the reason in the log; the window is pumped throughout the wait.
TEST_F(UpdateRun, AnFtpHostThatNeverAnswersEndsAtTheConnectsLimitWithTheWindowPumped) {
  TFullListener silent;
  settings.Ftp.ConnectTimeoutMs = 1500;
  std::vector<std::chrono::steady_clock::time_point> pumps;
  onEveryPump = [&] { pumps.push_back(std::chrono::steady_clock::now()); };
  server = std::make_unique<ScriptedFtpServer>(script);
  WriteFtpParameterFile(folder.Name("quorvex.zkc"), silent.Port());
  const auto started = std::chrono::steady_clock::now();
  RunUpdater();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
  ExpectPreviousProgramBack();
  EXPECT_EQ(Messages(), std::vector<std::string>{kRestored});
  EXPECT_NE(ReadFile("QuorvexUpdater.log")
                .find("Cannot connect to 127.0.0.1:" + std::to_string(silent.Port()) + ": no answer within 1.5 s"),
            std::string::npos)
      << ReadFile("QuorvexUpdater.log");
  std::chrono::steady_clock::duration longest{};
  for (size_t i = 1; i < pumps.size(); ++i) longest = std::max(longest, pumps[i] - pumps[i - 1]);
  EXPECT_LT(longest, std::chrono::milliseconds(1000)) << "the window waited without a pump";
}

TEST_F(UpdateRun, InstallFolderWithoutItsSeparatorIsUpdatedAndStarted) {
  SetRegistryText(u"InstallPath", folder.Name("app"));
  Run();
  EXPECT_TRUE(Installed() == FixtureText("1.6"));
  EXPECT_FALSE(Exists("Quorvex.temp"));
  ASSERT_EQ(portable_shell::StartedPrograms().size(), 1u);
  EXPECT_EQ(portable_shell::StartedPrograms()[0].FileName, installFolder + u"Quorvex.exe");
}

TEST_F(UpdateRun, EmptyParametersStartTheProgramWithNone) {
  SetRegistryText(u"ExecuteParam", u"");
  Run();
  ASSERT_EQ(portable_shell::StartedPrograms().size(), 1u);
  EXPECT_TRUE(portable_shell::StartedPrograms()[0].Arguments.empty());
}

TEST_F(UpdateRun, RefusedSizeLeavesTheBarWithoutRangeAndTheUpdateCompletes) {
  script.sizeReply = "550 SIZE not allowed\r\n";
  Run();
  EXPECT_EQ(maxSeen, -1);
  EXPECT_EQ(minSeen, -1);
  EXPECT_TRUE(Installed() == FixtureText("1.6"));
  EXPECT_EQ(portable_shell::StartedPrograms().size(), 1u);
}

TEST_F(UpdateRun, AbortDuringTheTransferPutsThePreviousProgramBack) {
  RunActingDuringTheTransfer([this] { form->ButtonAbort->Click(); });
  EXPECT_TRUE(acted);
  ExpectPreviousProgramBack();
  EXPECT_TRUE(Messages().empty());
  const auto verbs = server->Verbs();
  EXPECT_NE(std::find(verbs.begin(), verbs.end(), "ABOR"), verbs.end());
}

// While the server is silent the window still pumps its messages: an Abort clicked then is heard
// at once, not at the end of the silence limit.
TEST_F(UpdateRun, AbortDuringASilentServerIsHeardAtOnce) {
  script.file += std::string(200000, '\0');  // past the stream's end, so that the cut comes inside the file
  script.cutAfter = 20000;
  script.stallAfterCut = true;
  settings.Ftp.DataReadTimeoutMs = 60000;
  int silentPumps = 0;
  onEveryPump = [&] {
    if (form->cxProgressBar->Position() < 20000 || ++silentPumps != 5) return;
    form->ButtonAbortClick(nullptr);
  };
  const auto start = std::chrono::steady_clock::now();
  Run();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)) << "the abort waited for the silence limit";
  EXPECT_GE(silentPumps, 5);
  ExpectPreviousProgramBack();
  EXPECT_NE(ReadFile("QuorvexUpdater.log").find("the run ends: aborted"), std::string::npos);
}

// The window also answers while a reply is awaited (here the size asked as the transfer begins):
// an Abort clicked then marks the client, which starts no transfer, and the run takes the way back.
TEST_F(UpdateRun, AbortWhileAReplyIsAwaitedIsHeardAndNoTransferBegins) {
  script.sizeReplyDelayMs = 400;
  int pumpsWhileWaiting = 0;
  onEveryPump = [&] {
    if (!server) return;
    const auto verbs = server->Verbs();
    if (std::find(verbs.begin(), verbs.end(), "SIZE") == verbs.end()) return;
    if (++pumpsWhileWaiting == 3) form->ButtonAbortClick(nullptr);
  };
  Run();
  EXPECT_GE(pumpsWhileWaiting, 3);
  ExpectPreviousProgramBack();
  const auto verbs = server->Verbs();
  EXPECT_EQ(std::find(verbs.begin(), verbs.end(), "RETR"), verbs.end()) << "no transfer after the abort";
  EXPECT_NE(ReadFile("QuorvexUpdater.log").find("the run ends: aborted"), std::string::npos);
}

TEST_F(UpdateRun, AbortWhileTheProgramCouldNotBeSetAsideLeavesItThere) {
  crash_layer::FailOperation(crash_layer::TOperation::Rename, installFolder + u"Quorvex.exe", EACCES);
  RunActingDuringTheTransfer([this] { form->ButtonAbort->Click(); });
  EXPECT_TRUE(Installed() == FixtureText("1.5")) << "the set-aside failed, so the program never left";
  EXPECT_FALSE(Exists("Quorvex.temp"));
  EXPECT_TRUE(portable_shell::StartedPrograms().empty());
  EXPECT_TRUE(Messages().empty());
}

TEST_F(UpdateRun, AbortUsesTheFolderTheDecisionReadAndASecondClickIsIgnored) {
  RunActingDuringTheTransfer([this] {
    SetRegistryText(u"InstallPath", u"");  // changed behind the updater's back
    form->ButtonAbort->Click();
    form->ButtonAbort->Click();
  });
  ExpectPreviousProgramBack();
  const auto verbs = server->Verbs();
  EXPECT_EQ(std::count(verbs.begin(), verbs.end(), "ABOR"), 1);
}

TEST_F(UpdateRun, AbortWhoseWayBackFailsSaysWhereTheProgramIs) {
  crash_layer::FailOperation(crash_layer::TOperation::Rename, installFolder + u"Quorvex.temp", EACCES);
  RunActingDuringTheTransfer([this] { form->ButtonAbort->Click(); });
  EXPECT_EQ(Messages(), (std::vector<std::string>{kNotRestored}));
  EXPECT_TRUE(ReadFile("app/Quorvex.temp") == FixtureText("1.5"));
  EXPECT_TRUE(portable_shell::StartedPrograms().empty());
  EXPECT_FALSE(headless_ui::RanIdle()) << "the run ends";
}

TEST_F(UpdateRun, WayBackThatFailsSaysSoAndTheNextRunRecovers) {
  crash_layer::FailOperation(crash_layer::TOperation::Rename, installFolder + u"Quorvex.temp", EACCES);
  script.file = Deflated("not a program");
  Run();
  EXPECT_EQ(Messages(), (std::vector<std::string>{kNotVersion16, kNotRestored}));
  EXPECT_FALSE(Exists("Quorvex.exe"));
  EXPECT_TRUE(ReadFile("app/Quorvex.temp") == FixtureText("1.5"));
  EXPECT_TRUE(portable_shell::StartedPrograms().empty());

  // The next run's recovery puts the program back before anything else.
  crash_layer::ClearFailures();
  Application->Initialize();
  headless_ui::Reset();
  TestDatabase::Publish({65541});
  RunUpdater();
  EXPECT_TRUE(Installed() == FixtureText("1.5"));
  EXPECT_FALSE(Exists("Quorvex.temp"));
}

// Downloads that must not be installed, and what the user is told.
struct BrokenDownload {
  const char* name;
  std::function<void(FtpScript&)> arrange;
  std::vector<std::string> messages;
};
// Keeps the test names ctest lists short: the case's name, not its bytes.
void PrintTo(const BrokenDownload& c, std::ostream* out) { *out << c.name; }

class BrokenDownloads : public UpdateRun, public ::testing::WithParamInterface<BrokenDownload> {};

TEST_P(BrokenDownloads, AreNotInstalledAndThePreviousProgramComesBack) {
  GetParam().arrange(script);
  Run();
  EXPECT_EQ(Messages(), GetParam().messages);
  ExpectPreviousProgramBack();
  EXPECT_TRUE(panelsHiddenAtMessage);
}

const std::string kDictionary = "dictionary";

INSTANTIATE_TEST_SUITE_P(
    UpdateRun, BrokenDownloads,
    ::testing::Values(
        BrokenDownload{"plain_program", [](FtpScript& s) { s.file = FixtureText("1.6"); }, {"data error.", kRestored}},
        BrokenDownload{"cut_off_by_426",
                       [](FtpScript& s) {
                         s.cutAfter = s.file.size() / 2;
                         s.finalReply = "426 Connection closed; transfer aborted\r\n";
                       },
                       {kRestored}},
        BrokenDownload{"empty", [](FtpScript& s) { s.replies["RETR"] = "550 No such file\r\n"; }, {kRestored}},
        BrokenDownload{"shorter_than_reported", [](FtpScript& s) { s.sizeReply = "213 99999999\r\n"; }, {kRestored}},
        BrokenDownload{"without_its_trailer", [](FtpScript& s) { s.file = s.file.substr(0, s.file.size() - 4); },
                       {kRestored}},
        BrokenDownload{"needs_a_preset_dictionary",
                       [](FtpScript& s) { s.file = Deflated("program", 9, &kDictionary); },
                       {"need dictionary.", kRestored}},
        BrokenDownload{"longer_than_reported", [](FtpScript& s) { s.sizeReply = "213 1000\r\n"; }, {kRestored}},
        BrokenDownload{"zlib_of_nothing", [](FtpScript& s) { s.file = Deflated(""); }, {kNotVersion16, kRestored}},
        BrokenDownload{"zlib_of_a_text_file",
                       [](FtpScript& s) { s.file = Deflated("Release notes\r\n\r\nNothing to see.\r\n"); },
                       {kNotVersion16, kRestored}},
        BrokenDownload{"another_version", [](FtpScript& s) { s.file = Deflated(FixtureText("2.3")); },
                       {kNotVersion16, kRestored}},
        BrokenDownload{"cut_short_program", [](FtpScript& s) {
                         const std::string program = FixtureText("1.6");
                         s.file = Deflated(program.substr(0, program.size() - 512));
                       },
                       {kNotVersion16, kRestored}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpdateRun, MissingFtpSettingIsShownAndThePreviousProgramRestored) {
  Run(/*withHost=*/false);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"Item not found.", kRestored}));
  ExpectPreviousProgramBack();
  EXPECT_TRUE(server->Commands().empty());
}

// The new program is written beside the old one, as Quorvex.new; any failure removes it.
struct FailingStep {
  const char* name;
  crash_layer::TOperation operation;
  const char* file;
  int error;
  std::string message;  // "%s" stands for the install folder
};
void PrintTo(const FailingStep& c, std::ostream* out) { *out << c.name; }

class FailingSteps : public UpdateRun, public ::testing::WithParamInterface<FailingStep> {};

TEST_P(FailingSteps, AreShownAndThePreviousProgramComesBack) {
  const FailingStep& c = GetParam();
  const uint64_t afterBytes = c.operation == crash_layer::TOperation::Write ? 5000 : 0;
  crash_layer::FailOperation(c.operation, installFolder + Utf8ToString(c.file), c.error, afterBytes);
  Run();
  std::string message = c.message;
  if (const size_t at = message.find("%s"); at != std::string::npos) message.replace(at, 2, StringToUtf8(installFolder));
  EXPECT_EQ(Messages(), (std::vector<std::string>{message, kRestored}));
  ExpectPreviousProgramBack();
  EXPECT_FALSE(Exists("Quorvex.new"));
}

INSTANTIATE_TEST_SUITE_P(
    UpdateRun, FailingSteps,
    ::testing::Values(
        // The side file is the log's; the user is told of the program's path.
        FailingStep{"create", crash_layer::TOperation::Create, "Quorvex.new", EACCES,
                    "Cannot create file \"%sQuorvex.exe\". Permission denied."},
        FailingStep{"write", crash_layer::TOperation::Write, "Quorvex.new", ENOSPC,
                    "Stream write error: No space left on device."},
        FailingStep{"flush", crash_layer::TOperation::Flush, "Quorvex.new", EIO,
                    "Stream write error: Input/output error."},
        FailingStep{"close", crash_layer::TOperation::Close, "Quorvex.new", EIO,
                    "Stream write error: Input/output error."},
        FailingStep{"replace", crash_layer::TOperation::Rename, "Quorvex.new", EBUSY,
                    "Cannot create file \"%sQuorvex.exe\". Device or resource busy."}),
    [](const auto& info) { return std::string(info.param.name); });

// Memory follows what arrived: a server that claims 1 GiB and then stalls after 7 KiB gets a
// first step of room, not what it claims.
TEST_F(UpdateRun, ASizeTheServerClaimsReservesOnlyAFirstStep) {
  script.file = std::string(3 << 20, 'q');
  script.sizeReply = "213 1073741824\r\n";
  script.cutAfter = 7 << 10;
  script.stallAfterCut = true;
  settings.Ftp.DataReadTimeoutMs = 300;
  Run();
  EXPECT_EQ(Messages(), (std::vector<std::string>{kRestored}));
  ExpectPreviousProgramBack();
  EXPECT_EQ(downloadSize, 7 << 10);
  // Committed in whole steps of the reserved address space.
  EXPECT_LE(downloadCapacity, static_cast<size_t>(kUnsignedFirstRoom) + TReservedMemory::kCommitStep);
}

// A server that keeps each silence within its limit but sends next to nothing ends at the rate
// floor, as a broken download.
TEST_F(UpdateRun, ATransferBelowTheRateFloorEndsAsABrokenDownload) {
  script.file += std::string(1 << 20, '\0');
  script.chunk = 64;
  script.chunkDelayMs = 20;  // about 3 KiB/s
  settings.Ftp.RateWindowMs = 400;
  settings.Ftp.MinBytesPerWindow = 64 << 10;
  const auto started = std::chrono::steady_clock::now();
  Run();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20)) << "it ended at the floor";
  EXPECT_EQ(Messages(), (std::vector<std::string>{kRestored}));
  ExpectPreviousProgramBack();
  EXPECT_GT(downloadSize, 0);
  EXPECT_LT(downloadSize, static_cast<int64_t>(script.file.size()));
}

TEST_F(UpdateRun, DownloadPastTheLimitIsRefusedWithoutGrowingPastIt) {
  settings.Release.MaxProgramSize = 100000;
  script.file = Deflated(FixtureText("1.6") + std::string(1 << 20, 'x'));  // a few KiB of zlib
  script.file += std::string(300000 - script.file.size(), '\0');
  script.sizeReply = "550 SIZE not allowed\r\n";  // so only the limit stops it
  Run();
  EXPECT_EQ(Messages(), (std::vector<std::string>{kRestored}));
  ExpectPreviousProgramBack();
  EXPECT_EQ(downloadSize, settings.Release.MaxProgramSize + 1) << "the transfer stopped one byte past the limit";
  EXPECT_LE(downloadCapacity, static_cast<size_t>(settings.Release.MaxProgramSize) + 1);
}

TEST_F(UpdateRun, ZlibBombIsRefusedOnceItsOutputPassesTheLimit) {
  settings.Release.MaxProgramSize = 1 << 20;
  script.file = Deflated(std::string(64 << 20, '\0'));  // 64 KiB that inflate to 64 MiB
  Run();
  EXPECT_EQ(Messages(), (std::vector<std::string>{kRestored}));
  ExpectPreviousProgramBack();
}

TEST_F(UpdateRun, SetAsideFileThatCannotBeDeletedStaysAndTheUpdateCompletes) {
  crash_layer::FailOperation(crash_layer::TOperation::Delete, installFolder + u"Quorvex.temp", EACCES);
  Run();
  EXPECT_TRUE(Installed() == FixtureText("1.6"));
  EXPECT_TRUE(ReadFile("app/Quorvex.temp") == FixtureText("1.5"));
  EXPECT_EQ(portable_shell::StartedPrograms().size(), 1u);
  EXPECT_TRUE(Messages().empty());
}

TEST_F(UpdateRun, ClosingTheWindowDuringTheTransferDoesNotStopTheUpdate) {
  script.file += std::string(200000, '\0');  // after the zlib stream's end, where inflating stops
  script.chunkDelayMs = 1;
  duringTransfer = [this] { form->Close(); };
  Run();
  EXPECT_TRUE(acted);
  EXPECT_TRUE(Installed() == FixtureText("1.6"));
  EXPECT_FALSE(Exists("Quorvex.temp"));
  EXPECT_EQ(portable_shell::StartedPrograms().size(), 1u);
}

// Whole updates in child processes whose file layer ends them at each operation on the
// install folder in turn, as a kill would, or as a power cut would (losing what was written
// since the last flush). Whatever the moment, a whole program is there, and the next run
// ends with the new program in place and started.
class CrashedUpdate : public UpdateRun {
 protected:
  struct TChildReport {
    int exitStatus = -1;
    int operations = 0, started = 0;
  };

  // Runs a whole update in a child; crashAt 0 lets it run to the end. The child starts its own
  // FTP server: forking while a thread of the parent holds a lock could leave the child stuck.
  TChildReport RunInChild(int crashAt, bool powerCut) {
    const std::string reportFile = folder.Path("child-report.txt").string();
    std::filesystem::remove(reportFile);
    const pid_t child = fork();
    if (child == 0) {
      alarm(60);  // a hung child ends on its own
      StartServer();
      crash_layer::PlanCrash(installFolder, crashAt, powerCut);
      RunUpdater();
      crash_layer::EndOfRun();
      std::ofstream(reportFile) << crash_layer::OperationsCounted() << ' ' << portable_shell::StartedPrograms().size();
      _exit(0);
    }
    TChildReport report;
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) report.exitStatus = WEXITSTATUS(status);
    std::ifstream(reportFile) >> report.operations >> report.started;
    return report;
  }

  // A whole program is in place or set aside, and no partial one is Quorvex.exe.
  void ExpectAWholeProgram() {
    if (Exists("Quorvex.exe")) {
      EXPECT_TRUE(Installed() == FixtureText("1.5") || Installed() == FixtureText("1.6")) << "a partial Quorvex.exe";
    } else {
      EXPECT_TRUE(ReadFile("app/Quorvex.temp") == FixtureText("1.5")) << "no whole program left";
    }
  }

  void ResetInstallFolder() {
    for (const char* name : {"Quorvex.exe", "Quorvex.temp", "Quorvex.new"}) std::filesystem::remove(folder.Path(std::string("app/") + name));
    std::filesystem::copy_file(kPeFixtures + "Quorvex-1.5.exe", folder.Path("app/Quorvex.exe"));
  }
};

TEST_F(CrashedUpdate, EveryCrashPointLeavesAWholeProgramAndTheNextRunCompletes) {
  const TChildReport whole = RunInChild(0, false);
  ASSERT_EQ(whole.exitStatus, 0);
  ASSERT_EQ(whole.started, 1);
  ASSERT_GE(whole.operations, 5) << "set aside, create, write, flush, replace, delete";
  for (const bool powerCut : {false, true}) {
    for (int k = 1; k <= whole.operations; ++k) {
      SCOPED_TRACE((powerCut ? "power cut at operation " : "kill at operation ") + std::to_string(k));
      ResetInstallFolder();
      EXPECT_EQ(RunInChild(k, powerCut).exitStatus, crash_layer::kCrashExitCode);
      ExpectAWholeProgram();

      const TChildReport next = RunInChild(0, false);
      EXPECT_EQ(next.exitStatus, 0);
      EXPECT_EQ(next.started, 1) << "the program is started";
      EXPECT_TRUE(Installed() == FixtureText("1.6")) << "the new program is in place";
      EXPECT_FALSE(Exists("Quorvex.temp"));
      EXPECT_FALSE(Exists("Quorvex.new"));
    }
  }
}

// The recovery at the next start is crashed too: after a power cut at each operation of an
// update, the next run is cut at each operation of its own in turn; whatever is left, a whole
// program is there, and the run after that updates normally.
TEST_F(CrashedUpdate, ARecoveryCutShortLeavesAWholeProgramAndTheRunAfterCompletes) {
  const TChildReport whole = RunInChild(0, false);
  ASSERT_EQ(whole.exitStatus, 0);
  for (int k = 1; k <= whole.operations; ++k) {
    for (int m = 1;; ++m) {
      SCOPED_TRACE("power cut at operation " + std::to_string(k) + ", then at operation " + std::to_string(m));
      ResetInstallFolder();
      ASSERT_EQ(RunInChild(k, true).exitStatus, crash_layer::kCrashExitCode);
      const TChildReport next = RunInChild(m, true);
      if (next.exitStatus == 0) break;  // the next run has fewer operations than m
      ASSERT_EQ(next.exitStatus, crash_layer::kCrashExitCode);
      ExpectAWholeProgram();
      const TChildReport after = RunInChild(0, false);
      EXPECT_EQ(after.exitStatus, 0);
      EXPECT_EQ(after.started, 1);
      EXPECT_TRUE(Installed() == FixtureText("1.6")) << "the new program is in place";
      EXPECT_FALSE(Exists("Quorvex.temp"));
      EXPECT_FALSE(Exists("Quorvex.new"));
    }
  }
}

TEST(MakeDZStream, StopsAtTheLimitWithoutGrowingPastIt) {
  TReleasePolicy policy = ReleasePolicyOfTheBuild();
  policy.MaxProgramSize = (1 << 20) + 5;
  for (const size_t size : {size_t{(1 << 20) + 5}, size_t{(1 << 20) + 6}}) {
    SCOPED_TRACE(size);
    TMemoryStream compressed;
    const std::string packed = Deflated(std::string(size, 'q'));
    compressed.WriteBuffer(packed.data(), packed.size());
    bool complete = false;
    if (size <= static_cast<size_t>(policy.MaxProgramSize)) {
      const auto result = TFormMain::MakeDZStream(compressed, complete, -1, policy);
      EXPECT_EQ(result->Size(), static_cast<int64_t>(size));
      EXPECT_LE(result->Capacity(), static_cast<size_t>(policy.MaxProgramSize) + 1);
    } else {
      EXPECT_THROW(TFormMain::MakeDZStream(compressed, complete, -1, policy), EProgramTooLarge);
    }
  }
}

TEST(MakeDZStream, InflatesWhatItIsGivenAndTellsWhetherTheStreamEnded) {
  const std::string program = FixtureText("1.6") + std::string(3 << 20, 'q');
  const std::string packed = Deflated(program);
  const struct {
    const char* name;
    std::string input;
    bool complete;
  } cases[] = {{"whole", packed, true}, {"cut off", packed.substr(0, packed.size() / 3), false}, {"empty", "", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TMemoryStream compressed;
    compressed.WriteBuffer(c.input.data(), c.input.size());  // left at its end, as a transfer leaves it
    bool complete = !c.complete;
    const auto result = TFormMain::MakeDZStream(compressed, complete);
    EXPECT_EQ(complete, c.complete);
    EXPECT_EQ(result->Position(), 0);
    const std::string inflated(result->Memory(), result->Memory() + result->Size());
    EXPECT_TRUE(program.compare(0, inflated.size(), inflated) == 0);
    if (c.complete) {
      EXPECT_EQ(inflated.size(), program.size());
    }
  }
}

// Given the inflated size, the fast inflater takes the common case; whatever the input, the
// outcome is the one zlib alone gives: the same bytes, the same end, the same error.
TEST(MakeDZStream, WithAnExpectedSizeEndsAsZlibAloneEnds) {
  const std::string program = FixtureText("1.6") + std::string(1 << 20, 'q');
  // What MakeDZStream gives: the bytes and whether the stream ended, or the error.
  const auto outcome = [](const std::string& input, int64_t expected) {
    TMemoryStream compressed;
    compressed.WriteBuffer(input.data(), input.size());
    bool complete = false;
    try {
      const auto result = TFormMain::MakeDZStream(compressed, complete, expected);
      EXPECT_EQ(result->Position(), 0);
      return std::string(complete ? "complete " : "incomplete ") + std::string(result->Memory(), result->Memory() + result->Size());
    } catch (const std::exception& e) {
      return std::string("error ") + e.what();
    }
  };
  // The same with zlib alone, stopping one byte past the expected size.
  const auto zlibAlone = [](const std::string& input, int64_t expected) {
    TMemoryStream compressed;
    compressed.WriteBuffer(input.data(), input.size());
    compressed.SetPosition(0);
    TZDecompressionStream inflater(compressed, 15);
    TMemoryStream result;
    try {
      result.CopyFrom(inflater, 1 << 20, static_cast<size_t>(expected) + 1);
    } catch (const std::exception& e) {
      return std::string("error ") + e.what();
    }
    return std::string(inflater.StreamEnded() ? "complete " : "incomplete ") +
           std::string(result.Memory(), result.Memory() + result.Size());
  };
  for (const auto& c : KnownSizeCases(program)) {
    SCOPED_TRACE(c.name);
    const auto expected = static_cast<int64_t>(c.size);
    const std::string fast = outcome(c.input, expected), reference = zlibAlone(c.input, expected);
    EXPECT_TRUE(fast == reference) << fast.substr(0, 60) << " / " << reference.substr(0, 60);
  }
  EXPECT_TRUE(outcome(Deflated(program), static_cast<int64_t>(program.size())) == "complete " + program);
}

}  // namespace
