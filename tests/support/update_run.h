// A whole update run on the headless backend, from the decision against the private MariaDB
// server to the download from the scripted FTP server, with what the window showed on the way.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "tests/support/crash_file_layer.h"
#include "platform/os/portable/portable_shell.h"
#include "tests/support/ftp_settings.h"
#include "tests/support/pe_fixtures.h"
#include "tests/support/scripted_ftp_server.h"
#include "tests/support/test_database.h"
#include "tests/support/updater_fixture.h"
#include "tests/support/zlib_bytes.h"

inline const std::string kRestored = "The update could not be completed. The previous version has been restored.";
inline const std::string kNotRestored =
    "The update could not be completed, and the previous version could not be restored. It is kept as Quorvex.temp "
    "in the program folder.";
inline const std::string kNotVersion16 = "The downloaded file is not version 1.6 of the program.";

class UpdateRun : public UpdaterFixture {
 protected:
  void SetUp() override {
    UpdaterFixture::SetUp();
    crash_layer::ClearFailures();
    PrepareInstallFolder(u"-user demo");
    std::filesystem::copy_file(kPeFixtures + "Quorvex-1.5.exe", folder.Path("app/Quorvex.exe"));
    TestDatabase::Publish({65542});
    script.file = Deflated(FixtureText("1.6"));
    script.chunk = 4096;
  }
  void TearDown() override {
    crash_layer::ClearFailures();
    UpdaterFixture::TearDown();
  }

  // Runs the updater from start to end.
  void Run(bool withHost = true) {
    StartServer(withHost);
    RunUpdater();
  }

  // Runs the updater over a long transfer (trailing bytes keep it going) and acts inside it.
  void RunActingDuringTheTransfer(std::function<void()> act) {
    script.file += std::string(2000000, '\0');
    script.chunkDelayMs = 1;
    duringTransfer = std::move(act);
    Run();
  }

  void StartServer(bool withHost = true) {
    server = std::make_unique<ScriptedFtpServer>(script);
    WriteFtpParameterFile(folder.Name("quorvex.zkc"), server->Port(), withHost);
  }

  void RunUpdater() {
    TFormMainDescription design = FormMainDescription();
    design.UniConnection = database;
    form = Application->CreateForm<TFormMain>(design, settings);
    headless_ui::OnPump([this] {
      if (onEveryPump) onEveryPump();
      if (form->PanelBottom->Visible() && form->PanelInfo->Visible()) panelsSeen = true;
      maxSeen = form->cxProgressBar->Properties().Max();
      minSeen = form->cxProgressBar->Properties().Min();
      positionSeen = form->cxProgressBar->Position();
      if (duringTransfer && positionSeen > 20000 && !acted) {
        acted = true;
        duringTransfer();
      }
    });
    headless_ui::OnMessageBox([this](const auto&) {
      panelsHiddenAtMessage = !form->PanelBottom->Visible();
      if (TMemoryStream* download = form->ExeStream()) {
        downloadSize = download->Size();
        downloadCapacity = download->Capacity();
      }
    });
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
  TUniConnectionSettings database = TestDatabase::Settings();
  std::unique_ptr<ScriptedFtpServer> server;
  TFormMain* form = nullptr;
  std::function<void()> duringTransfer;
  std::function<void()> onEveryPump;  // each pass of message pumping, before anything else
  bool acted = false;
  bool panelsSeen = false;
  bool panelsHiddenAtMessage = false;
  double maxSeen = 0, minSeen = 0, positionSeen = 0;
  int64_t downloadSize = -1;  // the download as the first message box found it
  size_t downloadCapacity = 0;
};
