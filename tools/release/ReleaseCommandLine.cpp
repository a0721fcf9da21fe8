/*
 * Turns the tool's arguments into a TReleaseCommandLine. Anything not starting with "--", plus
 * --help and --version, is kept in order as a word. Every other option either sets its field,
 * taking its value from the next argument, or is refused as unknown. Each option seen is recorded
 * by name, so a command can later call TakeOnly with the options it accepts and CompleteDatabase
 * to fill in and check the database settings. Numbers, ports and versions are parsed strictly by
 * ParseWholeNumber, and passwords come from the environment or the terminal through SecretFor.
 */
#include "tools/release/ReleaseCommandLine.h"

#include <charconv>
#include <cstdlib>

#include "platform/os/console.h"
#include "platform/db/uni_dac.h"
#include "release/ServerTrust.h"
#include "tools/tool_main.h"

namespace {

// The usage error quotes the whole --db value, not only the part after the colon.
unsigned ParsePort(const std::string& address, const std::string& port) {
  const std::optional<uint16_t> number = ParsePortNumber(port);
  if (!number) throw EUsageError{"--db wants HOST:PORT with a port from 1 to 65535, not '" + address + "'"};
  return *number;
}

}  // namespace

TReleaseCommandLine ParseReleaseCommandLine(const std::vector<String>& args) {
  TReleaseCommandLine line;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string word = StringToUtf8(args[i]);
    // Consumes the following argument as this option's value by advancing i, so the loop skips it;
    // an option given last is a usage error.
    auto value = [&]() -> std::string {
      if (i + 1 >= args.size()) throw EUsageError{word + " needs a value"};
      return StringToUtf8(args[++i]);
    };
    // rfind at position 0 only tests for a "--" prefix, so "-x" and "-" also become words.
    if (word.rfind("--", 0) != 0 || word == "--help" || word == "--version") {
      line.words.push_back(word);
      continue;
    }
    if (word == "--db") {
      const std::string address = value();
      // The last colon splits host from port: "dbhost:3307" gives host "dbhost" and port 3307.
      // With no colon, substr takes the whole text as the host and the port stays 3306.
      const size_t colon = address.rfind(':');
      line.db.host = address.substr(0, colon);
      if (colon != std::string::npos) line.db.port = ParsePort(address, address.substr(colon + 1));
      // ":3306" leaves an empty host and is refused here, after the port has already been checked.
      if (line.db.host.empty()) throw EUsageError{"--db wants HOST:PORT, not '" + address + "'"};
      line.db.given = true;
    } else if (word == "--db-user") {
      line.db.user = value();
    } else if (word == "--db-password") {
      line.db.password = value();
      // The value is still taken; only a warning goes to standard error.
      WriteStdErr("quorvex-release: --db-password shows the password to every user of this machine; "
                  "set QUORVEX_PUBLISHER_DB_PASSWORD instead\n");
    } else if (word == "--db-name") {
      line.db.name = value();
    } else if (word == "--db-fingerprints") {
      try {
        line.db.fingerprints = ListOfFingerprints(value());
      } catch (const EDatabaseError& e) {
        throw EUsageError{std::string("--db-fingerprints: ") + e.what()};
      }
      if (line.db.fingerprints.empty()) throw EUsageError{"--db-fingerprints names no fingerprint"};
    } else if (word == "--tls-ca") {
      line.tlsCa = Utf8ToString(value());
    } else if (word == "--sign") {
      line.keyFile = Utf8ToString(value());
    } else if (word == "--delta-from") {
      line.deltaFrom.push_back(Utf8ToString(value()));
    } else if (word == "--deltas") {
      const std::string count = value();
      // ParseWholeNumber accepts 0, so it is refused separately; kMostDeltas caps the count.
      const std::optional<uint32_t> number = ParseWholeNumber(count, kMostDeltas);
      if (!number || *number == 0)
        throw EUsageError{"--deltas wants a number from 1 to " + std::to_string(kMostDeltas) + ", not '" + count + "'"};
      line.deltas = *number;
    } else if (word == "--keys") {
      line.keys = value();
    } else if (word == "--replace") {
      line.replace = true;
    } else if (word == "--unsigned") {
      line.unsignedReleases = true;
    } else if (word == "--delete-files") {
      line.deleteFiles = true;
    } else {
      throw EUsageError{"unknown option " + word + "; see quorvex-release --help"};
    }
    // A repeated option is recorded once. Its later value overwrites the earlier one, except
    // --delta-from, which collects each value.
    line.options.insert(word);
  }
  return line;
}

// The set is sorted, so the option reported is the alphabetically first one not allowed.
void TReleaseCommandLine::TakeOnly(const std::string& command, const std::set<std::string>& allowed) const {
  for (const std::string& option : options)
    if (!allowed.count(option)) throw EUsageError{command + " takes no " + option};
}

// Without --db, any other database option is an error, checked in kDatabaseOptions' sorted order.
void TReleaseCommandLine::CompleteDatabase(const std::string& command) {
  if (!db.given) {
    for (const std::string& option : kDatabaseOptions)
      if (Has(option)) throw EUsageError{option + " needs --db HOST:PORT"};
    return;
  }
  if (db.user.empty() || db.name.empty())
    throw EUsageError{command + " --db needs --db-user and --db-name too"};
  // Empty fingerprints here mean --db-fingerprints was not given, since the parser refuses an
  // empty list.
  if (db.fingerprints.empty()) db.fingerprints = DatabaseFingerprintsOfTheBuild();
  if (Has("--db-password")) return;  // kept for old scripts; the environment is better
  // The publisher's own name: QUORVEX_DB_PASSWORD is also the build's setting for the updater's
  // read-only account. The older name is still read.
  const char* variable = std::getenv("QUORVEX_PUBLISHER_DB_PASSWORD") || !std::getenv("QUORVEX_DB_PASSWORD")
                             ? "QUORVEX_PUBLISHER_DB_PASSWORD"
                             : "QUORVEX_DB_PASSWORD";
  // The publisher's variable is used when it is set or when the older one is not;
  // QUORVEX_DB_PASSWORD is read only when it alone is set. SecretFor prompts when the chosen
  // variable is unset.
  db.password = SecretFor(variable, "database password for " + db.user + "@" + db.host + ": ");
}

std::optional<uint32_t> ParseWholeNumber(const std::string& text, uint32_t limit) {
  uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars takes no sign or leading space and must consume all the text, so "", " 7" and "12a"
  // fail. A value beyond uint32_t sets an error, and any value above limit fails too.
  if (error != std::errc() || end != text.data() + text.size() || value > limit) return std::nullopt;
  return value;
}

std::optional<uint16_t> ParsePortNumber(const std::string& text) {
  const std::optional<uint32_t> port = ParseWholeNumber(text, 65535);
  // 0 passes ParseWholeNumber and is refused here.
  if (!port || *port == 0) return std::nullopt;
  return static_cast<uint16_t>(*port);
}

// Without a dot the text is the table's raw number. With one, each side must be at most 65535 and
// the major part goes in the high 16 bits, so "1.6" gives 1<<16 | 6 = 65542.
uint32_t ParseVersion(const std::string& text) {
  const size_t dot = text.find('.');
  const auto number = [&](const std::string& part, uint32_t limit) {
    const std::optional<uint32_t> value = ParseWholeNumber(part, limit);
    if (!value) throw EUsageError{"'" + text + "' is not a version: give 65542 or 1.6"};
    return *value;
  };
  if (dot == std::string::npos) return number(text, UINT32_MAX);
  // Only the first dot splits, so "1.2.3" fails because "2.3" is no whole number.
  return number(text.substr(0, dot), 0xFFFF) << 16 | number(text.substr(dot + 1), 0xFFFF);
}

std::string SecretFor(const char* variable, const std::string& prompt) {
  // Never from the command line, where ps and the shell's history show it.
  if (const char* secret = std::getenv(variable)) return secret;
  if (std::optional<std::string> typed = ReadSecretFromTerminal(prompt)) return *typed;
  // Reached only when the variable is unset and ReadSecretFromTerminal gives nothing.
  throw EUsageError{std::string("no password: set ") + variable + " (there is no terminal to ask on)"};
}
