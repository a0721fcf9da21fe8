// The database components, standing in for UniDAC with its MySQL provider, on MariaDB
// Connector/C: a connection that opens on the first query and stays open, a query that reads
// one result set, and a statement with whole-number parameters that changes rows. Each step
// (connecting, then a query and its rows, or a statement) runs within the connection's bounds of
// time, packet size, rows and memory; a step cut at a bound fails in our words and closes the
// connection.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/db/database_link.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/system.h"

class EDatabaseError : public Exception {
 public:
  using Exception::Exception;
  // The library's or the server's error number; 0 for an error of ours.
  EDatabaseError(const String& message, unsigned errorCode) : Exception(message), fErrorCode(errorCode) {}
  unsigned ErrorCode() const { return fErrorCode; }
  // The server could not be reached at all: no host, no listener, no answer to the connect.
  bool Unreachable() const;
  // The server refused the account's login.
  bool LoginRefused() const;
  // The connection's TLS failed: no TLS at the server, or a certificate that is not pinned.
  bool TlsRefused() const;

 private:
  unsigned fErrorCode = 0;
};

class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

struct TUniConnectionSettings {
  String ProviderName;
  uint16_t Port = 0;
  String SpecificOptions;  // "MySQL.Charset=utf8"
  bool Pooling = false;
  bool LoginPrompt = true;
  String Database;
  String Username;
  String Server;
  std::vector<uint8_t> EncipheredPassword;
  String CryptKey;                   // deciphers the password when the connection opens
  unsigned ConnectTimeoutSeconds = 15;  // an unreachable server must not hang the window for minutes
  TDatabaseBounds Bounds;
  // Not empty: the connection is TLS 1.2 or later, and the server's certificate must have one of
  // these SHA-1 fingerprints (40 hexadecimal digits); a server without TLS, or with another
  // certificate, is refused before the password is sent.
  std::vector<std::string> TlsFingerprints;
};

// The fingerprints of a list separated by commas, each as openssl prints it or as 40 hexadecimal
// digits. A fingerprint the library would not take fails with EDatabaseError naming it.
std::vector<std::string> ListOfFingerprints(const std::string& list);

// Makes the MySQL provider available to connections.
class TMySQLUniProvider : public TObject {};

// The plugin folder given to the database library: the program's own file name followed by
// "plugin", a path that cannot be a folder while the program runs, so no plugin can be loaded.
String NoPluginFolder();

class TUniConnection : public TObject {
 public:
  explicit TUniConnection(TUniConnectionSettings settings);
  ~TUniConnection() override;
  TUniConnection(const TUniConnection&) = delete;
  TUniConnection& operator=(const TUniConnection&) = delete;

  bool Connected() const { return fLink != nullptr; }
  // The server and port it connects to, for the log.
  std::string Where() const { return StringToUtf8(fSettings.Server) + ":" + std::to_string(fSettings.Port); }
  // How the open connection is protected, for the log: "without TLS", or its TLS version and the
  // pinned certificate it showed.
  std::string Protection() const;
  // Fails with EDatabaseError carrying the server's or the connector's message, or naming the
  // bound that ended the step.
  void Connect();
  void Disconnect();

  // Runs step on the connection, connecting first when it is not connected, as one bounded step.
  // The step runs on a worker: it owns what it touches (captured by value), and never the
  // caller's objects. Any failure closes the connection.
  void RunStep(std::function<void(TDatabaseLink&)> step);
  const TDatabaseBounds& Bounds() const { return fSettings.Bounds; }

 private:
  TUniConnectionSettings fSettings;
  std::shared_ptr<TDatabaseLink> fLink;  // connected
};

class TField {
 public:
  TField(const char* nameUtf8, std::optional<std::string> value);
  const String& FieldName() const { return fName; }
  // NULL gives 0; a value that is not a whole number fails with EConvertError.
  int64_t AsLargeInt() const;

 private:
  String fName;
  std::optional<std::string> fValue;
};

using TDatabaseRow = std::vector<std::optional<std::string>>;

class TUniQuery : public TObject {
 public:
  TUniQuery() = default;
  ~TUniQuery() override;

  void SetConnection(TUniConnection* connection) { fConnection = connection; }
  void SetSQL(const String& text) { fSQL = text; }

  // Connects the connection when it is not connected, runs the SQL and holds its rows, the
  // first one current. More rows than the connection's bounds allow fail it.
  void Open();
  void Close();
  // Whether the rows are all passed (at once when there are none); the fields are then NULL.
  bool Eof() const { return fRow >= fRows.size(); }
  void Next();
  // Fails with EDatabaseError "Field 'NAME' not found" for a name the result does not have.
  const TField& FieldByName(const String& name) const;

  // A whole number for the parameter ":name" of the SQL, sent apart from the SQL's text.
  void SetParam(const String& name, int64_t value) { fParams[name] = value; }
  // Connects when needed and runs SQL that returns no rows, its ":name" parameters bound;
  // returns the number of rows changed. Fails with EDatabaseError.
  uint64_t ExecSQL();

 private:
  TUniConnection* fConnection = nullptr;
  String fSQL;
  void LoadRow();

  std::vector<std::string> fNames;
  std::vector<TDatabaseRow> fRows;
  size_t fRow = 0;
  std::vector<TField> fFields;  // the current row's
  std::map<String, int64_t> fParams;
};
