#include "tools/release/ReleaseTls.h"

#include "release/ServerTrust.h"
#include "tools/release/WholeFile.h"
#include "tools/tool_main.h"

namespace {

// A file of CA certificates is a few kilobytes; one of megabytes is not one.
constexpr int64_t kMostCaFileBytes = 1 << 20;

}  // namespace

std::optional<TTlsTrust> FtpTlsOf(const TReleaseCommandLine& line) {
  if (!line.tlsCa) return FtpTlsOfTheBuild();
  std::string pem;
  try {
    const std::unique_ptr<TMemoryStream> file = ReadWholeFile(*line.tlsCa, kMostCaFileBytes);
    if (file) pem.assign(file->Memory(), file->Memory() + file->Size());
  } catch (const std::exception& e) {
    throw EUsageError{"--tls-ca: " + std::string(e.what())};
  }
  if (pem.find("-----BEGIN CERTIFICATE-----") == std::string::npos)
    throw EUsageError{"--tls-ca: " + StringToUtf8(*line.tlsCa) + " holds no PEM certificate"};
  return TTlsTrust{pem};
}
