// The update decision on the headless backend, against the private MariaDB server: which of
// the four outcomes a run ends in, and what it leaves behind.
#include <gtest/gtest.h>
#include <mysql.h>

#include <cstdlib>

#include <chrono>
#include <filesystem>

#include "tests/support/crash_file_layer.h"
#include "platform/os/portable/portable_shell.h"
#include "tests/support/pe_fixtures.h"
#include "tests/support/scripted_mysql_server.h"
#include "tests/support/test_database.h"
#include "tests/support/updater_fixture.h"
#include "release/ProgramVersion.h"
#include "updater/UnitTranslate.h"

namespace {

// Each test starts from an install folder with the program's parameters written and an empty
// versions table; the tests differ in what they install, publish and plant before calling Decide.
class Decision : public UpdaterFixture {
 protected:
  void SetUp() override {
    UpdaterFixture::SetUp();
    // The parameters hold a quoted word with a space in it, which a start must pass on as a single
    // argument.
    PrepareInstallFolder(u"-user demo \"two words\"");
    // An empty table, so a test that publishes nothing finds no version.
    TestDatabase::Publish({});
  }

  // Overwrites, so a loop over cases can install again over the file an earlier case left.
  void Install(const std::string& version, const std::string& as = "Quorvex.exe") {
    std::filesystem::copy_file(kPeFixtures + "Quorvex-" + version + ".exe", folder.Path("app/" + as),
                               std::filesystem::copy_options::overwrite_existing);
  }
  bool Exists(const std::string& name) { return std::filesystem::exists(folder.Path("app/" + name)); }
  // The fixture's bytes, for comparing a file's content after a run.
  Bytes Fixture(const std::string& version) {
    const std::string text = FixtureText(version);
    return Bytes(text.begin(), text.end());
  }

  // Builds the window with its start timer held and runs the decision once, as its tick would.
  TFormMain* Decide(TUniConnectionSettings db = TestDatabase::Settings()) {
    TFormMainDescription design = FormMainDescription();
    // Held so that the decision runs exactly once, from the explicit call below, and never again
    // from a tick.
    design.TimerStart.Enabled = false;
    design.UniConnection = std::move(db);
    TFormMain* form = Application->CreateForm<TFormMain>(design, settings);
    form->TimerStartTimer(form->TimerStart);
    return form;
  }

  static bool QuitRequested() {
    // Pending messages are handled first, so a quit that was posted during the decision is seen.
    Application->ProcessMessages();
    return Application->Terminated();
  }

  static std::vector<int> Cursors() { return headless_ui::CursorHistory(); }
};

TEST_F(Decision, MainProgramWindowOpenAsksToCloseItAndTouchesNothingElse) {
  Install("1.5");
  TestDatabase::Publish({65542});
  const TWindowHandle window = portable_shell::AddWindow(u"TFormEnter");
  bool closedBeforeDismissed = true;
  // Records, at the moment the message is shown, whether any window had been closed yet.
  headless_ui::OnMessageBox([&](const auto&) { closedBeforeDismissed = !portable_shell::ClosedWindows().empty(); });
  TFormMain* form = Decide();
  EXPECT_EQ(Messages(), std::vector<std::string>{"Close all open {Quorvex} programs to update!"});
  EXPECT_FALSE(closedBeforeDismissed) << "WM_CLOSE goes only after the message is dismissed";
  EXPECT_EQ(portable_shell::ClosedWindows(), std::vector<TWindowHandle>{window});
  EXPECT_TRUE(QuitRequested());
  // The open window ends the run before any database work and before the install folder is read.
  EXPECT_FALSE(form->UniConnection->Connected()) << "the database is not asked";
  EXPECT_TRUE(InstallFolder.empty()) << "the install folder is not read";
  EXPECT_TRUE(Exists("Quorvex.exe"));
  EXPECT_FALSE(Exists("Quorvex.temp"));
  EXPECT_TRUE(portable_shell::StartedPrograms().empty());
  // The hourglass is set for the decision and the default cursor restored after it.
  EXPECT_EQ(Cursors(), (std::vector<int>{crHourGlass, crDefault}));
}

// A database that answers without end, or never, ends the run as a failed one does, within the
// step's deadline; the log names the bound and the server.
TEST_F(Decision, ADatabaseThatAnswersWithoutEndEndsSilentlyWithinItsBounds) {
  const struct {
    const char* name;
    MySqlScript::TAnswer answer;
    const char* words;
  } cases[] = {
      {"rows without end", MySqlScript::maRowsWithoutEnd, "The answer holds more than 1 row(s)"},
      {"never answered", MySqlScript::maNeverAnswered, "did not finish answering within 1000 ms"},
  };
  // Each case builds its own window, so the UI and the application are reset first and the forms
  // destroyed at the end.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    headless_ui::Reset();
    Application->Initialize();
    Install("1.5");
    MySqlScript script;
    script.answer = c.answer;
    ScriptedMySqlServer server(script);
    TUniConnectionSettings db = TestDatabase::Settings();
    db.Port = server.Port();
    // A 1000 ms deadline is what the expected words name; the 4 s limit below leaves room for the
    // grace a cut step takes.
    db.Bounds.DeadlineMs = 1000;
    const auto start = std::chrono::steady_clock::now();
    Decide(db);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
    // No message is shown: the failure goes only to the log, which must name the server with its
    // port and the bound.
    EXPECT_TRUE(Messages().empty());
    EXPECT_TRUE(QuitRequested());
    EXPECT_TRUE(portable_shell::StartedPrograms().empty());
    const Bytes logBytes = folder.Read("QuorvexUpdater.log");
    const std::string log(logBytes.begin(), logBytes.end());
    EXPECT_NE(log.find("the database on 127.0.0.1:" + std::to_string(server.Port()) + " gave no version: "),
              std::string::npos) << log;
    EXPECT_NE(log.find(c.words), std::string::npos) << log;
    Application->DestroyForms();
  }
}

TEST_F(Decision, NothingPublishedEndsSilently) {
  const struct {
    const char* name;
    std::function<void()> arrange;
    std::string password;
    uint16_t port;  // 0: the test server's
    bool installed = true;
  } cases[] = {
      {"empty table", [] { TestDatabase::Publish({}); }, "quorvex", 0},
      {"non-numeric maximum", [] { TestDatabase::PublishText("1.6-beta"); }, "quorvex", 0},
      {"wrong password", [] { TestDatabase::Publish({65542}); }, "wrong", 0},
      {"unreachable server", [] { TestDatabase::Publish({65542}); }, "quorvex", 1},
      {"missing table", [] { TestDatabase::Execute("DROP TABLE IF EXISTS versions"); }, "quorvex", 0},
      // No installation yet, and no version to install: nothing is made, nothing said.
      {"no installation, wrong password", [] { TestDatabase::Publish({65542}); }, "wrong", 0, false},
      {"no installation, unreachable server", [] { TestDatabase::Publish({65542}); }, "quorvex", 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    headless_ui::Reset();
    Application->Initialize();
    // Removed in each case, so whether the program is there depends only on the case's installed
    // flag.
    std::filesystem::remove(folder.Path("app/Quorvex.exe"));
    if (c.installed) Install("1.5");
    c.arrange();
    TUniConnectionSettings db = TestDatabase::Settings(c.password);
    // Port 0 keeps the test server's port; port 1 on the loopback address is the unreachable
    // server.
    if (c.port) db.Port = c.port;
    Decide(db);
    EXPECT_TRUE(Messages().empty());
    EXPECT_TRUE(QuitRequested());
    // No published version is taken in any case, whatever the table held.
    EXPECT_EQ(PublishedVersion, 0u);
    EXPECT_TRUE(portable_shell::StartedPrograms().empty());
    EXPECT_EQ(Exists("Quorvex.exe"), c.installed);
    EXPECT_FALSE(Exists("Quorvex.temp"));
    EXPECT_EQ(Cursors(), (std::vector<int>{crHourGlass, crDefault}));
    Application->DestroyForms();
  }
  // Leaves an empty table for the tests that follow, since the cases filled or dropped it.
  TestDatabase::Publish({});
}

TEST_F(Decision, UpToDateSaysSoAndStartsTheMainProgramWithItsParameters) {
  // With 1.5 installed, which reads as 65541, a published maximum equal to or below that is up to
  // date.
  for (int64_t published : {65541, 65540, 1}) {
    SCOPED_TRACE(published);
    headless_ui::Reset();
    Application->Initialize();
    // Cleared so that each case counts only its own start.
    portable_shell::ForgetStartedPrograms();
    Install("1.5");
    // The maximum is what counts: with {1, 65540} the maximum 65540 is still not newer than 65541.
    TestDatabase::Publish({1, published});
    Decide();
    EXPECT_EQ(Messages(), std::vector<std::string>{"You have the latest version of the program installed!"});
    EXPECT_TRUE(QuitRequested());
    ASSERT_EQ(portable_shell::StartedPrograms().size(), 1u);
    const auto& started = portable_shell::StartedPrograms()[0];
    EXPECT_EQ(started.FileName, installFolder + u"Quorvex.exe");
    EXPECT_EQ(started.Parameters, u"-user demo \"two words\"");
    // The quoted words arrive as one argument with the quotes removed.
    EXPECT_EQ(started.Arguments, (std::vector<String>{u"-user", u"demo", u"two words"}));
    EXPECT_EQ(InstalledVersion, 65541u);
    EXPECT_TRUE(Exists("Quorvex.exe"));
    Application->DestroyForms();
  }
}

// The program and its parameters come from values any program of the user can write: an
// elevated updater has the user's shell start it, unless the build says otherwise, and starts
// nothing in its place when the shell cannot be reached.
struct StartWay {
  // The case's name; the token's elevation, the build's choice to start elevated, and whether the
  // shell can be reached; then whether a start happens, whether it goes through the shell, and
  // words the log must hold.
  const char* name;
  bool elevated, startElevated, shellAvailable;
  bool started, throughShell;
  const char* logged;
};
void PrintTo(const StartWay& c, std::ostream* out) { *out << c.name; }

class StartWays : public Decision, public ::testing::WithParamInterface<StartWay> {
 protected:
  // Elevation and shell availability are process-wide, so they are put back before the next test.
  void TearDown() override {
    portable_shell::SetElevated(false);
    portable_shell::SetDesktopShellAvailable(true);
    Decision::TearDown();
  }
};

TEST_P(StartWays, FollowTheTokenAndTheBuild) {
  const StartWay& c = GetParam();
  portable_shell::SetElevated(c.elevated);
  portable_shell::SetDesktopShellAvailable(c.shellAvailable);
  settings.StartElevated = c.startElevated;
  Install("1.5");
  TestDatabase::Publish({65541});
  Decide();
  EXPECT_EQ(Messages(), std::vector<std::string>{"You have the latest version of the program installed!"});
  EXPECT_TRUE(QuitRequested()) << "the run ends as it would after the start";
  // An elevated run that cannot reach the shell starts nothing in its place.
  ASSERT_EQ(portable_shell::StartedPrograms().size(), c.started ? 1u : 0u);
  if (c.started) {
    EXPECT_EQ(portable_shell::StartedPrograms()[0].ThroughDesktopShell, c.throughShell);
    EXPECT_EQ(portable_shell::StartedPrograms()[0].Arguments, (std::vector<String>{u"-user", u"demo", u"two words"}));
  }
  const Bytes logBytes = folder.Read("QuorvexUpdater.log");
  const std::string log(logBytes.begin(), logBytes.end());
  EXPECT_NE(log.find(c.logged), std::string::npos) << log;
}

// The last two cases share their settings and check two parts of the log: that the start failed,
// and why.
INSTANTIATE_TEST_SUITE_P(
    Decision, StartWays,
    ::testing::Values(
        StartWay{"elevated", true, false, true, true, true, "through the signed-in user's shell"},
        StartWay{"elevated_by_the_build", true, true, true, true, false, "directly, elevated, as the build is set to"},
        StartWay{"not_elevated", false, false, true, true, false, "directly, not elevated"},
        StartWay{"elevated_without_a_shell", true, false, false, false, false,
                 "could not start \""},
        StartWay{"shell_unreachable_names_why", true, false, false, false, false,
                 "the shell could not be reached: FindWindowSW(SWC_DESKTOP)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Decision, UpToDateWithoutParametersStartsWithNone) {
  Install("1.6");
  TestDatabase::Publish({65542});
  // An empty parameter value gives an empty parameter text and no arguments.
  SetRegistryText(u"ExecuteParam", u"");
  Decide();
  ASSERT_EQ(portable_shell::StartedPrograms().size(), 1u);
  EXPECT_EQ(portable_shell::StartedPrograms()[0].Parameters, u"");
  EXPECT_TRUE(portable_shell::StartedPrograms()[0].Arguments.empty());
}

TEST_F(Decision, NewerVersionSetsTheProgramAsideAndArmsTheDownload) {
  Install("1.5");
  // Published out of order: the maximum, 65542, is the version taken.
  TestDatabase::Publish({65540, 65542, 65541});
  TFormMain* form = Decide();
  EXPECT_TRUE(Messages().empty());
  EXPECT_FALSE(Exists("Quorvex.exe"));
  // The installed program is renamed aside, byte for byte, before any download.
  EXPECT_EQ(folder.Read("app/Quorvex.temp"), Fixture("1.5"));
  // The application name carries the published version.
  EXPECT_EQ(form->AppName(), u"Quorvex_65542");
  EXPECT_TRUE(form->Wait());
  // The wait indicator sits at these bounds and is animated while the run waits.
  EXPECT_EQ(form->WaitIndicator()->BoundsRect(), (TRect{368, 52, 64, 64}));
  EXPECT_TRUE(form->WaitIndicator()->Animate());
  // The download timer is armed and the start timer off; the run goes on waiting, so no quit is
  // asked.
  EXPECT_TRUE(form->Timer->Enabled());
  EXPECT_FALSE(form->TimerStart->Enabled());
  EXPECT_FALSE(QuitRequested());
  EXPECT_TRUE(portable_shell::StartedPrograms().empty());
  EXPECT_EQ(Cursors(), (std::vector<int>{crHourGlass, crDefault})) << "the default cursor is back before Wait";
}

TEST_F(Decision, PublishedVersionWithItsTopBitSetIsNewerAndNamedAsASignedNumber) {
  Install("1.5");
  // 0x80000001 read as a signed 32-bit number is -2147483647, the number the name holds, and it is
  // still taken as newer than the installed version.
  TestDatabase::Publish({0x80000001LL});
  TFormMain* form = Decide();
  EXPECT_EQ(form->AppName(), u"Quorvex_-2147483647");
  EXPECT_TRUE(Exists("Quorvex.temp"));
  EXPECT_TRUE(form->Timer->Enabled());
}

// Without its separator the file names would run into the folder's name ("appQuorvex.exe"):
// the decision reads the folder with one, and the registry value stays as it is.
TEST_F(Decision, InstallFolderWithoutItsSeparatorGetsOne) {
  Install("1.5");
  TestDatabase::Publish({65542});
  // The folder's name without its trailing separator.
  const String bare = folder.Name("app");
  SetRegistryText(u"InstallPath", bare);
  TFormMain* form = Decide();
  // The folder the decision reads gets "/" added, while the registry value checked below stays
  // bare.
  EXPECT_EQ(InstallFolder, bare + u"/");
  EXPECT_EQ(InstalledVersion, 65541u);
  EXPECT_TRUE(Exists("Quorvex.temp"));
  EXPECT_TRUE(form->Timer->Enabled());
  EXPECT_EQ(QuorvexUpdateRegistry->InstallPath(), bare);
}

// An empty or relative folder, or a path into the device or object-manager namespace, is no
// installation: the database is asked, and when a version is published the user is told the
// latest is installed, as for a missing program; but no version is read there, the program the
// search would find is never started, and nothing in the current folder is touched.
TEST_F(Decision, AFolderThatIsNoInstallationIsToldUpToDateAndNothingStarts) {
  Install("1.5");
  // An empty folder, relative ones with either separator, and two paths into the device and
  // object-manager namespace.
  for (const String path : {u"", u"app/", u"./app/", u"Quorvex\\", u"\\\\?\\GLOBALROOT\\RPC Control\\",
                            u"\\\\.\\C:\\"}) {
    headless_ui::Reset();
    portable_shell::ForgetStartedPrograms();
    Application->Initialize();
    TestDatabase::Publish({65542});
    SetRegistryText(u"InstallPath", path);
    Decide();
    const std::string seen = StringToUtf8(path);
    EXPECT_EQ(Messages(), std::vector<std::string>{"You have the latest version of the program installed!"}) << seen;
    // No installed version is read from any of these paths.
    EXPECT_EQ(InstalledVersion, NoVersion) << seen;
    EXPECT_TRUE(portable_shell::StartedPrograms().empty()) << seen;
    EXPECT_TRUE(QuitRequested()) << seen;
    // The program beside the test stays as it was and is not renamed aside.
    EXPECT_EQ(folder.Read("app/Quorvex.exe"), Fixture("1.5")) << seen;
    EXPECT_FALSE(Exists("Quorvex.temp")) << seen;
    Application->DestroyForms();
  }
}

// A folder on a share, or on a volume of another machine, holds no update: its server follows
// links the checks here cannot see. The program there is told up to date and started, through
// the signed-in user's shell, and no file is touched.
TEST_F(Decision, AFolderOnAShareIsNeverUpdatedAndItsProgramStillStarts) {
  Install("1.5");
  TestDatabase::Publish({65542});
  // Elevated, so the one start must go through the signed-in user's shell.
  portable_shell::SetElevated(true);
  for (const String& path : {String(u"\\\\host\\share\\"), String(u"\\\\?\\UNC\\host\\share\\"),
                            String(u"\\\\localhost\\C$\\"), String(u"\\\\127.0.0.1\\C$\\"), String()}) {
    const bool remoteVolume = path.empty();  // the install folder itself, on a volume that says it is remote
    const std::string seen = remoteVolume ? "remote volume" : StringToUtf8(path);
    headless_ui::Reset();
    portable_shell::ForgetStartedPrograms();
    Application->Initialize();
    // For the remote-volume case the real install folder is used, marked remote by the file layer
    // below.
    SetRegistryText(u"InstallPath", remoteVolume ? installFolder : path);
    if (remoteVolume) crash_layer::TreatAsRemote(installFolder);
    Decide();
    // Cleared right after the run so that later cases and tests see local volumes.
    crash_layer::TreatAsRemote(u"");
    EXPECT_EQ(Messages(), std::vector<std::string>{"You have the latest version of the program installed!"}) << seen;
    ASSERT_EQ(portable_shell::StartedPrograms().size(), 1u) << seen;
    EXPECT_TRUE(portable_shell::StartedPrograms()[0].ThroughDesktopShell) << seen;
    // The program there is started but its file is never touched.
    EXPECT_EQ(folder.Read("app/Quorvex.exe"), Fixture("1.5")) << seen;
    EXPECT_FALSE(Exists("Quorvex.temp")) << seen;
    const Bytes log = folder.Read("QuorvexUpdater.log");
    EXPECT_NE(std::string(log.begin(), log.end()).find("lies on a share or on a volume of another machine"),
              std::string::npos) << seen;
    Application->DestroyForms();
  }
  portable_shell::SetElevated(false);
}

// A shell that takes the start and never answers holds the run no longer than the limit: the
// run ends as after any start, and the log says the start was not confirmed.
TEST_F(Decision, AShellThatDoesNotAnswerHoldsTheRunNoLongerThanTheLimit) {
  Install("1.5");
  TestDatabase::Publish({65541});
  portable_shell::SetElevated(true);
  // The shell holds the start for 5000 ms while the run waits at most 200 ms for it.
  portable_shell::SetDesktopShellStall(5000);
  settings.ShellStartTimeoutMs = 200;
  const auto started = std::chrono::steady_clock::now();
  Decide();
  const auto took = std::chrono::steady_clock::now() - started;
  portable_shell::SetDesktopShellStall(0);
  portable_shell::SetElevated(false);
  // Four seconds is below the 5 s stall, so passing shows the run stopped waiting at its limit.
  EXPECT_LT(took, std::chrono::seconds(4)) << "the run did not wait for the shell";
  EXPECT_TRUE(QuitRequested());
  const Bytes log = folder.Read("QuorvexUpdater.log");
  EXPECT_NE(std::string(log.begin(), log.end()).find("the start was not confirmed within 200 ms"), std::string::npos);
}

TEST_F(Decision, StaleSetAsideFileIsSettledBeforeTheProgramIsSetAside) {
  Install("1.6");
  // 1.6 installed, with a 1.5 program left aside as the temp file.
  Install("1.5", "Quorvex.temp");  // an older program left beside a whole newer one
  TestDatabase::Publish({131075});
  TFormMain* form = Decide();
  EXPECT_FALSE(Exists("Quorvex.exe"));
  // The stale file is replaced by the installed program rather than kept.
  EXPECT_EQ(folder.Read("app/Quorvex.temp"), Fixture("1.6")) << "the installed program, set aside";
  // The installed version is read from the 1.6 program, 65542, not from the stale file.
  EXPECT_EQ(InstalledVersion, 65542u);
  EXPECT_EQ(form->AppName(), u"Quorvex_131075");
  EXPECT_TRUE(form->Timer->Enabled());
}

TEST_F(Decision, SetAsideThatFailsLeavesTheProgramInPlaceAndTheUpdateGoesOn) {
  Install("1.5");
  TestDatabase::Publish({131075});
  // Renaming the program fails with access denied; the failure is cleared right after the run.
  crash_layer::FailOperation(crash_layer::TOperation::Rename, installFolder + u"Quorvex.exe", EACCES);
  TFormMain* form = Decide();
  crash_layer::ClearFailures();
  EXPECT_EQ(folder.Read("app/Quorvex.exe"), Fixture("1.5"));
  EXPECT_FALSE(Exists("Quorvex.temp"));
  // The download is still armed with the program left in place.
  EXPECT_TRUE(form->Timer->Enabled());
}

TEST_F(Decision, InterruptedEarlierUpdateIsPutBackBeforeDeciding) {
  // Only the file set aside, as an interrupted update leaves it.
  Install("1.6", "Quorvex.temp");
  TestDatabase::Publish({65542});
  Decide();
  // The file is put back under the program's name, then read as 65542, equal to the published
  // version, so the run is up to date.
  EXPECT_EQ(folder.Read("app/Quorvex.exe"), Fixture("1.6"));
  EXPECT_FALSE(Exists("Quorvex.temp"));
  EXPECT_EQ(InstalledVersion, 65542u);
  EXPECT_EQ(Messages(), std::vector<std::string>{"You have the latest version of the program installed!"});
  ASSERT_EQ(portable_shell::StartedPrograms().size(), 1u);
}

TEST_F(Decision, RegistryErrorIsShownAndLeavesTheWindowOpenWithNothingMoved) {
  Install("1.5");
  TestDatabase::Publish({65542});
  // InstallPath planted as a 32-bit number where text is expected.
  PlantValue(u"SOFTWARE\\Zantorvik\\Quorvex\\Update", u"InstallPath", registry_api::kRegDword, Hex("01 00 00 00"));
  int cursorWhenShown = -1;
  // Records the cursor when the error box appears, so the default must be back before the user
  // sees it.
  headless_ui::OnMessageBox([&](const auto&) { cursorWhenShown = Screen->Cursor(); });
  TFormMain* form = Decide();
  EXPECT_EQ(Messages(), std::vector<std::string>{"Invalid data type for 'InstallPath'"});
  EXPECT_EQ(cursorWhenShown, crDefault);
  EXPECT_FALSE(QuitRequested()) << "the window stays until the user closes it";
  // The run stays idle with its start timer off, so nothing moves until the user closes the
  // window.
  EXPECT_EQ(form->RunState(), TRunState::rsIdle);
  EXPECT_TRUE(Exists("Quorvex.exe"));
  EXPECT_FALSE(Exists("Quorvex.temp"));
  EXPECT_FALSE(form->TimerStart->Enabled());
}

TEST_F(Decision, RegistryErrorReadingTheParametersEndsWithoutStartingAnything) {
  Install("1.6");
  TestDatabase::Publish({65542});
  // ExecuteParam of the wrong type is read only after the up-to-date message, so both messages
  // appear and nothing starts.
  PlantValue(u"SOFTWARE\\Zantorvik\\Quorvex\\Update", u"ExecuteParam", registry_api::kRegDword, Hex("01 00 00 00"));
  Decide();
  EXPECT_EQ(Messages(), (std::vector<std::string>{"You have the latest version of the program installed!",
                                                  "Invalid data type for 'ExecuteParam'"}));
  EXPECT_TRUE(QuitRequested());
  EXPECT_TRUE(portable_shell::StartedPrograms().empty());
}

TEST_F(Decision, TextsFollowTheLanguage) {
  // The second language gives the Russian text below.
  SetLanguage(2);
  Install("1.6");
  TestDatabase::Publish({65542});
  Decide();
  EXPECT_EQ(Messages(), std::vector<std::string>{"У вас установлена последняя версия программы!"});
}

TEST_F(Decision, WholeRunThroughTheMessageLoopEndsAfterTheUpToDateMessage) {
  Install("1.6");
  TestDatabase::Publish({65542});
  TFormMainDescription design = FormMainDescription();
  // The start timer is left enabled, so the decision comes from the message loop's first tick.
  design.UniConnection = TestDatabase::Settings();
  Application->CreateForm<TFormMain>(design, settings);
  Application->Run();
  // The loop ends at the decision and never reaches idle.
  EXPECT_FALSE(headless_ui::RanIdle());
  EXPECT_EQ(headless_ui::Now(), 100) << "the decision runs on the first tick, 100 ms after start";
  EXPECT_EQ(Messages(), std::vector<std::string>{"You have the latest version of the program installed!"});
  EXPECT_EQ(portable_shell::StartedPrograms().size(), 1u);
}

// The client takes no plugin from the user's environment, and no authentication method but the
// password one: a server that asks for another is refused, though the account itself works.
TEST_F(Decision, DatabaseClientTakesNoPluginFromTheEnvironmentNorAnotherAuthenticationMethod) {
  Install("1.5");
  TestDatabase::Publish({65542});
  // A direct connection with the client library, which allows this account's method, shows that
  // the account itself works.
  MYSQL* control = mysql_init(nullptr);
  const bool accountWorks = mysql_real_connect(control, "127.0.0.1", "quorvex_ed25519", "Ed-7q2w", "quorvex",
                                               TestDatabase::Port(), nullptr, 0) != nullptr;
  mysql_close(control);
  ASSERT_TRUE(accountWorks) << "control: the account answers a client that allows its method";

  // Both variables would add a plugin or a plugin folder from the environment; after the run both
  // must be gone.
  setenv("LIBMYSQL_PLUGINS", "client_ed25519", 1);
  setenv("MARIADB_PLUGIN_DIR", "/tmp", 1);
  Decide(TestDatabase::Settings("Ed-7q2w", u"quorvex_ed25519"));
  EXPECT_EQ(std::getenv("LIBMYSQL_PLUGINS"), nullptr);
  EXPECT_EQ(std::getenv("MARIADB_PLUGIN_DIR"), nullptr);
  // The refused connection leaves no published version, the program's file unchanged and nothing
  // started.
  EXPECT_EQ(PublishedVersion, 0u) << "the connection was refused";
  EXPECT_TRUE(QuitRequested());
  EXPECT_TRUE(portable_shell::StartedPrograms().empty());
  EXPECT_EQ(folder.Read("app/Quorvex.exe"), Fixture("1.5"));
}

}  // namespace
