// A connection to a server that may be made secure once connected (explicit TLS, as FTPS starts
// it): plain reads and writes on the socket until StartTls, through TLS after it. Closed by its
// owner on every path; a close from inside a loop that reads it leaves the loop finding it closed.
#pragma once

#include <memory>
#include <string>

#include "platform/net/socket.h"
#include "platform/net/tls.h"

class TConnection {
 public:
  TConnection() = default;
  ~TConnection() { Close(); }
  TConnection(const TConnection&) = delete;
  TConnection& operator=(const TConnection&) = delete;

  // See TSocket::Connect.
  void Connect(const std::string& host, uint16_t port, const TSliceWait& slice = nullptr,
               int timeoutMs = TSocket::kConnectTimeoutMs);
  // The client's TLS handshake (see TTlsChannel::Handshake); resumeFrom: a secure connection to
  // the same server whose session is offered again.
  void StartTls(const TTlsTrust& trust, const std::string& host, const TConnection* resumeFrom, int timeoutMs,
                const TSliceWait& slice);
  bool Connected() const { return fSocket.Connected(); }
  bool Secure() const { return fTls != nullptr; }
  const TTlsChannel* Tls() const { return fTls.get(); }
  std::string PeerAddress() const { return fSocket.PeerAddress(); }
  void SetWriteTimeout(int timeoutMs) { fSocket.WriteTimeoutMs = timeoutMs; }

  size_t Read(void* buffer, size_t count, int timeoutMs);
  // Once a read found the end: the connection was secure and its server did not end TLS with
  // close_notify, so the end may be anyone's on the path, and what came may not be all that was sent.
  bool CutShort() const { return fTls && !fTls->CloseNotified(); }
  void Write(const void* buffer, size_t count);
  void Write(const std::string& text) { Write(text.data(), text.size()); }
  // The end of what is sent, told as TLS tells it (close_notify) so that the server knows the
  // data is whole, then closed.
  void Finish();
  void Close();

 private:
  TSocket fSocket;
  std::unique_ptr<TTlsChannel> fTls;
};
