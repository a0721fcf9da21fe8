// The sample main program's builds kept as fixtures, and the FTP settings file tests give the
// updater to reach a test server.
#pragma once

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "deployment_settings.h"
#include "settings/ZKCryptorEngine.h"

inline const std::string kPeFixtures = std::string(QUORVEX_FIXTURES_DIR) + "/pe/";

// The bytes of tests/fixtures/pe/Quorvex-<version>.exe.
inline std::string FixtureText(const std::string& version) {
  std::ifstream in(kPeFixtures + "Quorvex-" + version + ".exe", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// quorvex.zkc with the five FTP settings for a server on 127.0.0.1.
inline void WriteFtpParameterFile(const String& fileName, uint16_t port, bool withHost = true) {
  TZKCryptorEngine engine(deployment::kCryptKey);
  auto text = [&](const String& key, const String& value) {
    auto param = std::make_unique<TZKCryptorParam>(cptString);
    param->SetStringParam(value);
    engine.Params.Add(key, std::move(param));
  };
  if (withHost) text(u"FTP_Host", u"127.0.0.1");
  text(u"FTP_Username", u"quorvex");
  text(u"FTP_Password", u"s3cret");
  text(u"Ftp_Path", u"/pub/");
  auto portParam = std::make_unique<TZKCryptorParam>(cptUInt16);
  portParam->SetUInt16Param(port);
  engine.Params.Add(u"FTP_Port", std::move(portParam));
  engine.SaveToFile(fileName);
}
