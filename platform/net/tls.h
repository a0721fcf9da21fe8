// TLS for the FTP client: a client handshake on a connected socket, then reads and writes
// through it. The server proves itself with a chain to the CA certificates the build was given
// (never the system's store), valid now, for the host the client connected to, over TLS 1.2 or
// later; otherwise the handshake fails with ETlsError naming why, before anything else is sent.
// Schannel on Windows, OpenSSL elsewhere.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "platform/net/socket.h"

class ETlsError : public ESocketError {
 public:
  using ESocketError::ESocketError;
};

// The CA certificates (PEM) a server's chain must end in.
struct TTlsTrust {
  std::string CaPem;
};

// What the server proved, for the log.
struct TTlsPeer {
  std::string Version;  // "TLS 1.2"
  std::string Subject;  // the certificate's subject, as the system writes it
};

class TTlsChannel {
 public:
  // The client's handshake within timeoutMs. resumeFrom: a channel to the same server whose
  // session is offered again (an FTP data connection resumes its control connection's).
  static std::unique_ptr<TTlsChannel> Handshake(TSocket& socket, const TTlsTrust& trust, const std::string& host,
                                                const TTlsChannel* resumeFrom, int timeoutMs,
                                                const TSliceWait& slice);
  virtual ~TTlsChannel() = default;

  // As TSocket::Read: 0 once the server has ended the session or closed the connection.
  virtual size_t Read(void* buffer, size_t count, int timeoutMs) = 0;
  // Whether the server ended the session with close_notify; false before the end, and at an end
  // that was only the connection's.
  virtual bool CloseNotified() const = 0;
  virtual void Write(const void* buffer, size_t count) = 0;
  // Tells the server that nothing more comes (close_notify); never fails.
  virtual void CloseNotify() = 0;
  virtual TTlsPeer Peer() const = 0;
  // Whether the handshake resumed resumeFrom's session.
  virtual bool Resumed() const = 0;
};
