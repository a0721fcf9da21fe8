// The TLS client against whatever a server sends: the input, split at its first line break, is
// a host and the names of a certificate (one a line, "D" a DNS name, "A" an address's bytes) for
// the name check; the whole input is also what a server sends the client's handshake before it
// closes. The handshake ends with an error, within its limit, and nothing else happens.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/net/tls.h"
#include "platform/net/tls_names.h"

namespace {

// A CA that signed nothing the input could hold: no handshake can succeed.
const char kCa[] =
    "-----BEGIN CERTIFICATE-----\n"
    "MIIBeDCCAR+gAwIBAgIUVXMnASFTmwdlek3ZWsvPtlf0Zg8wCgYIKoZIzj0EAwIw\n"
    "EjEQMA4GA1UEAwwHZnV6eiBDQTAeFw0yNjEyMTQwMDI5NTVaFw0zNjEyMTEwMDI5\n"
    "NTVaMBIxEDAOBgNVBAMMB2Z1enogQ0EwWTATBgcqhkjOPQIBBggqhkjOPQMBBwNC\n"
    "AASGLfxTGWUnwUXyBGfhkiFHQGsHk4cEqjnkD2tAOpnhrsZqUfP0r/rEtigO0lYC\n"
    "rrZvQDjc/5pwDP+AVNaGRsWmo1MwUTAdBgNVHQ4EFgQUTD2J31LimJlhPhOvxGP1\n"
    "i3M4t6UwHwYDVR0jBBgwFoAUTD2J31LimJlhPhOvxGP1i3M4t6UwDwYDVR0TAQH/\n"
    "BAUwAwEB/zAKBggqhkjOPQQDAgNHADBEAiBu/plWtUBO9zqQ2pPWQgQi3qu3yQaQ\n"
    "9LQDfz5CftkB5wIgKOL7jc3yCq9MWetf1f8duOg7t1n7l7YczmRe7BCyAXg=\n"
    "-----END CERTIFICATE-----\n";

void CheckNames(const std::string& input) {
  const size_t end = input.find('\n');
  const std::string host = input.substr(0, end);
  TCertificateNames names;
  for (size_t at = end; at != std::string::npos && at + 1 < input.size();) {
    const size_t next = input.find('\n', at + 1);
    const std::string line = input.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
    if (!line.empty()) (line[0] == 'A' ? names.Addresses : names.Dns).push_back(line.substr(1));
    at = next;
  }
  CertificateIsForHost(names, host);
  IsDottedAddress(host);
}

void Handshake(const uint8_t* data, size_t size) {
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, 1) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (listener >= 0) ::close(listener);
    return;
  }
  TSocket client;
  client.Connect("127.0.0.1", ntohs(address.sin_port));
  const int server = ::accept(listener, nullptr, nullptr);
  ::close(listener);
  if (server < 0) return;
  // What the server says comes at once, then the end: the client never waits out its limit.
  for (size_t sent = 0; sent < size;) {
    const ssize_t n = ::send(server, data + sent, size - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  ::shutdown(server, SHUT_WR);
  try {
    TTlsChannel::Handshake(client, TTlsTrust{kCa}, "127.0.0.1", nullptr, 2000, nullptr);
    __builtin_trap();  // no input proves itself with a certificate of that CA
  } catch (const ESocketError&) {
  }
  ::close(server);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  CheckNames(std::string(reinterpret_cast<const char*>(data), size));
  Handshake(data, size);
  return 0;
}
