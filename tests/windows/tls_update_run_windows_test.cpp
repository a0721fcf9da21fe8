// Whole update runs with TLS to both servers on the Windows backend under Wine: Schannel for the
// FTPS servers of the fixture "tlsservers", and the Schannel build of Connector/C for its MariaDB
// server. Proven servers update; a server that cannot prove itself ends the run as a failed
// connection does.
#include <windows.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/ftp_settings.h"
#include "tests/support/message_box_driver.h"
#include "tests/support/pe_fixtures.h"
#include "tests/support/test_database.h"
#include "tests/support/tls_servers.h"
#include "tests/support/updater_stage.h"
#include "tests/support/wait.h"
#include "tests/support/zlib_bytes.h"
#include "updater/UnitMain.h"

namespace {

struct TWindowsTlsRow {
  const char* name;
  const char* ftpServer;
  bool pinDatabase;
  const char* logged;
  const char* shown;  // the message the user is shown, or nothing
  bool installed;
};

void PrintTo(const TWindowsTlsRow& row, std::ostream* out) { *out << row.name; }

class WindowsTlsUpdateRun : public UpdaterStage, public ::testing::WithParamInterface<TWindowsTlsRow> {
 protected:
  void TearDown() override {
    UpdaterStage::TearDown();
    // No sample the run started outlives the test.
    for (TWindowHandle w; (w = FindWindowByClass(u"TFormEnter")) != 0;) {
      PostCloseMessage(w);
      WaitUntil([&] { return FindWindowByClass(u"TFormEnter") != w; }, 4000);
    }
  }
};

TEST_P(WindowsTlsUpdateRun, InstallsOnlyFromServersThatProveThemselves) {
  const TWindowsTlsRow& row = GetParam();
  PrepareInstallFolder(u"-from-test");
  std::filesystem::copy_file(kPeFixtures + "Quorvex-1.5.exe", folder.Path("app/Quorvex.exe"));
  TestDatabase::Publish({65542});
  const std::filesystem::path release = TlsServedFile("Quorvex_65542");
  { std::ofstream(release, std::ios::binary) << Deflated(FixtureText("1.6")); }
  WriteFtpParameterFile(folder.Name("quorvex.zkc"), TlsServerPort(row.ftpServer));
  settings.FtpTls = TlsTestTrust();
  TFormMainDescription design = FormMainDescription();
  design.UniConnection = TestDatabase::TlsSettings(
      {row.pinDatabase ? TestDatabase::Fingerprint() : "00112233445566778899AABBCCDDEEFF00112233"});
  MessageBoxDriver user;
  Application->CreateForm<TFormMain>(design, settings);
  Application->Run();
  std::filesystem::remove(release);

  const std::string log = ReadWholeFile(folder.Path("QuorvexUpdater.log"));
  EXPECT_NE(log.find(row.logged), std::string::npos) << log;
  EXPECT_TRUE(ReadWholeFile(folder.Path("app/Quorvex.exe")) == FixtureText(row.installed ? "1.6" : "1.5")) << log;
  EXPECT_EQ(user.Texts(), *row.shown ? std::vector<std::string>{row.shown} : std::vector<std::string>{});
  if (row.installed) {
    EXPECT_NE(log.find("the database answered TLSv1.2"), std::string::npos) << log;
  } else {
    EXPECT_EQ(log.find("> USER"), std::string::npos) << log;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Servers, WindowsTlsUpdateRun,
    ::testing::Values(
        TWindowsTlsRow{"both_proven", "good", true, "ftp: TLS 1.2, the server's certificate: CN=Quorvex test good", "",
                       true},
        TWindowsTlsRow{"ftp_of_another_ca", "other-ca", true, "does not chain to a CA of the build",
                       "The update could not be completed. The previous version has been restored.", false},
        TWindowsTlsRow{"ftp_with_another_name", "wrong-name", true, "is not for 127.0.0.1",
                       "The update could not be completed. The previous version has been restored.", false},
        TWindowsTlsRow{"database_not_pinned", "good", false, "Fingerprint verification", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
