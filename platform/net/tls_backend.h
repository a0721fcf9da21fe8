// What the two TLS backends share, internal to them: their waits for the server, and the refusal
// of a certificate that is not for the host the client connected to.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "platform/net/tls.h"
#include "platform/net/tls_names.h"

// The end of a wait, timeoutMs from now; a negative timeoutMs: none.
class TTlsDeadline {
 public:
  explicit TTlsDeadline(int timeoutMs);
  // The milliseconds left, 0 once the end has passed; -1 without an end.
  int Left() const;

 private:
  bool fEndless;
  std::chrono::steady_clock::time_point fEnd;
};

// One wait for the server's next handshake bytes, in the caller's slice: true when fill (one read
// of the socket within the milliseconds it is given; false at the connection's end) brought some,
// false when the slice ended with time left. Fails when the server closed the connection or the
// handshake's time ran out.
bool AwaitHandshakeBytes(const TTlsDeadline& deadline, const TTlsSliceWait& slice,
                         const std::function<bool(int timeoutMs)>& fill);

// Fails with ETlsError, naming the host and the certificate's subject, unless names are for host.
void RequireCertificateForHost(const TCertificateNames& names, const std::string& host, const std::string& subject);
