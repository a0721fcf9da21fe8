// A whole update run on the headless backend: the decision against the private MariaDB server,
// the download from the scripted FTP server, the progress bar and panels, inflating, installing
// and starting, and the way back to the previous program from every failure.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/os/portable/portable_files.h"
#include "platform/os/portable/portable_shell.h"
#include "tests/support/pe_fixtures.h"
#include "tests/support/scripted_ftp_server.h"
#include "tests/support/test_database.h"
#include "tests/support/updater_fixture.h"
#include "tests/support/zlib_bytes.h"

namespace {

const std::string kRestored = "The update could not be completed. The previous version has been restored.";

class UpdateRun : public UpdaterFixture {
 protected:
  void SetUp() override {
    UpdaterFixture::SetUp();
    portable_files::ClearFailures();
    PrepareInstallFolder(u"-user demo");
    std::filesystem::copy_file(kPeFixtures + "Quorvex-1.5.exe", folder.Path("app/Quorvex.exe"));
    TestDatabase::Publish({65542});
    script.file = Deflated(FixtureText("1.6"));
    script.chunk = 4096;
  }
  void TearDown() override {
    portable_files::ClearFailures();
    UpdaterFixture::TearDown();
  }

  // Runs the updater from start to end.
  void Run(bool withHost = true) {
    server = std::make_unique<ScriptedFtpServer>(script);
    WriteFtpParameterFile(folder.Name("quorvex.zkc"), server->Port(), withHost);
    TFormMainDescription design = FormMainDescription();
    design.UniConnection = TestDatabase::Settings();
    form = Application->CreateForm<TFormMain>(design);
    headless_ui::OnPump([this] {
      if (form->PanelBottom->Visible() && form->PanelInfo->Visible()) panelsSeen = true;
      maxSeen = form->cxProgressBar->Properties().Max();
      minSeen = form->cxProgressBar->Properties().Min();
      positionSeen = form->cxProgressBar->Position();
      if (duringTransfer && positionSeen > 20000 && !acted) {
        acted = true;
        duringTransfer();
      }
    });
    headless_ui::OnMessageBox([this](const auto&) { panelsHiddenAtMessage = !form->PanelBottom->Visible(); });
    Application->Run();
  }

  std::string Installed() { return ReadFile("app/Quorvex.exe"); }
  std::string ReadFile(const std::string& name) {
    std::ifstream in(folder.Path(name), std::ios::binary);
    return in ? std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()) : "<absent>";
  }
  bool Exists(const std::string& name) { return std::filesystem::exists(folder.Path("app/" + name)); }

  // Every failure leaves the previous program in place and nothing started.
  void ExpectPreviousProgramBack() {
    EXPECT_TRUE(Installed() == FixtureText("1.5")) << "Quorvex.exe is the previous program, byte for byte";
    EXPECT_FALSE(Exists("Quorvex.temp"));
    EXPECT_TRUE(portable_shell::StartedPrograms().empty());
    EXPECT_FALSE(headless_ui::RanIdle()) << "the run ends";
  }

  FtpScript script;
  std::unique_ptr<ScriptedFtpServer> server;
  TFormMain* form = nullptr;
  std::function<void()> duringTransfer;
  bool acted = false;
  bool panelsSeen = false;
  bool panelsHiddenAtMessage = false;
  double maxSeen = 0, minSeen = 0, positionSeen = 0;
};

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
  script.file += std::string(2000000, '\0');  // trailing bytes keep the transfer going
  script.chunkDelayMs = 1;
  duringTransfer = [this] { form->ButtonAbort->Click(); };
  Run();
  EXPECT_TRUE(acted);
  ExpectPreviousProgramBack();
  EXPECT_TRUE(Messages().empty());
  const auto verbs = server->Verbs();
  EXPECT_NE(std::find(verbs.begin(), verbs.end(), "ABOR"), verbs.end());
}

TEST_F(UpdateRun, AbortWhileAProgramIsInPlaceLeavesItThere) {
  std::filesystem::copy_file(kPeFixtures + "Quorvex-2.3.exe", folder.Path("app/Quorvex.temp"));  // stale
  script.file += std::string(2000000, '\0');
  script.chunkDelayMs = 1;
  duringTransfer = [this] { form->ButtonAbort->Click(); };
  Run();
  EXPECT_TRUE(Installed() == FixtureText("1.5")) << "the set-aside failed, so the program never left";
  EXPECT_TRUE(ReadFile("app/Quorvex.temp") == FixtureText("2.3"));
  EXPECT_TRUE(portable_shell::StartedPrograms().empty());
}

TEST_F(UpdateRun, AbortWhileInstallPathIsEmptyMovesNothingAndTheNextRunRecovers) {
  script.file += std::string(2000000, '\0');
  script.chunkDelayMs = 1;
  duringTransfer = [this] {
    SetRegistryText(u"InstallPath", u"");
    form->ButtonAbort->Click();
  };
  Run();
  EXPECT_FALSE(Exists("Quorvex.exe"));
  EXPECT_TRUE(Exists("Quorvex.temp"));
  EXPECT_TRUE(portable_shell::StartedPrograms().empty());

  // The next run's decision puts the program back before anything else.
  Application->Initialize();
  headless_ui::Reset();
  SetRegistryText(u"InstallPath", installFolder);
  TestDatabase::Publish({65541});
  TFormMainDescription design = FormMainDescription();
  design.UniConnection = TestDatabase::Settings();
  Application->CreateForm<TFormMain>(design);
  Application->Run();
  EXPECT_TRUE(Installed() == FixtureText("1.5"));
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
                       {"need dictionary.", kRestored}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpdateRun, MissingFtpSettingIsShownAndThePreviousProgramRestored) {
  Run(/*withHost=*/false);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"Item not found.", kRestored}));
  ExpectPreviousProgramBack();
  EXPECT_TRUE(server->Commands().empty());
}

TEST_F(UpdateRun, MainProgramThatCannotBeCreatedIsShownAndThePreviousOneRestored) {
  portable_files::FailOperation(portable_files::TOperation::Create, installFolder + u"Quorvex.exe", EACCES);
  Run();
  ASSERT_EQ(Messages().size(), 2u);
  EXPECT_EQ(Messages()[0], "Cannot create file \"" + StringToUtf8(installFolder) + "Quorvex.exe\". Permission denied.");
  EXPECT_EQ(Messages()[1], kRestored);
  ExpectPreviousProgramBack();
}

TEST_F(UpdateRun, WriteFailingPartWayRemovesThePartialProgram) {
  portable_files::FailOperation(portable_files::TOperation::Write, installFolder + u"Quorvex.exe", ENOSPC, 5000);
  Run();
  EXPECT_EQ(Messages(), (std::vector<std::string>{"Stream write error: No space left on device.", kRestored}));
  ExpectPreviousProgramBack();
}

TEST_F(UpdateRun, SetAsideFileThatCannotBeDeletedStaysAndTheUpdateCompletes) {
  portable_files::FailOperation(portable_files::TOperation::Delete, installFolder + u"Quorvex.temp", EACCES);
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

}  // namespace
