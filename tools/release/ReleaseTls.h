// TLS for the tool's servers, as the updater of its build speaks it unless options say else.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/net/tls.h"
#include "tools/release/ReleaseCommandLine.h"

// The FTP session's: the CAs of --tls-ca, else the build's when it requires TLS; none (plain)
// otherwise. A --tls-ca file that holds no certificate is a usage error. (The database's
// fingerprints, when --db-fingerprints is not given, are DatabaseFingerprintsOfTheBuild's.)
std::optional<TTlsTrust> FtpTlsOf(const TReleaseCommandLine& line);
