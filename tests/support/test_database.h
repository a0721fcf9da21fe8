// The tests' view of the private MariaDB server that the ctest fixture "mariadb" starts:
// its port, and set-up of the versions table through an administrator account.
#pragma once

#include <mysql.h>

#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "deployment_settings.h"
#include "platform/db/uni_dac.h"
#include "platform/rtl/byte_cipher.h"

class TestDatabase {
 public:
  static uint16_t Port() {
    std::ifstream in(std::string(QUORVEX_DB_DIR) + "/port");
    unsigned port = 0;
    if (!(in >> port)) throw std::runtime_error("no test database: the ctest fixture 'mariadb' is not running");
    return static_cast<uint16_t>(port);
  }

  static void Execute(const std::string& sql) {
    MYSQL* mysql = mysql_init(nullptr);
    if (!mysql_real_connect(mysql, "127.0.0.1", "quorvex_admin", "admin", "quorvex", Port(), nullptr, 0) ||
        mysql_query(mysql, sql.c_str()) != 0) {
      const std::string error = mysql_error(mysql);
      mysql_close(mysql);
      throw std::runtime_error("test database: " + error);
    }
    mysql_close(mysql);
  }

  // Publishes exactly these versions (none: an empty table), in a BIGINT column.
  static void Publish(const std::vector<int64_t>& versions) {
    Execute("DROP TABLE IF EXISTS versions");
    Execute("CREATE TABLE versions (version BIGINT)");
    for (int64_t v : versions) Execute("INSERT INTO versions VALUES (" + std::to_string(v) + ")");
  }

  // A table whose maximum is not a number.
  static void PublishText(const std::string& value) {
    Execute("DROP TABLE IF EXISTS versions");
    Execute("CREATE TABLE versions (version VARCHAR(40))");
    Execute("INSERT INTO versions VALUES ('" + value + "')");
  }

  // A reader whose name and password appear nowhere else, for tests that look for a password.
  static inline const std::string kReader = "quorvex_reader";
  static inline const std::string kReaderPassword = "Rd-7f3kQ-x9";

  // An account that may log in only over TLS, and the SHA-1 fingerprint of the server's
  // certificate, with colons, as openssl prints it.
  static inline const std::string kTlsAccount = "quorvex_tls";
  static inline const std::string kTlsPassword = "Tl-4mQ-z8";
  static std::string Fingerprint() {
    std::ifstream in(std::string(QUORVEX_DB_DIR) + "/fingerprint");
    std::string fingerprint;
    in >> fingerprint;
    return fingerprint;
  }
  // Settings that require TLS and pin these fingerprints, for the TLS account.
  static TUniConnectionSettings TlsSettings(std::vector<std::string> fingerprints) {
    TUniConnectionSettings settings = Settings(kTlsPassword, Utf8ToString(kTlsAccount));
    settings.TlsFingerprints = std::move(fingerprints);
    return settings;
  }

  // Connection settings for the test server, as the form would carry them.
  static TUniConnectionSettings Settings(const std::string& password = "quorvex", const String& user = u"quorvex") {
    TUniConnectionSettings settings;
    settings.ProviderName = u"MySQL";
    settings.Port = Port();
    settings.SpecificOptions = u"MySQL.Charset=utf8";
    settings.Pooling = true;
    settings.LoginPrompt = false;
    settings.Database = u"quorvex";
    settings.Username = user;
    settings.Server = u"127.0.0.1";
    settings.CryptKey = deployment::kCryptKey;
    settings.EncipheredPassword.assign(password.begin(), password.end());
    CipherBytes(settings.EncipheredPassword.data(), settings.EncipheredPassword.size(),
                StringToUtf8(settings.CryptKey), TCipherDirection::Encipher);
    return settings;
  }
};
