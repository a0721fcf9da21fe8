// Whole update runs with TLS to both servers: the FTPS servers of the fixture "tlsservers" and
// the private MariaDB server over TLS. With servers that prove themselves the update is
// installed; a server that cannot ends the run as a failed connection does, the previous
// program in place and the reason in the log.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/tls_servers.h"
#include "tests/support/update_run.h"

namespace {

struct TTlsRow {
  const char* name;
  const char* ftpServer;      // a server of the fixture
  bool pinDatabase;           // the database's own fingerprint, or another
  const char* logged;         // in the log
  bool installed;
  bool restored;              // the user is told that the previous version is back
};

void PrintTo(const TTlsRow& row, std::ostream* out) { *out << row.name; }

class TlsUpdateRun : public UpdateRun, public ::testing::WithParamInterface<TTlsRow> {};

TEST_P(TlsUpdateRun, InstallsOnlyFromServersThatProveThemselves) {
  const TTlsRow& row = GetParam();
  const std::filesystem::path release = TlsServedFile("Quorvex_65542");
  { std::ofstream(release, std::ios::binary) << script.file; }
  WriteFtpParameterFile(folder.Name("quorvex.zkc"), TlsServerPort(row.ftpServer));
  settings.FtpTls = TlsTestTrust();
  database = TestDatabase::TlsSettings({row.pinDatabase ? TestDatabase::Fingerprint()
                                                        : "00112233445566778899AABBCCDDEEFF00112233"});
  RunUpdater();
  std::filesystem::remove(release);
  const std::string log = ReadFile("QuorvexUpdater.log");
  EXPECT_NE(log.find(row.logged), std::string::npos) << log;
  if (row.installed) {
    EXPECT_NE(log.find("the database answered TLSv1."), std::string::npos) << log;
    EXPECT_TRUE(Installed() == FixtureText("1.6")) << log;
    EXPECT_EQ(portable_shell::StartedPrograms().size(), 1u);
  } else {
    EXPECT_TRUE(Installed() == FixtureText("1.5")) << log;
  }
  EXPECT_EQ(Messages(), row.restored ? std::vector<std::string>{kRestored} : std::vector<std::string>{});
  EXPECT_EQ(log.find("> USER"), row.installed ? log.find("> USER") : std::string::npos)
      << "the account went to a server that did not prove itself";
}

INSTANTIATE_TEST_SUITE_P(
    Servers, TlsUpdateRun,
    ::testing::Values(TTlsRow{"both_proven", "good", true, "ftp: TLS 1.", true, false},
                      TTlsRow{"ftp_of_another_ca", "other-ca", true, "does not chain to a CA of the build", false, true},
                      TTlsRow{"ftp_expired", "expired", true, "has expired or is not yet valid", false, true},
                      TTlsRow{"ftp_without_tls", "plain", true, "500 Command \"AUTH\" not understood", false, true},
                      // No version: the installed program is started as it is.
                      TTlsRow{"database_not_pinned", "good", false, "Fingerprint verification", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
