/*
 * Routes reads and writes through the TLS channel once StartTls has made one, and straight to the
 * socket before that; closing drops the TLS channel before the socket it wraps.
 */
#include "platform/net/connection.h"

void TConnection::Connect(const std::string& host, uint16_t port, const TSliceWait& slice, int timeoutMs) {
  Close();
  fSocket.Connect(host, port, slice, timeoutMs);
}

void TConnection::StartTls(const TTlsTrust& trust, const std::string& host, const TConnection* resumeFrom,
                           int timeoutMs, const TSliceWait& slice) {
  if (!fSocket.Connected()) throw ESocketError(u"Not connected");
  const TTlsChannel* earlier = resumeFrom ? resumeFrom->Tls() : nullptr;
  fTls = TTlsChannel::Handshake(fSocket, trust, host, earlier, timeoutMs, slice);
}

size_t TConnection::Read(void* buffer, size_t count, int timeoutMs) {
  // A closed connection reads as an end, returning 0 instead of failing.
  if (!fSocket.Connected()) return 0;
  return fTls ? fTls->Read(buffer, count, timeoutMs) : fSocket.Read(buffer, count, timeoutMs);
}

void TConnection::Write(const void* buffer, size_t count) {
  if (fTls) {
    fTls->Write(buffer, count);
  } else {
    fSocket.Write(buffer, count);
  }
}

void TConnection::Finish() {
  // Only an open socket can carry close_notify; Close follows either way.
  if (fTls && fSocket.Connected()) fTls->CloseNotify();
  Close();
}

void TConnection::Close() {
  fTls.reset();
  fSocket.Close();
}
