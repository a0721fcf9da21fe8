// The TLS client against a server that proves itself and then sends what the input scripts. The
// server is OpenSSL in memory with a fixed certificate of the fuzzer's CA, so the handshake
// completes and the input reaches what follows it: the name check on a real certificate, Read,
// and the end of the session.
//
// The input: a byte of settings (bit 0: the server offers TLS 1.2 only; bits 1-2: the size of the
// client's reads), the host the client connects to as a line, then the server's steps, each a
// byte: 0 N BYTES data, 1 N BYTES raw bytes on the wire, 2 close_notify, 3 a key update, 4 the
// end of the script. The whole input is also a host and a certificate's names for the name rule.
//
// What must hold: the client reads only data the server sent, in order (raw bytes are never
// taken for data); it reads all of it and hears close_notify when the server sent close_notify
// and nothing raw; it never hears close_notify that was not sent.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/net/tls.h"
#include "platform/net/tls_names.h"
#include "tests/fuzz/tls_fuzz_pki.h"

namespace {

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
  TlsHostProblem(host);
}

void Require(bool holds) {
  if (!holds) __builtin_trap();
}

// Whether host is one the server's certificate is for: fuzz.example, one label under
// wild.example, or 127.0.0.1, without regard to the case of names.
bool ForTheCertificate(const std::string& host) {
  std::string lower = host;
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  const std::string wild = ".wild.example";
  const bool underWild = lower.size() > wild.size() && lower.compare(lower.size() - wild.size(), wild.size(), wild) == 0 &&
                         lower.find('.') == lower.size() - wild.size();
  return lower == "fuzz.example" || lower == "127.0.0.1" || underWild;
}

// The server's context, made once: the fixed certificate and key.
SSL_CTX* ServerContext() {
  static SSL_CTX* const ctx = [] {
    SSL_CTX* made = SSL_CTX_new(TLS_server_method());
    BIO* certificate = BIO_new_mem_buf(kFuzzServerPem, -1);
    BIO* key = BIO_new_mem_buf(kFuzzServerKeyPem, -1);
    X509* x509 = PEM_read_bio_X509(certificate, nullptr, nullptr, nullptr);
    EVP_PKEY* pkey = PEM_read_bio_PrivateKey(key, nullptr, nullptr, nullptr);
    Require(made && x509 && pkey && SSL_CTX_use_certificate(made, x509) == 1 && SSL_CTX_use_PrivateKey(made, pkey) == 1);
    X509_free(x509);
    EVP_PKEY_free(pkey);
    BIO_free(certificate);
    BIO_free(key);
    return made;
  }();
  return ctx;
}

// A loopback listener for the whole run; 0 when none could be made.
uint16_t ListenerPort(int& listener) {
  static int fd = -1;
  static uint16_t port = 0;
  if (fd < 0) {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return 0;
    port = ntohs(address.sin_port);
  }
  listener = fd;
  return port;
}

// The server's end: OpenSSL over memory, its bytes moved over the accepted socket here.
class TServer {
 public:
  TServer(int fd, bool tls12Only) : fFd(fd), fSsl(SSL_new(ServerContext())) {
    Require(fSsl != nullptr);
    if (tls12Only) SSL_set_max_proto_version(fSsl.get(), TLS1_2_VERSION);
    fIn = BIO_new(BIO_s_mem());
    fOut = BIO_new(BIO_s_mem());
    BIO_set_mem_eof_return(fIn, -1);
    SSL_set_bio(fSsl.get(), fIn, fOut);
    SSL_set_accept_state(fSsl.get());
  }
  ~TServer() { ::close(fFd); }
  TServer(const TServer&) = delete;
  TServer& operator=(const TServer&) = delete;

  // The server's side of the handshake done, once the client's has: TLS 1.3's server still has
  // the client's Finished to read. False when it is not done within a second.
  bool Finished() {
    for (int round = 0; round < 100 && !SSL_is_init_finished(fSsl.get()); ++round) {
      Pump();
      pollfd p{fFd, POLLIN, 0};
      if (!SSL_is_init_finished(fSsl.get())) ::poll(&p, 1, 10);
    }
    return SSL_is_init_finished(fSsl.get());
  }

  // What the client sent, taken; the handshake moved on; what the server answers, sent.
  void Pump() {
    char buffer[16384];
    for (;;) {
      const ssize_t n = ::recv(fFd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n <= 0) break;
      BIO_write(fIn, buffer, static_cast<int>(n));
    }
    if (!SSL_is_init_finished(fSsl.get())) SSL_do_handshake(fSsl.get());
    Flush();
  }

  void Data(const uint8_t* bytes, size_t size) {
    size_t written = 0;
    if (size > 0) Require(SSL_write_ex(fSsl.get(), bytes, size, &written) == 1 && written == size);
    Flush();
  }
  void Raw(const uint8_t* bytes, size_t size) { Send(bytes, size); }
  void CloseNotify() {
    SSL_shutdown(fSsl.get());
    Flush();
  }
  void KeyUpdate() {
    if (SSL_version(fSsl.get()) == TLS1_3_VERSION && SSL_key_update(fSsl.get(), SSL_KEY_UPDATE_REQUESTED) == 1)
      SSL_do_handshake(fSsl.get());
    Flush();
  }
  void EndOfWrites() { ::shutdown(fFd, SHUT_WR); }

 private:
  struct TFreeSsl {
    void operator()(SSL* ssl) const { SSL_free(ssl); }
  };

  void Flush() {
    char chunk[16384];
    for (int n; (n = BIO_read(fOut, chunk, sizeof chunk)) > 0;) Send(chunk, static_cast<size_t>(n));
  }
  void Send(const void* bytes, size_t size) {
    for (size_t sent = 0; sent < size;) {
      const ssize_t n = ::send(fFd, static_cast<const char*>(bytes) + sent, size - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += static_cast<size_t>(n);
    }
  }

  int fFd;
  std::unique_ptr<SSL, TFreeSsl> fSsl;
  BIO* fIn = nullptr;   // owned by fSsl
  BIO* fOut = nullptr;  // owned by fSsl
};

// What the script made the server send, as the client should see it.
struct TScripted {
  std::string data;          // every data byte, in order
  std::string dataBeforeEnd; // the data before close_notify
  bool closeNotify = false;
  bool raw = false;  // bytes that no TLS engine made went on the wire
};

TScripted RunScript(TServer& server, const uint8_t* data, size_t size) {
  TScripted sent;
  for (size_t at = 0; at < size;) {
    const uint8_t step = data[at++] % 5;
    if (step == 4) break;
    if (step == 2) {
      if (!sent.closeNotify) sent.dataBeforeEnd = sent.data;
      sent.closeNotify = true;
      server.CloseNotify();
      continue;
    }
    if (step == 3) {
      server.KeyUpdate();
      continue;
    }
    size_t length = 0;
    if (at < size) {
      const uint8_t wanted = data[at++];
      length = std::min<size_t>(wanted, size - at);
    }
    if (step == 0 && sent.closeNotify) {
      // Nothing is written after close_notify.
    } else if (step == 0) {
      server.Data(data + at, length);
      if (!sent.closeNotify) sent.data.append(reinterpret_cast<const char*>(data + at), length);
    } else {
      server.Raw(data + at, length);
      sent.raw = sent.raw || length > 0;
    }
    at += length;
  }
  if (!sent.closeNotify) sent.dataBeforeEnd = sent.data;
  server.EndOfWrites();
  return sent;
}

void Session(const uint8_t* data, size_t size) {
  if (size < 2) return;
  const uint8_t settings = data[0];
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const size_t line = std::min(rest.find('\n'), size_t{64});
  const std::string host = rest.substr(0, line);
  const size_t scriptAt = 1 + std::min(line + 1, rest.size());
  static const size_t kReadSizes[] = {1, 7, 1000, 65536};
  const size_t readSize = kReadSizes[(settings >> 1) & 3];

  int listener = -1;
  const uint16_t port = ListenerPort(listener);
  if (port == 0) return;
  TSocket client;
  try {
    client.Connect("127.0.0.1", port, nullptr, 2000);
  } catch (const ESocketError&) {
    return;  // a loopback listener that did not answer in time: nothing of the input's
  }
  const int fd = ::accept(listener, nullptr, nullptr);
  if (fd < 0) return;
  TServer server(fd, (settings & 1) != 0);
  std::unique_ptr<TTlsChannel> channel;
  try {
    channel = TTlsChannel::Handshake(client, TTlsTrust{kFuzzCaPem}, host, nullptr, 2000, [&server](int limitMs) {
      server.Pump();
      return std::min(limitMs, 5);
    });
  } catch (const ESocketError&) {
    return;  // refused: a host the certificate is not for, among others
  }
  Require(ForTheCertificate(host));
  Require(!channel->CloseNotified());
  if (!server.Finished()) return;

  const TScripted sent = RunScript(server, data + scriptAt, size - scriptAt);
  std::string received;
  std::string buffer(readSize, '\0');
  bool failed = false;
  try {
    for (size_t got; (got = channel->Read(buffer.data(), buffer.size(), 2000)) > 0;) received.append(buffer, 0, got);
  } catch (const ESocketError&) {
    failed = true;  // a record that is not the server's, among others
  }
  Require(sent.data.compare(0, received.size(), received) == 0);
  if (!sent.closeNotify) Require(!channel->CloseNotified());
  if (sent.closeNotify && !sent.raw) {
    Require(!failed && channel->CloseNotified());
    Require(received == sent.dataBeforeEnd);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  CheckNames(std::string(reinterpret_cast<const char*>(data), size));
  Session(data, size);
  return 0;
}
