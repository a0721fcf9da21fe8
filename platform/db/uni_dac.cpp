#include "platform/db/uni_dac.h"

#include <errmsg.h>
#include <mysql.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cwctype>
#include <memory>

#include "platform/os/application_file.h"
#include "platform/os/file_system.h"
#include "platform/os/process_environment.h"
#include "platform/rtl/byte_cipher.h"

namespace {

[[noreturn]] void Fail(MYSQL* mysql) {
  const unsigned code = mysql_errno(mysql);
  // The library's words name no limit. A packet past the limit ends the connection, and this
  // library then reports only that the connection was lost: both are said.
  if (code == CR_NET_PACKET_TOO_LARGE || code == CR_SERVER_LOST) {
    size_t limit = 0;
    mysql_get_optionv(mysql, MYSQL_OPT_MAX_ALLOWED_PACKET, &limit);
    throw EDatabaseError(Format(u"The answer broke off (%s), as it does at a packet larger than %s bytes",
                                {Utf8ToString(mysql_error(mysql)), IntToStr(static_cast<int64_t>(limit))}),
                         code);
  }
  throw EDatabaseError(Utf8ToString(mysql_error(mysql)), code);
}

// "MySQL.Charset=utf8" -> "utf8"; empty when the options name no character set.
std::string CharsetOf(const String& options) {
  const String key = u"MySQL.Charset=";
  const size_t at = options.find(key);
  if (at == String::npos) return std::string();
  const size_t end = options.find_first_of(u"\r\n;", at);
  return StringToUtf8(options.substr(at + key.size(), end == String::npos ? String::npos : end - at - key.size()));
}

struct TStatementCloser {
  void operator()(MYSQL_STMT* statement) const { mysql_stmt_close(statement); }
};

[[noreturn]] void Fail(MYSQL_STMT* statement) {
  throw EDatabaseError(Utf8ToString(mysql_stmt_error(statement)), mysql_stmt_errno(statement));
}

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

std::vector<std::string> ListOfFingerprints(const std::string& list) {
  std::vector<std::string> prints;
  size_t at = 0;
  while (at <= list.size()) {
    const size_t comma = std::min(list.find(',', at), list.size());
    std::string hex;
    for (char c : list.substr(at, comma - at))
      if (c != ':' && c != ' ') hex += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    at = comma + 1;
    if (hex.empty()) continue;
    if (hex.size() != 40 || hex.find_first_not_of("0123456789abcdef") != std::string::npos)
      throw EDatabaseError(Utf8ToString("'" + hex + "' is not a SHA-1 fingerprint of 40 hexadecimal digits"));
    prints.push_back(hex);
  }
  return prints;
}

String NoPluginFolder() { return IncludeTrailingPathDelimiter(ApplicationFileName()) + u"plugin"; }

namespace {

// A new handle of the library, adopted by the link, set as the step's bounds and the
// settings have it.
MYSQL* NewHandle(TDatabaseLink& link, const TUniConnectionSettings& settings) {
  MYSQL* mysql = mysql_init(nullptr);
  if (!mysql) throw EDatabaseError(u"Out of memory");
  link.Adopt(mysql);
  const std::string pluginFolder = StringToUtf8(NoPluginFolder());
  if (mysql_optionsv(mysql, MYSQL_PLUGIN_DIR, pluginFolder.c_str()) != 0 ||
      mysql_optionsv(mysql, MARIADB_OPT_RESTRICTED_AUTH, "mysql_native_password") != 0)
    throw EDatabaseError(u"The database client refused its security settings");
  unsigned timeout = settings.ConnectTimeoutSeconds;
  mysql_options(mysql, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
  mysql_options(mysql, MYSQL_OPT_READ_TIMEOUT, &timeout);
  mysql_options(mysql, MYSQL_OPT_WRITE_TIMEOUT, &timeout);
  // Packets under the library's 8 KiB buffer are read without this check; larger ones past it
  // end the step before anything is allocated for them.
  size_t maxPacket = settings.Bounds.MaxPacketBytes;
  if (mysql_optionsv(mysql, MYSQL_OPT_MAX_ALLOWED_PACKET, &maxPacket) != 0)
    throw EDatabaseError(u"The database client refused its packet limit");
  const std::string charset = CharsetOf(settings.SpecificOptions);
  if (!charset.empty()) mysql_options(mysql, MYSQL_SET_CHARSET_NAME, charset.c_str());
  return mysql;
}

// TLS 1.2 or later, required, and the server's certificate pinned to fingerprint; the library
// checks it before it sends the login.
void RequireTls(MYSQL* mysql, const std::string& fingerprint) {
  my_bool enforce = 1;
  if (mysql_optionsv(mysql, MYSQL_OPT_SSL_ENFORCE, &enforce) != 0 ||
      mysql_optionsv(mysql, MARIADB_OPT_TLS_VERSION, "TLSv1.2,TLSv1.3") != 0 ||
      mysql_optionsv(mysql, MARIADB_OPT_TLS_PEER_FP, fingerprint.c_str()) != 0)
    throw EDatabaseError(u"The database client cannot require TLS");
}

bool FingerprintRefused(MYSQL* mysql) {
  return mysql_errno(mysql) == CR_SSL_CONNECTION_ERROR &&
         std::string(mysql_error(mysql)).find("Fingerprint verification") != std::string::npos;
}

std::string ProtectionOf(MYSQL* mysql, const std::string& fingerprint) {
  if (fingerprint.empty()) return "without TLS";
  const char* version = nullptr;
  if (mariadb_get_infov(mysql, MARIADB_CONNECTION_TLS_VERSION, &version) != 0 || !version) version = "TLS";
  const char* cipher = mysql_get_ssl_cipher(mysql);
  return std::string(version) + (cipher ? std::string(" (") + cipher + ")" : std::string()) +
         ", the server's certificate pinned as " + fingerprint;
}

// Connects and logs in on the worker. The link holds the handle from the start, so that a
// cancel reaches the socket as soon as it exists; before that the connect time-out bounds.
// With TLS, each pinned fingerprint is tried in turn (the library takes one, or a file of them,
// which would have to be written somewhere first); a certificate that is not the one tried ends
// the attempt before the password is sent.
void OpenLink(TDatabaseLink& link, const TUniConnectionSettings& settings) {
  const std::vector<std::string> plain{std::string()};
  const std::vector<std::string>& prints = settings.TlsFingerprints.empty() ? plain : settings.TlsFingerprints;
  const std::string key = StringToUtf8(settings.CryptKey);
  for (size_t attempt = 0;; ++attempt) {
    MYSQL* mysql = NewHandle(link, settings);
    const std::string& fingerprint = prints[attempt];
    if (!fingerprint.empty()) RequireTls(mysql, fingerprint);
    // Deciphered for each attempt, and wiped as soon as it is sent.
    std::string password(settings.EncipheredPassword.begin(), settings.EncipheredPassword.end());
    if (!key.empty())
      CipherBytes(reinterpret_cast<uint8_t*>(password.data()), password.size(), key, TCipherDirection::Decipher);
    const bool ok = mysql_real_connect(mysql, StringToUtf8(settings.Server).c_str(),
                                       StringToUtf8(settings.Username).c_str(), password.c_str(),
                                       StringToUtf8(settings.Database).c_str(), settings.Port, nullptr, 0) != nullptr;
    password.assign(password.size(), '\0');
    if (ok) {
      link.Describe(ProtectionOf(mysql, fingerprint));
      return;
    }
    if (attempt + 1 < prints.size() && FingerprintRefused(mysql) && !link.Cancelled()) continue;
    Fail(mysql);
  }
}

// The rows of a result as they come. Freeing a result whose rows have not all come reads the
// rest, which may never end: the socket is shut first, and the connection goes with it.
class TRowReader {
 public:
  TRowReader(TDatabaseLink& link, size_t maxRows) : fLink(link), fMaxRows(maxRows) {
    fResult = mysql_use_result(link.Handle());
    if (!fResult) Fail(link.Handle());
  }
  ~TRowReader() {
    if (!fFinished) fLink.Cancel();
    mysql_free_result(fResult);
  }
  TRowReader(const TRowReader&) = delete;
  TRowReader& operator=(const TRowReader&) = delete;

  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    const unsigned count = mysql_num_fields(fResult);
    const MYSQL_FIELD* fields = mysql_fetch_fields(fResult);
    for (unsigned i = 0; i < count; ++i) names.emplace_back(fields[i].name);
    return names;
  }

  // Every row, up to the bound; one more fails the step.
  std::vector<TDatabaseRow> Rows() {
    std::vector<TDatabaseRow> rows;
    const unsigned count = mysql_num_fields(fResult);
    while (const MYSQL_ROW row = mysql_fetch_row(fResult)) {
      if (rows.size() == fMaxRows)
        throw EDatabaseError(Format(u"The answer holds more than %s row(s)", {IntToStr(static_cast<int64_t>(fMaxRows))}));
      const unsigned long* lengths = mysql_fetch_lengths(fResult);
      TDatabaseRow values(count);
      for (unsigned i = 0; i < count; ++i)
        if (row[i]) values[i] = std::string(row[i], lengths[i]);
      rows.push_back(std::move(values));
    }
    if (mysql_errno(fLink.Handle()) != 0) Fail(fLink.Handle());
    fFinished = true;
    return rows;
  }

 private:
  TDatabaseLink& fLink;
  size_t fMaxRows;
  MYSQL_RES* fResult = nullptr;
  bool fFinished = false;
};

// A failure past a bound, in words that name the bound and the server.
String BoundText(TStepEnd end, const std::string& where, const TDatabaseBounds& bounds) {
  switch (end) {
    case TStepEnd::seDeadline:
      return Utf8ToString("the database on " + where + " did not finish answering within " +
                          std::to_string(bounds.DeadlineMs) + " ms");
    case TStepEnd::seMemory:
      return Utf8ToString("the database on " + where + " sent more than " +
                          std::to_string(bounds.MaxGrowthBytes >> 20) + " MiB in one answer");
    case TStepEnd::seDone:
    case TStepEnd::seFailed: break;
  }
  return String();
}

}  // namespace

bool EDatabaseError::Unreachable() const {
  return fErrorCode == CR_CONNECTION_ERROR || fErrorCode == CR_CONN_HOST_ERROR || fErrorCode == CR_UNKNOWN_HOST;
}

bool EDatabaseError::TlsRefused() const { return fErrorCode == CR_SSL_CONNECTION_ERROR; }

bool EDatabaseError::LoginRefused() const {
  constexpr unsigned kAccessDenied = 1045, kDatabaseAccessDenied = 1044, kAccessDeniedNoPassword = 1698;
  return fErrorCode == kAccessDenied || fErrorCode == kDatabaseAccessDenied || fErrorCode == kAccessDeniedNoPassword;
}

TUniConnection::TUniConnection(TUniConnectionSettings settings) : fSettings(std::move(settings)) {}

TUniConnection::~TUniConnection() { Disconnect(); }

void TUniConnection::Connect() {
  RunStep([](TDatabaseLink&) {});
}

void TUniConnection::RunStep(std::function<void(TDatabaseLink&)> step) {
  // No plugin is ever loaded: a server (or anyone on the way to it) may name one during the
  // authentication switch, and the library opens it before the list of allowed methods refuses
  // it. So the plugin folder is a path below the program's own file, which cannot be a folder
  // while the program runs; only the password method is allowed; and the variables a user's
  // environment could name plugins with are cleared (read when the library starts).
  ClearEnvironmentVariable("LIBMYSQL_PLUGINS");
  ClearEnvironmentVariable("MARIADB_PLUGIN_DIR");
  const bool connect = !fLink;
  std::shared_ptr<TDatabaseLink> link = connect ? std::make_shared<TDatabaseLink>() : fLink;
  fLink.reset();
  const TStepOutcome outcome =
      RunBoundedStep(link, fSettings.Bounds, [connect, settings = fSettings, step = std::move(step)](TDatabaseLink& l) {
        if (connect) OpenLink(l, settings);
        // A worker whose caller gave up during the connect sends nothing more.
        if (l.Cancelled()) throw EDatabaseError(u"The step was given up while it connected");
        step(l);
      });
  switch (outcome.End) {
    case TStepEnd::seDone: fLink = std::move(link); return;
    case TStepEnd::seFailed: std::rethrow_exception(outcome.Error);
    case TStepEnd::seDeadline:
    case TStepEnd::seMemory: throw EDatabaseError(BoundText(outcome.End, Where(), fSettings.Bounds));
  }
}

void TUniConnection::Disconnect() { fLink.reset(); }

std::string TUniConnection::Protection() const { return fLink ? fLink->Protection() : std::string(); }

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
  struct TAnswer {
    std::vector<std::string> names;
    std::vector<TDatabaseRow> rows;
  };
  auto answer = std::make_shared<TAnswer>();
  fConnection->RunStep([answer, sql = StringToUtf8(fSQL), maxRows = fConnection->Bounds().MaxRows](TDatabaseLink& link) {
    MYSQL* mysql = link.Handle();
    if (mysql_real_query(mysql, sql.data(), static_cast<unsigned long>(sql.size())) != 0) Fail(mysql);
    TRowReader reader(link, maxRows);
    answer->names = reader.Names();
    answer->rows = reader.Rows();
  });
  fNames = std::move(answer->names);
  fRows = std::move(answer->rows);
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
  std::vector<String> names;
  const std::string sql = Placeholders(fSQL, names);
  std::vector<long long> values(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    const auto found = fParams.find(names[i]);
    if (found == fParams.end()) throw EDatabaseError(Format(u"Parameter '%s' not found", {names[i]}));
    values[i] = found->second;
  }
  auto changed = std::make_shared<uint64_t>(0);
  fConnection->RunStep([changed, sql, values](TDatabaseLink& link) mutable {
    const std::unique_ptr<MYSQL_STMT, TStatementCloser> statement(mysql_stmt_init(link.Handle()));
    if (!statement) Fail(link.Handle());
    if (mysql_stmt_prepare(statement.get(), sql.data(), static_cast<unsigned long>(sql.size())) != 0)
      Fail(statement.get());
    std::vector<MYSQL_BIND> binds(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
      binds[i] = MYSQL_BIND{};
      binds[i].buffer_type = MYSQL_TYPE_LONGLONG;
      binds[i].buffer = &values[i];
    }
    if (!binds.empty() && mysql_stmt_bind_param(statement.get(), binds.data()) != 0) Fail(statement.get());
    if (mysql_stmt_execute(statement.get()) != 0) Fail(statement.get());
    *changed = static_cast<uint64_t>(mysql_stmt_affected_rows(statement.get()));
  });
  return *changed;
}

const TField& TUniQuery::FieldByName(const String& name) const {
  for (const TField& field : fFields)
    if (field.FieldName() == name) return field;
  throw EDatabaseError(Format(u"Field '%s' not found", {name}));
}
