// The FTP settings the benchmarks download with, put in the parameter store as quorvex.zkc
// would hold them: FTP_Host, FTP_Port, FTP_Username, FTP_Password and Ftp_Path.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tests/support/ftp_settings.h"
#include "updater/UnitMain.h"

inline void UseFtpSettings(const std::string& host, uint16_t port, const std::string& user,
                           const std::string& password, const std::string& folder) {
  ZKCryptorEngine = std::make_unique<TZKCryptorEngine>(u"bench");
  PutFtpSettings(*ZKCryptorEngine, {port, Utf8ToString(host), Utf8ToString(user), Utf8ToString(password),
                                    Utf8ToString(folder)});
}
