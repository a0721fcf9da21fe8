// What the two TLS backends share, internal to them: their waits for the server, and the refusal
// of a certificate that is not for the host the client connected to.
#pragma once

#include <functional>
#include <string>

#include "platform/net/tls.h"
#include "platform/net/tls_names.h"

// One wait for the server's next handshake bytes, in the caller's slice: true when fill (one read
// of the socket within the milliseconds it is given; false at the connection's end) brought some,
// false when the slice ended with time left. Fails when the server closed the connection or the
// handshake's time ran out.
bool AwaitHandshakeBytes(const TDeadline& deadline, const TSliceWait& slice,
                         const std::function<bool(int timeoutMs)>& fill);

// Fails with ETlsError, naming the host and the certificate's subject, unless names are for host.
void RequireCertificateForHost(const TCertificateNames& names, const std::string& host, const std::string& subject);
