#include "platform/net/tls_backend.h"

TTlsDeadline::TTlsDeadline(int timeoutMs)
    : fEndless(timeoutMs < 0),
      fEnd(std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs)) {}

int TTlsDeadline::Left() const {
  if (fEndless) return -1;
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(fEnd - std::chrono::steady_clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

bool AwaitHandshakeBytes(const TTlsDeadline& deadline, const TTlsSliceWait& slice,
                         const std::function<bool(int timeoutMs)>& fill) {
  const int left = deadline.Left();
  const int wait = slice ? slice(left) : left;
  try {
    if (!fill(wait)) throw ETlsError(u"TLS: the server closed the connection during the handshake");
  } catch (const ESocketTimeout&) {
    if (wait >= left) throw ESocketTimeout(u"TLS: the handshake timed out");
    return false;
  }
  return true;
}

void RequireCertificateForHost(const TCertificateNames& names, const std::string& host, const std::string& subject) {
  if (!CertificateIsForHost(names, host))
    throw ETlsError(Utf8ToString("TLS: the server's certificate is not for " + host + " (" + subject +
                                 "): the host is not among its subject alternative names"));
}
