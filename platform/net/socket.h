// IPv4 TCP connections, closed by their owner on every path. Reads wait within the limit the
// caller gives, writes within WriteTimeoutMs; the connect keeps the system's own limit (about
// 21 s on Windows, longer elsewhere). A connection may be closed from inside a loop that reads
// it (an abort raised from a work event); the loop then finds it closed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/rtl/exceptions.h"

class ESocketError : public Exception {
 public:
  using Exception::Exception;
};

class ESocketTimeout : public ESocketError {
 public:
  using ESocketError::ESocketError;
};

class TSocket {
 public:
  TSocket() = default;
  ~TSocket() { Close(); }
  TSocket(const TSocket&) = delete;
  TSocket& operator=(const TSocket&) = delete;

  // Resolves host (a name or a dotted IPv4 address) and connects; fails with ESocketError.
  void Connect(const std::string& host, uint16_t port);
  bool Connected() const { return fHandle != kInvalid; }
  // The address of the peer, dotted.
  std::string PeerAddress() const;

  // Waits up to timeoutMs (negative: without limit) for data; returns the bytes read, 0 when
  // the peer has closed. Fails with ESocketTimeout when nothing came, ESocketError otherwise.
  size_t Read(void* buffer, size_t count, int timeoutMs);
  // How long a send may wait for room in the connection's buffers.
  int WriteTimeoutMs = 60000;

  // Sends everything or fails with ESocketError (ESocketTimeout when no room came in time).
  void Write(const void* buffer, size_t count);
  void Write(const std::string& text) { Write(text.data(), text.size()); }
  void Close();

 private:
  static constexpr intptr_t kInvalid = -1;
  intptr_t fHandle = kInvalid;
};
