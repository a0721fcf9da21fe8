// The database connection over TLS against the private MariaDB server (its certificate made by
// the fixture) and the scripted server, which offers no TLS: the pinned certificate is read
// from, one that is not pinned or a server without TLS gets no login.
#include <gtest/gtest.h>

#include "tests/support/scripted_mysql_server.h"
#include "tests/support/test_database.h"

namespace {

// A fingerprint other than the fixture server's, used as a pin that must not match.
const std::string kOtherFingerprint = "00112233445566778899AABBCCDDEEFF00112233";

// Opens a one-row query whose value comes from the server, so reading 65542 back shows that both
// the login and the query got through; any refusal comes out as the exception Open throws.
std::string LastVersion(TUniConnection& connection) {
  TUniQuery query;
  query.SetConnection(&connection);
  query.SetSQL(u"SELECT 65542 AS lastversion");
  query.Open();
  return std::to_string(query.FieldByName(u"lastversion").AsLargeInt());
}

TEST(DatabaseTls, APinnedCertificateIsReadFromAsOpensslPrintsItOrAmongOthers) {
  const std::string pinned = TestDatabase::Fingerprint();
  // Twenty bytes printed as colon-separated hex pairs make 59 characters: 40 digits and 19 colons.
  ASSERT_EQ(pinned.size(), 59u) << "the fixture wrote no fingerprint";
  std::string bare;
  // The same fingerprint with its colons dropped and its digits lowercased, to show that both
  // spellings are accepted.
  for (char c : pinned)
    if (c != ':') bare += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // The third list puts the non-matching pin first, so a match anywhere in the list is enough.
  const std::vector<std::vector<std::string>> pins = {{pinned}, {bare}, {kOtherFingerprint, pinned}};
  for (const auto& pin : pins) {
    SCOPED_TRACE(pin.front());
    TUniConnection connection(TestDatabase::TlsSettings(pin));
    EXPECT_EQ(LastVersion(connection), "65542");
    // The protection text names the negotiated version, which must be a TLS one.
    EXPECT_NE(connection.Protection().find("TLSv1."), std::string::npos) << connection.Protection();
  }
}

TEST(DatabaseTls, ACertificateThatIsNotPinnedIsRefused) {
  TUniConnection connection(TestDatabase::TlsSettings({kOtherFingerprint}));
  try {
    LastVersion(connection);
    FAIL() << "a certificate that is not pinned was accepted";
  } catch (const EDatabaseError& e) {
    EXPECT_TRUE(e.TlsRefused()) << e.what();
    EXPECT_NE(std::string(e.what()).find("Fingerprint"), std::string::npos) << e.what();
  }
}

TEST(DatabaseTls, AServerWithoutTlsGetsNoLogin) {
  ScriptedMySqlServer server(MySqlScript{});
  // TLS settings pointed at a server that offers none, so the connection must stop before it sends
  // the login.
  TUniConnectionSettings settings = TestDatabase::TlsSettings({kOtherFingerprint});
  settings.Port = server.Port();
  TUniConnection connection(settings);
  try {
    LastVersion(connection);
    FAIL() << "a server without TLS was read from";
  } catch (const EDatabaseError& e) {
    EXPECT_TRUE(e.TlsRefused()) << e.what() << " (" << e.ErrorCode() << ")";
  }
  EXPECT_EQ(server.Logins(), 0);
  EXPECT_EQ(server.Queries(), 0);
}

TEST(DatabaseTls, TheTlsAccountRefusesAPlainLogin) {
  // Plain settings, without TLS, for the account the server admits only over TLS.
  TUniConnection connection(TestDatabase::Settings(TestDatabase::kTlsPassword, Utf8ToString(TestDatabase::kTlsAccount)));
  try {
    LastVersion(connection);
    FAIL() << "the account meant for TLS logged in without it";
  } catch (const EDatabaseError& e) {
    EXPECT_TRUE(e.LoginRefused()) << e.what();
  }
}

TEST(DatabaseTlsFingerprints, AListIsReadAsOpensslPrintsItAndRefusedWhenItIsNotOne) {
  const std::string bare = "00112233445566778899aabbccddeeff00112233";
  EXPECT_EQ(ListOfFingerprints("00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:00:11:22:33"),
            std::vector<std::string>{bare});
  EXPECT_EQ(ListOfFingerprints(bare + ", ffeeddccbbaa99887766554433221100ffeeddcc,"),
            (std::vector<std::string>{bare, "ffeeddccbbaa99887766554433221100ffeeddcc"}));
  EXPECT_TRUE(ListOfFingerprints("").empty());
  // One digit short, one digit over, a non-hex digit, and text before the digits: each one throws
  // rather than being skipped.
  for (const std::string& bad : {bare.substr(1), bare + "0", "g" + bare.substr(1), "SHA1 Fingerprint=" + bare})
    EXPECT_THROW(ListOfFingerprints(bad), EDatabaseError) << bad;
}

}  // namespace
