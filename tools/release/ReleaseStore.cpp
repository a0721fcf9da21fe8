#include "tools/release/ReleaseStore.h"

#include "tools/release/ReleaseCommandLine.h"
#include "tools/release/StoreBackends.h"
#include "tools/tool_main.h"

namespace {

constexpr std::string_view kFtpScheme = "ftp://";
const std::string kFtpForm = "ftp://USER@HOST[:PORT]/FOLDER/";

// Returns -1 for any non-hex character, which Unescaped treats as a bad escape.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// %XX escapes, as an address carries characters such as '@' in a user name; a control
// character, or an escape that is none, makes no address.
std::string Unescaped(const std::string& text, const std::string& address) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      // Two characters must follow the '%': "a%4" fails, and "%40" becomes '@'. The
      // control-character check runs after decoding, so "%0A" is refused too.
      const int high = i + 2 < text.size() ? HexDigit(text[i + 1]) : -1;
      const int low = high >= 0 ? HexDigit(text[i + 2]) : -1;
      if (low < 0) throw EUsageError{"'" + address + "' has a % that is no %XX escape"};
      c = static_cast<char>(high * 16 + low);
      i += 2;
    }
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
      throw EUsageError{"'" + address + "' holds a control character"};
    out += c;
  }
  return out;
}

}  // namespace

std::string TFtpAddress::Text() const {
  return std::string(kFtpScheme) + User + "@" + Host + ":" + std::to_string(Port) + Folder;
}

bool IsFtpAddress(const std::string& destination) { return destination.rfind(kFtpScheme, 0) == 0; }

TFtpAddress ParseFtpAddress(const std::string& destination) {
  // Assumes IsFtpAddress has already matched the scheme.
  const std::string rest = destination.substr(kFtpScheme.size());
  const size_t slash = rest.find('/');
  const std::string authority = rest.substr(0, slash);
  const size_t at = authority.rfind('@');
  if (at == std::string::npos || at == 0)
    throw EUsageError{"'" + destination + "' names no user: give " + kFtpForm};
  // Any ':' in the user part is taken as a password.
  if (authority.substr(0, at).find(':') != std::string::npos)
    throw EUsageError{"'" + destination + "' holds a password: give it in QUORVEX_FTP_PASSWORD instead"};
  TFtpAddress address;
  address.User = Unescaped(authority.substr(0, at), destination);
  const std::string hostPort = authority.substr(at + 1);
  // Without a colon, the whole string is the host and the port stays 21.
  const size_t colon = hostPort.rfind(':');
  address.Host = hostPort.substr(0, colon);
  if (address.Host.empty()) throw EUsageError{"'" + destination + "' names no host: give " + kFtpForm};
  if (colon != std::string::npos) {
    const std::optional<uint16_t> port = ParsePortNumber(hostPort.substr(colon + 1));
    if (!port) throw EUsageError{"'" + destination + "' has no port from 1 to 65535"};
    address.Port = *port;
  }
  address.Folder = slash == std::string::npos ? "/" : Unescaped(rest.substr(slash), destination);
  if (address.Folder.back() != '/') address.Folder += '/';
  return address;
}

void CheckDestination(const std::string& destination) {
  // The parsed address is discarded; only its exceptions matter here.
  if (IsFtpAddress(destination)) ParseFtpAddress(destination);
}

std::unique_ptr<TReleaseStore> OpenReleaseStore(const std::string& destination, const std::string& ftpPassword,
                                                const std::optional<TTlsTrust>& ftpTls) {
  if (IsFtpAddress(destination)) return OpenFtpStore(ParseFtpAddress(destination), ftpPassword, ftpTls);
  return OpenFolderStore(Utf8ToString(destination));
}
