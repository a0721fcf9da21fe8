// The database components, standing in for UniDAC with its MySQL provider, on MariaDB
// Connector/C: a connection that opens on the first query and stays open, and a query that
// reads one result set.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/system.h"

class EDatabaseError : public Exception {
 public:
  using Exception::Exception;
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
};

// Makes the MySQL provider available to connections.
class TMySQLUniProvider : public TObject {};

struct st_mysql;

// The plugin folder given to the database library: the program's own file name followed by
// "plugin", a path that cannot be a folder while the program runs, so no plugin can be loaded.
String NoPluginFolder();

class TUniConnection : public TObject {
 public:
  explicit TUniConnection(TUniConnectionSettings settings);
  ~TUniConnection() override;
  TUniConnection(const TUniConnection&) = delete;
  TUniConnection& operator=(const TUniConnection&) = delete;

  const TUniConnectionSettings& Settings() const { return fSettings; }
  bool Connected() const { return fMySql != nullptr; }
  // Fails with EDatabaseError carrying the server's or the connector's message.
  void Connect();
  void Disconnect();

  st_mysql* Handle() const { return fMySql; }

 private:
  TUniConnectionSettings fSettings;
  st_mysql* fMySql = nullptr;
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

class TUniQuery : public TObject {
 public:
  TUniQuery() = default;
  ~TUniQuery() override;

  void SetConnection(TUniConnection* connection) { fConnection = connection; }
  void SetSQL(const String& text) { fSQL = text; }

  // Connects the connection when it is not connected, runs the SQL and holds its first row.
  void Open();
  void Close();
  // Fails with EDatabaseError "Field 'NAME' not found" for a name the result does not have.
  const TField& FieldByName(const String& name) const;

 private:
  TUniConnection* fConnection = nullptr;
  String fSQL;
  std::vector<TField> fFields;
};
