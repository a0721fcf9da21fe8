// The five FTP settings the updater reads, put into a parameter store as quorvex.zkc holds them:
// the one way tests and benchmarks give the updater a server.
#pragma once

#include <cstdint>
#include <memory>

#include "deployment_settings.h"
#include "settings/ZKCryptorEngine.h"

struct TFtpSettings {
  uint16_t Port = 21;
  String Host = u"127.0.0.1";  // empty: no FTP_Host at all
  String Username = u"quorvex";
  String Password = u"s3cret";
  String Path = u"/pub/";
};

inline void PutFtpSettings(TZKCryptorEngine& engine, const TFtpSettings& settings) {
  const auto text = [&](const String& key, const String& value) {
    auto param = std::make_unique<TZKCryptorParam>(cptString);
    param->SetStringParam(value);
    engine.Params.AddOrSetValue(key, std::move(param));
  };
  if (!settings.Host.empty()) text(u"FTP_Host", settings.Host);
  text(u"FTP_Username", settings.Username);
  text(u"FTP_Password", settings.Password);
  text(u"Ftp_Path", settings.Path);
  auto port = std::make_unique<TZKCryptorParam>(cptUInt16);
  port->SetUInt16Param(settings.Port);
  engine.Params.AddOrSetValue(u"FTP_Port", std::move(port));
}

// quorvex.zkc, enciphered with the build's key, for a server on 127.0.0.1.
inline void WriteFtpParameterFile(const String& fileName, uint16_t port, bool withHost = true) {
  TZKCryptorEngine engine(deployment::kCryptKey);
  TFtpSettings settings;
  settings.Port = port;
  if (!withHost) settings.Host.clear();
  PutFtpSettings(engine, settings);
  engine.SaveToFile(fileName);
}
