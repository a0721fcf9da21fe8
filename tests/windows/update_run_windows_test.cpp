// Whole update runs on the Windows backend under Wine, for the cases where real Windows file
// semantics decide: a Quorvex.exe held open without sharing cannot be replaced or put back,
// and a Quorvex.temp held open cannot be deleted; and an error box of window creation with
// real message loops. Message boxes are answered by a driver thread.
#include <windows.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/os/application_file.h"
#include "platform/os/file_system.h"
#include "platform/os/registry.h"
#include "platform/os/shell.h"
#include "tests/support/wait.h"
#include "tests/support/message_box_driver.h"
#include "tests/support/ftp_settings.h"
#include "tests/support/updater_stage.h"
#include "tests/support/pe_fixtures.h"
#include "tests/support/registry_plant.h"
#include "tests/support/scripted_ftp_server.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_database.h"
#include "tests/support/zlib_bytes.h"
#include "updater/UnitMain.h"

namespace {

const std::string kRestored = "The update could not be completed. The previous version has been restored.";
const std::string kNotRestored =
    "The update could not be completed, and the previous version could not be restored. It is kept as Quorvex.temp "
    "in the program folder.";

// Holds a file open without sharing from another thread once it appears, as another program would.
class FileHolder {
 public:
  FileHolder(std::filesystem::path watch, std::filesystem::path hold, DWORD share, bool create)
      : fThread([=, this] {
          if (WaitUntil([&] { return fStop || std::filesystem::exists(watch); }, 10000, 5) && !fStop)
            fHandle = CreateFileW(hold.wstring().c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr,
                                  create ? CREATE_NEW : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        }) {}
  ~FileHolder() {
    fStop = true;
    fThread.join();
    if (fHandle != INVALID_HANDLE_VALUE) CloseHandle(fHandle);
  }
  bool Holding() const { return fHandle != INVALID_HANDLE_VALUE; }

 private:
  std::atomic<bool> fStop{false};
  HANDLE fHandle = INVALID_HANDLE_VALUE;
  std::thread fThread;
};

class WindowsUpdateRun : public UpdaterStage {
 protected:
  void SetUp() override {
    UpdaterStage::SetUp();
    PrepareInstallFolder(u"-from-test");
    std::filesystem::copy_file(kPeFixtures + "Quorvex-1.5.exe", folder.Path("app/Quorvex.exe"));
    TestDatabase::Publish({65542});
    script.file = Deflated(FixtureText("1.6")) + std::string(600000, '\0');  // padding after the stream's end
    script.chunk = 4096;
    script.chunkDelayMs = 2;
  }
  void TearDown() override {
    UpdaterStage::TearDown();
    // No sample the run started outlives the test.
    for (TWindowHandle w; (w = FindWindowByClass(u"TFormEnter")) != 0;) {
      PostCloseMessage(w);
      WaitUntil([&] { return FindWindowByClass(u"TFormEnter") != w; }, 4000);
    }
  }

  void Run() {
    ScriptedFtpServer server(script);
    WriteFtpParameterFile(folder.Name("quorvex.zkc"), server.Port());
    TFormMainDescription design = FormMainDescription();
    design.UniConnection = TestDatabase::Settings();
    Application->CreateForm<TFormMain>(design, settings);
    Application->Run();
  }

  // The new program could not take the name Quorvex.exe; then the way back's outcome.
  void ExpectReplacementRefusedThen(const std::vector<std::string>& texts, const std::string& outcome) {
    ASSERT_EQ(texts.size(), 2u);
    const std::string prefix = "Cannot create file \"" + StringToUtf8(installFolder) + "Quorvex.exe\". ";
    EXPECT_EQ(texts[0].substr(0, prefix.size()), prefix);
    EXPECT_EQ(texts[1], outcome);
  }

  std::string Read(const std::string& name) {
    std::ifstream in(folder.Path("app/" + name), std::ios::binary);
    return in ? std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()) : "<absent>";
  }

  FtpScript script;
};

TEST_F(WindowsUpdateRun, InstallsAndStartsTheNewVersion) {
  MessageBoxDriver user;
  Run();
  EXPECT_TRUE(Read("Quorvex.exe") == FixtureText("1.6"));
  EXPECT_FALSE(std::filesystem::exists(folder.Path("app/Quorvex.temp")));
  EXPECT_TRUE(user.Texts().empty());
  EXPECT_TRUE(WaitUntil([&] { return std::filesystem::exists(folder.Path("app/started.txt")); }))
      << "the new program was started";
}

TEST_F(WindowsUpdateRun, MainProgramHeldOpenWithoutSharingStaysInPlace) {
  MessageBoxDriver user;
  {
    FileHolder holder(folder.Path("app/Quorvex.exe"), folder.Path("app/Quorvex.exe"), 0, false);
    ASSERT_TRUE(WaitUntil([&] { return holder.Holding(); }, 2000));
    Run();
  }
  // Whatever the run made of a file it could not read, the whole program is still in place.
  EXPECT_FALSE(user.Texts().empty());
  EXPECT_TRUE(Read("Quorvex.exe") == FixtureText("1.5"));
  EXPECT_FALSE(std::filesystem::exists(folder.Path("app/Quorvex.temp")));
  EXPECT_FALSE(std::filesystem::exists(folder.Path("app/Quorvex.new")));
}

TEST_F(WindowsUpdateRun, MainProgramHeldOpenForReadingCannotBeReplacedAndTheUserIsTold) {
  MessageBoxDriver user;
  {
    FileHolder holder(folder.Path("app/Quorvex.exe"), folder.Path("app/Quorvex.exe"), FILE_SHARE_READ, false);
    ASSERT_TRUE(WaitUntil([&] { return holder.Holding(); }, 2000));
    Run();
  }
  ExpectReplacementRefusedThen(user.Texts(), kRestored);
  EXPECT_TRUE(Read("Quorvex.exe") == FixtureText("1.5")) << "a whole program is in place";
  EXPECT_FALSE(std::filesystem::exists(folder.Path("app/Quorvex.temp")));
  EXPECT_FALSE(std::filesystem::exists(folder.Path("app/Quorvex.new")));
  EXPECT_FALSE(std::filesystem::exists(folder.Path("app/started.txt")));
}

TEST_F(WindowsUpdateRun, WayBackThatFailsShowsWhereTheProgramIsAndTheNextRunRecovers) {
  {
    MessageBoxDriver user;
    // Another program creates Quorvex.exe once ours is set aside, and holds it.
    FileHolder holder(folder.Path("app/Quorvex.temp"), folder.Path("app/Quorvex.exe"), 0, true);
    Run();
    EXPECT_TRUE(holder.Holding());
    ExpectReplacementRefusedThen(user.Texts(), kNotRestored);
    EXPECT_TRUE(Read("Quorvex.temp") == FixtureText("1.5")) << "kept for the next run";
    EXPECT_FALSE(std::filesystem::exists(folder.Path("app/started.txt")));
  }
  // The other program has let go; the next run puts the previous program back and updates it.
  Application->DestroyForms();
  Application->Initialize();
  MessageBoxDriver user;
  Run();
  EXPECT_TRUE(user.Texts().empty());
  EXPECT_TRUE(Read("Quorvex.exe") == FixtureText("1.6"));
  EXPECT_FALSE(std::filesystem::exists(folder.Path("app/Quorvex.temp")));
}

TEST_F(WindowsUpdateRun, CreationErrorBoxStaysUntilTheUserClosesItAndTheRunGoesOnAfter) {
  std::ofstream(folder.Path("quorvex.zkc"), std::ios::binary) << "not a parameter file";
  bool programInPlaceWhileBoxShown = false;
  MessageBoxDriver user(600, [&](const std::string&) {
    if (user.Texts().size() == 1)
      programInPlaceWhileBoxShown = std::filesystem::exists(folder.Path("app/Quorvex.exe")) &&
                                    !std::filesystem::exists(folder.Path("app/Quorvex.temp"));
  });
  TFormMainDescription design = FormMainDescription();
  design.UniConnection = TestDatabase::Settings();
  Application->CreateForm<TFormMain>(design, settings);  // shows the error box, with the start timer running
  Application->Run();
  const auto texts = user.Texts();
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_TRUE(user.ClosedBeforeOk().empty()) << "every box waited for the user";
  EXPECT_TRUE(programInPlaceWhileBoxShown) << "no decision ran inside the creation error's box";
  EXPECT_EQ(texts[1], "Item not found.") << "the FTP settings were unreadable";
  EXPECT_EQ(texts[2], kRestored);
  EXPECT_TRUE(Read("Quorvex.exe") == FixtureText("1.5"));
}

TEST_F(WindowsUpdateRun, SetAsideFileHeldOpenStaysAndTheUpdateCompletes) {
  MessageBoxDriver user;
  {
    FileHolder holder(folder.Path("app/Quorvex.temp"), folder.Path("app/Quorvex.temp"), FILE_SHARE_READ, false);
    Run();
    EXPECT_TRUE(holder.Holding());
  }
  EXPECT_TRUE(user.Texts().empty());
  EXPECT_TRUE(Read("Quorvex.exe") == FixtureText("1.6"));
  EXPECT_TRUE(Read("Quorvex.temp") == FixtureText("1.5"));
}

}  // namespace
