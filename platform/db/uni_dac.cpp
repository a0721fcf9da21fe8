#include "platform/db/uni_dac.h"

#include <mysql.h>

#include <charconv>
#include <memory>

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

}  // namespace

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
  MYSQL* mysql = mysql_init(nullptr);
  if (!mysql) throw EDatabaseError(u"Out of memory");
  const std::string pluginFolder = StringToUtf8(NoPluginFolder());
  if (mysql_optionsv(mysql, MYSQL_PLUGIN_DIR, pluginFolder.c_str()) != 0 ||
      mysql_optionsv(mysql, MARIADB_OPT_RESTRICTED_AUTH, "mysql_native_password") != 0) {
    mysql_close(mysql);
    throw EDatabaseError(u"The database client refused its security settings");
  }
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
  if (!ok) {
    const String message = Utf8ToString(mysql_error(mysql));
    mysql_close(mysql);
    throw EDatabaseError(message);
  }
  fMySql = mysql;
}

void TUniConnection::Disconnect() {
  if (fMySql) mysql_close(fMySql);
  fMySql = nullptr;
}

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
  const MYSQL_ROW row = mysql_fetch_row(result.get());
  const unsigned long* lengths = row ? mysql_fetch_lengths(result.get()) : nullptr;
  for (unsigned i = 0; i < count; ++i) {
    std::optional<std::string> value;
    if (row && row[i]) value = std::string(row[i], lengths[i]);
    fFields.push_back(TField(fields[i].name, std::move(value)));
  }
}

void TUniQuery::Close() {
  fFields.clear();
}

const TField& TUniQuery::FieldByName(const String& name) const {
  for (const TField& field : fFields)
    if (field.FieldName() == name) return field;
  throw EDatabaseError(Format(u"Field '%s' not found", {name}));
}
