// The release tool's command line: the command with its operands, and the options, each
// checked against what the command takes before anything is done.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/db/database_link.h"
#include "platform/rtl/system.h"

// The tool reads the whole versions table; a server that answers without end still ends it.
inline TDatabaseBounds ReleaseToolDatabaseBounds() {
  TDatabaseBounds bounds;
  bounds.DeadlineMs = 60000;
  bounds.MaxPacketBytes = 65536;
  bounds.MaxRows = 100000;
  bounds.MaxGrowthBytes = uint64_t{256} << 20;
  return bounds;
}

struct TDatabaseSettings {
  std::string host, user, password, name;
  unsigned port = 3306;
  bool given = false;
  // Not empty: TLS, the server's certificate pinned to one of these (--db-fingerprints, or the
  // build's when it requires TLS to the database).
  std::vector<std::string> fingerprints;
  TDatabaseBounds bounds = ReleaseToolDatabaseBounds();
};

// The most deltas --deltas makes: each is a program's worth of work and memory.
inline constexpr uint32_t kMostDeltas = 20;

struct TReleaseCommandLine {
  std::vector<std::string> words;   // the command and its operands, in their order
  std::set<std::string> options;    // the options given, as "--db"
  TDatabaseSettings db;
  std::optional<String> keyFile;    // --sign
  std::optional<std::string> keys;  // --keys, as given
  std::optional<String> tlsCa;      // --tls-ca, the CA certificates' file
  std::vector<String> deltaFrom;    // --delta-from, each old program given
  uint32_t deltas = 0;              // --deltas: from this many published versions below the new one
  bool replace = false;
  bool deleteFiles = false;
  bool unsignedReleases = false;  // --unsigned: list or verify without checking signatures

  bool Has(const std::string& option) const { return options.count(option) != 0; }
  // A usage error naming the first option given that command does not take.
  void TakeOnly(const std::string& command, const std::set<std::string>& allowed) const;
  // With --db: the account and the database named, and the password from QUORVEX_DB_PASSWORD,
  // --db-password or the terminal. Without --db: no database options at all.
  void CompleteDatabase(const std::string& command);
};

TReleaseCommandLine ParseReleaseCommandLine(const std::vector<String>& args);

// A whole number in decimal digits alone, at most limit; none for anything else.
std::optional<uint32_t> ParseWholeNumber(const std::string& text, uint32_t limit);
// A TCP port, 1 to 65535.
std::optional<uint16_t> ParsePortNumber(const std::string& text);

// "65542" or "1.6": a version as the table holds it, or as major.minor.
uint32_t ParseVersion(const std::string& text);

// A password from the environment variable, or else asked for on the terminal; empty when
// neither has one.
std::string SecretFor(const char* variable, const std::string& prompt);

// The options of the database, for the commands that take it.
inline const std::set<std::string> kDatabaseOptions = {"--db", "--db-user", "--db-password", "--db-name",
                                                       "--db-fingerprints"};
