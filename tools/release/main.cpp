// quorvex-release: publishes a build of the main program for the updater.
//   quorvex-release [--sign KEYFILE] PROGRAM FOLDER [--db HOST:PORT --db-user USER --db-password PASSWORD --db-name NAME]
//     reads PROGRAM's version from its version resource, writes FOLDER/Quorvex_<version> (one
//     zlib stream of the whole file) and, with --sign, its signature FOLDER/Quorvex_<version>.sig;
//     prints the SQL that publishes the version, and runs it when database settings are given.
//   quorvex-release keygen KEYFILE
//     writes a new signing key to KEYFILE (which must not exist; only its owner may read it)
//     and prints its public key, the text for QUORVEX_RELEASE_KEYS.
//   quorvex-release withdraw VERSION [FOLDER] --db ... [--delete-files]
//     removes the version's rows from the table first (VERSION as 65542 or 1.6), then, with
//     --delete-files, its files in FOLDER; clients that installed it keep it.
//   The database password comes from --db-password or, better, from QUORVEX_DB_PASSWORD.
//   quorvex-release pubkey KEYFILE
//     prints the public key of an existing key file.
//   quorvex-release --version PROGRAM
//     prints the version as the updater reads it: number, then major.minor.
//   quorvex-release --help
//     prints the usage.
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>
#include <zlib.h>

#include "platform/db/uni_dac.h"
#include "platform/os/console.h"
#include "platform/os/file_stream.h"
#include "platform/os/file_system.h"
#include "platform/os/file_version.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/zlib_streams.h"
#include "tools/tool_main.h"
#include "signing/ReleaseFiles.h"
#include "signing/ReleaseSignature.h"

namespace {

struct DatabaseSettings {
  std::string host, user, password, name;
  unsigned port = 3306;
  bool given = false;
};

uint32_t VersionOf(const String& program) {
  if (!FileExists(program)) throw EUsageError{"no file " + StringToUtf8(program)};
  const std::optional<TFixedFileInfo> info = FixedFileInfoOf(program);
  if (!info) throw EUsageError{StringToUtf8(program) + " is not a program with a version resource"};
  return info->dwFileVersionMS;
}

const char kKeyFileFormatLine[] = "quorvex-release-secret-key 1";

std::vector<uint8_t> ReadWholeFile(const String& fileName, int64_t limit) {
  TFileStream in(fileName, TFileMode::fmOpenRead);
  if (in.Size() > limit) throw EUsageError{StringToUtf8(fileName) + " is too large"};
  std::vector<uint8_t> bytes(static_cast<size_t>(in.Size()));
  in.SetPosition(0);
  if (in.Read(bytes.data(), bytes.size()) != bytes.size()) throw EToolFailure{"could not read " + StringToUtf8(fileName)};
  return bytes;
}

void WriteFile(const String& fileName, const uint8_t* data, size_t size) {
  WriteReplacing(fileName, fileName + u".partial", [&](TFileStream& out) { out.WriteBuffer(data, size); });
}

TSecretKey ReadKeyFile(const String& fileName) {
  if (!FileExists(fileName)) throw EUsageError{"no key file " + StringToUtf8(fileName)};
  const std::vector<uint8_t> bytes = ReadWholeFile(fileName, 1024);
  const std::string text(bytes.begin(), bytes.end());
  const std::string prefix = std::string(kKeyFileFormatLine) + "\n";
  TSecretKey secret{};
  const bool whole = text.size() > prefix.size() + 1 && text.compare(0, prefix.size(), prefix) == 0 &&
                     text.back() == '\n' &&
                     FromBase64(std::string_view(text).substr(prefix.size(), text.size() - prefix.size() - 1),
                                secret.data(), secret.size()) &&
                     PublicKeyOf(secret);
  if (!whole) throw EUsageError{StringToUtf8(fileName) + " is not a release key file, or it is damaged"};
  return secret;
}

void KeyGen(const String& keyFile) {
  const TKeyPair pair = NewKeyPair();
  const std::string text = std::string(kKeyFileFormatLine) + "\n" + Base64(pair.Secret.data(), pair.Secret.size()) + "\n";
  try {
    TFileStream out(keyFile, TFileMode::fmCreatePrivate);  // never over an existing key
    out.WriteBuffer(text.data(), text.size());
    out.Flush();
  } catch (const EFCreateError&) {
    // A key that exists is never replaced: that is a usage error; anything else failed the work.
    if (FileExists(keyFile)) throw EUsageError{"cannot create " + StringToUtf8(keyFile) + ": it exists"};
    throw;
  }
  WriteStdOut(PublicKeyText(pair.Public) + "\n");
}

// The compressed file and its signature are each written beside their final names and put in
// place when complete.
void WriteRelease(const String& program, const String& target, int32_t version, const std::optional<TSecretKey>& key) {
  const std::vector<uint8_t> bytes = ReadWholeFile(program, INT64_MAX);
  TMemoryStream compressed;
  {
    TZCompressionStream compressor(compressed, Z_BEST_COMPRESSION, 15, 8, Z_DEFAULT_STRATEGY);
    compressor.WriteBuffer(bytes.data(), bytes.size());
    compressor.Finish();
  }
  WriteFile(target, compressed.Memory(), static_cast<size_t>(compressed.Size()));
  if (!key) return;
  const std::string signature =
      SignRelease(version, DigestOf(compressed.Memory(), static_cast<size_t>(compressed.Size())),
                  DigestOf(bytes.data(), bytes.size()), *key);
  WriteFile(SignatureFileName(target), reinterpret_cast<const uint8_t*>(signature.data()), signature.size());
}

// Runs one statement about a version through the database components, the number sent apart
// from the SQL's text; returns the rows it changed.
uint64_t ExecVersionSql(const DatabaseSettings& db, const String& sql, uint32_t version) {
  TUniConnectionSettings settings;
  settings.Server = Utf8ToString(db.host);
  settings.Port = static_cast<uint16_t>(db.port);
  settings.Username = Utf8ToString(db.user);
  settings.Database = Utf8ToString(db.name);
  settings.EncipheredPassword.assign(db.password.begin(), db.password.end());  // no key: taken as it is
  TUniConnection connection(settings);
  TUniQuery statement;
  statement.SetConnection(&connection);
  statement.SetSQL(sql);
  statement.SetParam(u"version", version);
  try {
    return statement.ExecSQL();
  } catch (const EDatabaseError& e) {
    throw EToolFailure{std::string("the database refused: ") + e.what()};
  }
}

// "65542" or "1.6": a version as the table holds it, or as major.minor.
uint32_t ParseVersion(const std::string& text) {
  const size_t dot = text.find('.');
  const auto number = [&](const std::string& part, uint32_t limit) {
    uint32_t value = 0;
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (part.empty() || error != std::errc() || end != part.data() + part.size() || value > limit)
      throw EUsageError{"'" + text + "' is not a version: give 65542 or 1.6"};
    return value;
  };
  if (dot == std::string::npos) return number(text, UINT32_MAX);
  return number(text.substr(0, dot), 0xFFFF) << 16 | number(text.substr(dot + 1), 0xFFFF);
}

// Rows first, so that no updater is sent to files that are gone; then, when asked, the files.
void Withdraw(const DatabaseSettings& db, uint32_t version, const String& folder, bool deleteFiles) {
  if (!db.given) throw EUsageError{"withdraw needs --db HOST:PORT with --db-user and --db-name"};
  if (deleteFiles && folder.empty()) throw EUsageError{"--delete-files needs the FOLDER the files are in"};
  const uint64_t rows = ExecVersionSql(db, u"DELETE FROM `versions` WHERE `version` = :version", version);
  WriteStdOut("withdrew version " + VersionText(version) + ": " + std::to_string(rows) + " row(s) removed\n");
  if (!deleteFiles) return;
  const String release = folder + ReleaseFileName(version);
  for (const String& file : {release, SignatureFileName(release)}) {
    if (!FileExists(file)) continue;
    if (!RemoveFile(file)) throw EToolFailure{"could not delete " + StringToUtf8(file)};
    WriteStdOut("deleted " + StringToUtf8(file) + "\n");
  }
}

String AsFolder(String folder) {
  if (!folder.empty() && folder.back() != u'/' && folder.back() != u'\\') folder += u'/';
  return folder;
}

const char kUsage[] =
    "usage: quorvex-release [--sign KEYFILE] PROGRAM FOLDER [--db HOST:PORT --db-user U --db-password P --db-name N]"
    " | withdraw VERSION [FOLDER] --db ... [--delete-files] | keygen KEYFILE | pubkey KEYFILE | --version PROGRAM"
    " | --help";

void Release(const std::vector<String>& args) {
  std::vector<std::string> words;
  DatabaseSettings db;
  std::optional<String> keyFile;
  bool deleteFiles = false;
  // The password is best not on the command line, where ps and the shell's history show it.
  if (const char* password = std::getenv("QUORVEX_DB_PASSWORD")) db.password = password;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string word = StringToUtf8(args[i]);
    auto value = [&]() -> std::string {
      if (i + 1 >= args.size()) throw EUsageError{word + " needs a value"};
      return StringToUtf8(args[++i]);
    };
    if (word == "--db") {
      const std::string address = value();
      const size_t colon = address.rfind(':');
      db.host = address.substr(0, colon);
      if (colon != std::string::npos) {
        const std::string port = address.substr(colon + 1);
        unsigned number = 0;
        const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), number);
        if (error != std::errc() || end != port.data() + port.size() || number == 0 || number > 65535)
          throw EUsageError{"--db wants HOST:PORT with a port from 1 to 65535, not '" + address + "'"};
        db.port = number;
      }
      db.given = true;
    } else if (word == "--db-user") {
      db.user = value();
    } else if (word == "--db-password") {
      db.password = value();
    } else if (word == "--db-name") {
      db.name = value();
    } else if (word == "--sign") {
      keyFile = Utf8ToString(value());
    } else if (word == "--delete-files") {
      deleteFiles = true;
    } else {
      words.push_back(word);
    }
  }
  if (words.size() == 2 && words[0] == "--version") {
    WriteStdOut(VersionText(VersionOf(Utf8ToString(words[1]))) + "\n");
    return;
  }
  if (words.size() == 2 && words[0] == "keygen") {
    KeyGen(Utf8ToString(words[1]));
    return;
  }
  if ((words.size() == 2 || words.size() == 3) && words[0] == "withdraw") {
    Withdraw(db, ParseVersion(words[1]), words.size() == 3 ? AsFolder(Utf8ToString(words[2])) : String(), deleteFiles);
    return;
  }
  if (words.size() == 2 && words[0] == "pubkey") {
    const TSecretKey secret = ReadKeyFile(Utf8ToString(words[1]));
    WriteStdOut(PublicKeyText(*PublicKeyOf(secret)) + "\n");
    return;
  }
  if (words.size() == 1 && (words[0] == "--help" || words[0] == "help" || words[0] == "-h")) {
    WriteStdOut(std::string(kUsage) + "\n");
    return;
  }
  if (words.size() != 2) throw EUsageError{std::string(kUsage)};
  const std::optional<TSecretKey> key = keyFile ? std::optional<TSecretKey>(ReadKeyFile(*keyFile)) : std::nullopt;
  const String program = Utf8ToString(words[0]);
  const String folder = AsFolder(Utf8ToString(words[1]));
  const uint32_t version = VersionOf(program);
  const String name = ReleaseFileName(version);
  WriteRelease(program, folder + name, static_cast<int32_t>(version), key);
  const std::string sql = "INSERT INTO `versions` (`version`) VALUES (" + std::to_string(version) + ");";
  WriteStdOut("version " + VersionText(version) + "\nwrote " + StringToUtf8(folder + name) + "\n" +
              (key ? "wrote " + StringToUtf8(SignatureFileName(folder + name)) + "\n" : std::string()) + sql + "\n");
  if (db.given) {
    ExecVersionSql(db, u"INSERT INTO `versions` (`version`) VALUES (:version)", version);
    WriteStdOut("published in " + db.name + " on " + db.host + ":" + std::to_string(db.port) + "\n");
  }
}

}  // namespace

int main(int argc, char** argv) { return RunTool("quorvex-release", argc, argv, Release); }
