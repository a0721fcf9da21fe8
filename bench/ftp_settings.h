// The FTP settings the benchmarks download with, put in the parameter store as quorvex.zkc
// would hold them: FTP_Host, FTP_Port, FTP_Username, FTP_Password and Ftp_Path.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "updater/UnitMain.h"

inline void UseFtpSettings(const std::string& host, uint16_t port, const std::string& user,
                           const std::string& password, const std::string& folder) {
  ZKCryptorEngine = std::make_unique<TZKCryptorEngine>(u"bench");
  const auto text = [](const String& key, const std::string& value) {
    auto param = std::make_unique<TZKCryptorParam>(cptString);
    param->SetStringParam(Utf8ToString(value));
    ZKCryptorEngine->Params.AddOrSetValue(key, std::move(param));
  };
  text(u"FTP_Host", host);
  text(u"FTP_Username", user);
  text(u"FTP_Password", password);
  text(u"Ftp_Path", folder);
  auto portParam = std::make_unique<TZKCryptorParam>(cptUInt16);
  portParam->SetUInt16Param(port);
  ZKCryptorEngine->Params.AddOrSetValue(u"FTP_Port", std::move(portParam));
}
