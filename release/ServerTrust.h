// How the build's updater and its tools speak to their servers: the TLS the build requires, in
// one place for both. Header-only, for the programs that link the database components too.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "deployment_settings.h"
#include "platform/db/uni_dac.h"
#include "platform/net/tls.h"

// The FTP session's TLS: the CAs compiled in, or none for a plain session.
inline std::optional<TTlsTrust> FtpTlsOfTheBuild() {
  if (!deployment::kFtpTls) return std::nullopt;
  return TTlsTrust{deployment::kTlsCaPem};
}

// The fingerprints the database server's certificate is pinned to; none for a plain connection.
inline std::vector<std::string> DatabaseFingerprintsOfTheBuild() {
  return deployment::kDbTls ? ListOfFingerprints(deployment::kDbTlsFingerprints) : std::vector<std::string>();
}
