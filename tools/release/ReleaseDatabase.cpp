/*
 * Runs the release tool's statements against the versions table. Each call opens its own
 * connection from TDatabaseSettings and runs one statement, and failures go through Refused.
 * Refused turns them into an EToolFailure that tells an unreachable server, a failed TLS proof and
 * a refused login apart from an error the database answered with. PublishedVersions reads every
 * row into a set, while ExecVersionSql binds the version to the :version parameter and returns
 * what ExecSQL reports.
 */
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
  settings.TlsFingerprints = db.fingerprints;
  return settings;
}

// What went wrong, with the address: a server that cannot be reached is not one that refused.
[[noreturn]] void Refused(const TDatabaseSettings& db, const std::exception& e) {
  const std::string where = db.host + ":" + std::to_string(db.port);
  // Exceptions that are not EDatabaseError, such as conversion errors, fall through to the last
  // message with the database's answer.
  const auto* error = dynamic_cast<const EDatabaseError*>(&e);
  if (error && error->Unreachable())
    throw EToolFailure{"cannot reach the database server at " + where + ": " + e.what()};
  if (error && error->TlsRefused())
    throw EToolFailure{"the database server at " + where + " did not prove itself over TLS: " + e.what()};
  if (error && error->LoginRefused())
    throw EToolFailure{"the database server at " + where + " refused the login of " + db.user + ": " + e.what()};
  throw EToolFailure{"the database " + db.name + " at " + where + " answered: " + e.what()};
}

}  // namespace

uint64_t ExecVersionSql(const TDatabaseSettings& db, const String& sql, uint32_t version) {
  TUniConnection connection(ConnectionSettings(db));
  TUniQuery statement;
  statement.SetConnection(&connection);
  statement.SetSQL(sql);
  statement.SetParam(u"version", version);
  try {
    // Refused always throws, so the catch never falls out of the function.
    return statement.ExecSQL();
  } catch (const EDatabaseError& e) {
    Refused(db, e);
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
    Refused(db, e);
  } catch (const EConvertError& e) {
    Refused(db, e);
  }
  return versions;
}

std::string DatabaseText(const TDatabaseSettings& db) {
  return "the database " + db.name + " on " + db.host + ":" + std::to_string(db.port);
}
