#include "tools/release/ReleaseDatabase.h"

#include "platform/db/uni_dac.h"
#include "tools/tool_main.h"

namespace {

TUniConnectionSettings ConnectionSettings(const TDatabaseSettings& db) {
  TUniConnectionSettings settings;
  settings.Server = Utf8ToString(db.host);
  settings.Port = static_cast<uint16_t>(db.port);
  settings.Username = Utf8ToString(db.user);
  settings.Database = Utf8ToString(db.name);
  settings.EncipheredPassword.assign(db.password.begin(), db.password.end());  // no key: taken as it is
  settings.Bounds = db.bounds;
  return settings;
}

[[noreturn]] void Refused(const std::exception& e) {
  throw EToolFailure{std::string("the database refused: ") + e.what()};
}

}  // namespace

uint64_t ExecVersionSql(const TDatabaseSettings& db, const String& sql, uint32_t version) {
  TUniConnection connection(ConnectionSettings(db));
  TUniQuery statement;
  statement.SetConnection(&connection);
  statement.SetSQL(sql);
  statement.SetParam(u"version", version);
  try {
    return statement.ExecSQL();
  } catch (const EDatabaseError& e) {
    Refused(e);
  }
}

std::set<uint32_t> PublishedVersions(const TDatabaseSettings& db) {
  TUniConnection connection(ConnectionSettings(db));
  TUniQuery query;
  query.SetConnection(&connection);
  query.SetSQL(u"SELECT `version` FROM `versions`");
  std::set<uint32_t> versions;
  try {
    for (query.Open(); !query.Eof(); query.Next())
      versions.insert(static_cast<uint32_t>(query.FieldByName(u"version").AsLargeInt()));
  } catch (const EDatabaseError& e) {
    Refused(e);
  } catch (const EConvertError& e) {
    Refused(e);
  }
  return versions;
}

std::string DatabaseText(const TDatabaseSettings& db) {
  return "the database " + db.name + " on " + db.host + ":" + std::to_string(db.port);
}
