#include "platform/db/uni_dac.h"

#include <mysql.h>

#include <charconv>
#include <cwctype>
#include <memory>

#include "platform/os/application_file.h"
#include "platform/os/file_system.h"
#include "platform/os/process_environment.h"
#include "platform/rtl/byte_cipher.h"

namespace {

[[noreturn]] void Fail(MYSQL* mysql) { throw EDatabaseError(Utf8ToString(mysql_error(mysql))); }

// "MySQL.Charset=utf8" -> "utf8"; empty when the options name no character set.
std::string CharsetOf(const String& options) {
  const String key = u"MySQL.Charset=";
  const size_t at = options.find(key);
  if (at == String::npos) return std::string();
  const size_t end = options.find_first_of(u"\r\n;", at);
  return StringToUtf8(options.substr(at + key.size(), end == String::npos ? String::npos : end - at - key.size()));
}

struct TResultCloser {
  void operator()(MYSQL_RES* result) const { mysql_free_result(result); }
};

struct TStatementCloser {
  void operator()(MYSQL_STMT* statement) const { mysql_stmt_close(statement); }
};

[[noreturn]] void Fail(MYSQL_STMT* statement) { throw EDatabaseError(Utf8ToString(mysql_stmt_error(statement))); }

// The SQL with each ":name" made a "?", and the names in their order. Quoted text is left alone.
std::string Placeholders(const String& sql, std::vector<String>& names) {
  String out;
  char16_t quote = 0;
  for (size_t i = 0; i < sql.size(); ++i) {
    const char16_t c = sql[i];
    if (quote) {
      if (c == quote) quote = 0;
      out += c;
    } else if (c == u'\'' || c == u'"' || c == u'`') {
      quote = c;
      out += c;
    } else if (c == u':' && i + 1 < sql.size() && (std::iswalnum(sql[i + 1]) || sql[i + 1] == u'_')) {
      size_t end = i + 1;
      while (end < sql.size() && (std::iswalnum(sql[end]) || sql[end] == u'_')) ++end;
      names.push_back(sql.substr(i + 1, end - i - 1));
      out += u'?';
      i = end - 1;
    } else {
      out += c;
    }
  }
  return StringToUtf8(out);
}

}  // namespace

void TMySqlCloser::operator()(st_mysql* mysql) const { mysql_close(mysql); }

String NoPluginFolder() { return IncludeTrailingPathDelimiter(ApplicationFileName()) + u"plugin"; }

TUniConnection::TUniConnection(TUniConnectionSettings settings) : fSettings(std::move(settings)) {}

TUniConnection::~TUniConnection() { Disconnect(); }

void TUniConnection::Connect() {
  if (fMySql) return;
  // No plugin is ever loaded: a server (or anyone on the way to it) may name one during the
  // authentication switch, and the library opens it before the list of allowed methods refuses
  // it. So the plugin folder is a path below the program's own file, which cannot be a folder
  // while the program runs; only the password method is allowed; and the variables a user's
  // environment could name plugins with are cleared (read when the library starts).
  ClearEnvironmentVariable("LIBMYSQL_PLUGINS");
  ClearEnvironmentVariable("MARIADB_PLUGIN_DIR");
  TMySqlHandle handle(mysql_init(nullptr));
  if (!handle) throw EDatabaseError(u"Out of memory");
  MYSQL* mysql = handle.get();
  const std::string pluginFolder = StringToUtf8(NoPluginFolder());
  if (mysql_optionsv(mysql, MYSQL_PLUGIN_DIR, pluginFolder.c_str()) != 0 ||
      mysql_optionsv(mysql, MARIADB_OPT_RESTRICTED_AUTH, "mysql_native_password") != 0)
    throw EDatabaseError(u"The database client refused its security settings");
  unsigned timeout = fSettings.ConnectTimeoutSeconds;
  mysql_options(mysql, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
  mysql_options(mysql, MYSQL_OPT_READ_TIMEOUT, &timeout);
  mysql_options(mysql, MYSQL_OPT_WRITE_TIMEOUT, &timeout);
  const std::string charset = CharsetOf(fSettings.SpecificOptions);
  if (!charset.empty()) mysql_options(mysql, MYSQL_SET_CHARSET_NAME, charset.c_str());

  std::string password(fSettings.EncipheredPassword.begin(), fSettings.EncipheredPassword.end());
  const std::string key = StringToUtf8(fSettings.CryptKey);
  if (!key.empty())
    CipherBytes(reinterpret_cast<uint8_t*>(password.data()), password.size(), key, TCipherDirection::Decipher);
  const bool ok = mysql_real_connect(mysql, StringToUtf8(fSettings.Server).c_str(), StringToUtf8(fSettings.Username).c_str(),
                                     password.c_str(), StringToUtf8(fSettings.Database).c_str(), fSettings.Port, nullptr,
                                     0) != nullptr;
  password.assign(password.size(), '\0');
  if (!ok) Fail(mysql);
  fMySql = std::move(handle);
}

void TUniConnection::Disconnect() { fMySql.reset(); }

TField::TField(const char* nameUtf8, std::optional<std::string> value)
    : fName(Utf8ToString(nameUtf8)), fValue(std::move(value)) {}

int64_t TField::AsLargeInt() const {
  if (!fValue) return 0;
  int64_t value = 0;
  const char* end = fValue->data() + fValue->size();
  const auto [ptr, ec] = std::from_chars(fValue->data(), end, value);
  if (ec != std::errc() || ptr != end)
    throw EConvertError(Format(u"'%s' is not a valid integer value", {Utf8ToString(*fValue)}));
  return value;
}

TUniQuery::~TUniQuery() { Close(); }

void TUniQuery::Open() {
  Close();
  if (!fConnection) throw EDatabaseError(u"Connection not defined");
  fConnection->Connect();
  MYSQL* mysql = fConnection->Handle();
  const std::string sql = StringToUtf8(fSQL);
  if (mysql_real_query(mysql, sql.data(), static_cast<unsigned long>(sql.size())) != 0) Fail(mysql);
  const std::unique_ptr<MYSQL_RES, TResultCloser> result(mysql_store_result(mysql));
  if (!result) Fail(mysql);
  const unsigned count = mysql_num_fields(result.get());
  const MYSQL_FIELD* fields = mysql_fetch_fields(result.get());
  for (unsigned i = 0; i < count; ++i) fNames.emplace_back(fields[i].name);
  while (const MYSQL_ROW row = mysql_fetch_row(result.get())) {
    const unsigned long* lengths = mysql_fetch_lengths(result.get());
    std::vector<std::optional<std::string>> values(count);
    for (unsigned i = 0; i < count; ++i)
      if (row[i]) values[i] = std::string(row[i], lengths[i]);
    fRows.push_back(std::move(values));
  }
  LoadRow();
}

void TUniQuery::Next() {
  if (!Eof()) ++fRow;
  LoadRow();
}

void TUniQuery::LoadRow() {
  fFields.clear();
  for (size_t i = 0; i < fNames.size(); ++i)
    fFields.emplace_back(fNames[i].c_str(), Eof() ? std::nullopt : fRows[fRow][i]);
}

void TUniQuery::Close() {
  fNames.clear();
  fRows.clear();
  fRow = 0;
  fFields.clear();
}

uint64_t TUniQuery::ExecSQL() {
  Close();
  if (!fConnection) throw EDatabaseError(u"Connection not defined");
  fConnection->Connect();
  std::vector<String> names;
  const std::string sql = Placeholders(fSQL, names);
  const std::unique_ptr<MYSQL_STMT, TStatementCloser> statement(mysql_stmt_init(fConnection->Handle()));
  if (!statement) Fail(fConnection->Handle());
  if (mysql_stmt_prepare(statement.get(), sql.data(), static_cast<unsigned long>(sql.size())) != 0)
    Fail(statement.get());
  std::vector<long long> values(names.size());
  std::vector<MYSQL_BIND> binds(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    const auto found = fParams.find(names[i]);
    if (found == fParams.end()) throw EDatabaseError(Format(u"Parameter '%s' not found", {names[i]}));
    values[i] = found->second;
    binds[i] = MYSQL_BIND{};
    binds[i].buffer_type = MYSQL_TYPE_LONGLONG;
    binds[i].buffer = &values[i];
  }
  if (!binds.empty() && mysql_stmt_bind_param(statement.get(), binds.data()) != 0) Fail(statement.get());
  if (mysql_stmt_execute(statement.get()) != 0) Fail(statement.get());
  return static_cast<uint64_t>(mysql_stmt_affected_rows(statement.get()));
}

const TField& TUniQuery::FieldByName(const String& name) const {
  for (const TField& field : fFields)
    if (field.FieldName() == name) return field;
  throw EDatabaseError(Format(u"Field '%s' not found", {name}));
}
