/*
 * Holds the handshake wait and the host check that both TLS backends call, so they fail alike with
 * the same messages.
 */
#include "platform/net/tls_backend.h"

bool AwaitHandshakeBytes(const TDeadline& deadline, const TSliceWait& slice,
                         const std::function<bool(int timeoutMs)>& fill) {
  const int left = deadline.Left();
  const int wait = slice ? slice(left) : left;
  try {
    if (!fill(wait)) throw ETlsError(u"TLS: the server closed the connection during the handshake");
  } catch (const ESocketTimeout&) {
    // A time-out ends the handshake only when the slice was the whole remainder; after a shorter
    // slice's the caller gets false and loops.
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
