// quorvex-release: publishes a build of the main program for the updater.
//   quorvex-release PROGRAM FOLDER [--db HOST:PORT --db-user USER --db-password PASSWORD --db-name NAME]
//     reads PROGRAM's version from its version resource, writes FOLDER/Quorvex_<version> (one
//     zlib stream of the whole file), prints the SQL that publishes the version, and runs it
//     when database settings are given.
//   quorvex-release --version PROGRAM
//     prints the version as the updater reads it: number, then major.minor.
#include <mysql.h>

#include <cstdio>
#include <string>
#include <vector>
#include <zlib.h>

#include "platform/os/console.h"
#include "platform/os/file_stream.h"
#include "platform/os/file_system.h"
#include "platform/os/file_version.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/zlib_streams.h"

namespace {

constexpr int kBadInput = 2;

struct Failure {
  std::string message;
};

struct DatabaseSettings {
  std::string host, user, password, name;
  unsigned port = 3306;
  bool given = false;
};

uint32_t VersionOf(const String& program) {
  if (!FileExists(program)) throw Failure{"no file " + StringToUtf8(program)};
  std::vector<uint8_t> block(FileVersionInfoSize(program));
  TFixedFileInfo info{};
  if (block.empty() || !FileVersionInfo(program, block) || !VerQueryFixedFileInfo(block, info))
    throw Failure{StringToUtf8(program) + " is not a program with a version resource"};
  return info.dwFileVersionMS;
}

// The compressed file is written beside its final name and put in place when complete.
void WriteRelease(const String& program, const String& target) {
  WriteReplacing(target, target + u".partial", [&](TFileStream& out) {
    TFileStream in(program, TFileMode::fmOpenRead);
    TZCompressionStream compressor(out, Z_BEST_COMPRESSION, 15, 8, Z_DEFAULT_STRATEGY);
    compressor.CopyFrom(in, TStream::kCopyBlockSize);
    compressor.Finish();
  });
}

void RunSql(const DatabaseSettings& db, const std::string& sql) {
  MYSQL* mysql = mysql_init(nullptr);
  unsigned timeout = 15;
  mysql_options(mysql, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
  const bool ok = mysql_real_connect(mysql, db.host.c_str(), db.user.c_str(), db.password.c_str(), db.name.c_str(),
                                     db.port, nullptr, 0) &&
                  mysql_query(mysql, sql.c_str()) == 0;
  const std::string error = ok ? "" : mysql_error(mysql);
  mysql_close(mysql);
  if (!ok) throw Failure{"the database refused: " + error};
}

int Main(const std::vector<String>& args) {
  std::vector<std::string> words;
  DatabaseSettings db;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string word = StringToUtf8(args[i]);
    auto value = [&]() -> std::string {
      if (i + 1 >= args.size()) throw Failure{word + " needs a value"};
      return StringToUtf8(args[++i]);
    };
    if (word == "--db") {
      const std::string address = value();
      const size_t colon = address.rfind(':');
      db.host = address.substr(0, colon);
      if (colon != std::string::npos) db.port = static_cast<unsigned>(std::stoul(address.substr(colon + 1)));
      db.given = true;
    } else if (word == "--db-user") {
      db.user = value();
    } else if (word == "--db-password") {
      db.password = value();
    } else if (word == "--db-name") {
      db.name = value();
    } else {
      words.push_back(word);
    }
  }
  if (words.size() == 2 && words[0] == "--version") {
    WriteStdOut(VersionText(VersionOf(Utf8ToString(words[1]))) + "\n");
    return 0;
  }
  if (words.size() != 2)
    throw Failure{"usage: quorvex-release PROGRAM FOLDER [--db HOST:PORT --db-user U --db-password P --db-name N]"};
  const String program = Utf8ToString(words[0]);
  String folder = Utf8ToString(words[1]);
  if (!folder.empty() && folder.back() != u'/' && folder.back() != u'\\') folder += u'/';
  const uint32_t version = VersionOf(program);
  const String name = Format(u"Quorvex_%d", {IntToStr(static_cast<int32_t>(version))});
  WriteRelease(program, folder + name);
  const std::string sql = "INSERT INTO `versions` (`version`) VALUES (" + std::to_string(version) + ");";
  WriteStdOut("version " + VersionText(version) + "\nwrote " + StringToUtf8(folder + name) + "\n" + sql + "\n");
  if (db.given) {
    RunSql(db, sql);
    WriteStdOut("published in " + db.name + " on " + db.host + ":" + std::to_string(db.port) + "\n");
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Main(CommandLineArguments(argc, argv));
  } catch (const Failure& f) {
    WriteStdErr("quorvex-release: " + f.message + "\n");
  } catch (const std::exception& e) {
    WriteStdErr(std::string("quorvex-release: ") + e.what() + "\n");
  }
  return kBadInput;
}
