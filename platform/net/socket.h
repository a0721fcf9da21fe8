// IPv4 TCP connections, closed by their owner on every path. Reads wait within the limit the
// caller gives, writes within WriteTimeoutMs, the connect within its own limit (Windows' own
// 21 s, on every system), in the caller's slices. A connection may be closed from inside a loop
// that reads it (an abort raised from a work event); the loop then finds it closed.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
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

// How long the next wait may be, at most limitMs: the caller's chance to pump a window between
// the waits of a longer one. It may throw, which ends the wait.
using TSliceWait = std::function<int(int limitMs)>;

// The end of a wait, timeoutMs from now; a negative timeoutMs: none.
class TDeadline {
 public:
  explicit TDeadline(int timeoutMs)
      : fEndless(timeoutMs < 0),
        fEnd(std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs)) {}
  // The milliseconds left, 0 once the end has passed; -1 without an end.
  int Left() const {
    if (fEndless) return -1;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(fEnd - std::chrono::steady_clock::now()).count();
    return left > 0 ? static_cast<int>(left < 0x7FFFFFFF ? left : 0x7FFFFFFF) : 0;
  }

 private:
  bool fEndless;
  std::chrono::steady_clock::time_point fEnd;
};

class TSocket {
 public:
  // How long a connect waits for the server's answer: what Windows itself waits (three SYNs).
  static constexpr int kConnectTimeoutMs = 21000;

  TSocket() = default;
  ~TSocket() { Close(); }
  TSocket(const TSocket&) = delete;
  TSocket& operator=(const TSocket&) = delete;

  // Resolves host (a name or a dotted IPv4 address) and connects within timeoutMs, waiting in
  // the slices slice gives (when set); fails with ESocketError, ESocketTimeout once the limit
  // has passed. A name is looked up on a thread of its own, within the same limit. A signal that
  // interrupts the connect does not end it.
  void Connect(const std::string& host, uint16_t port, const TSliceWait& slice = nullptr,
               int timeoutMs = kConnectTimeoutMs);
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

  // "1.5 s": a limit, for messages.
  static std::string SecondsText(int ms) {
    std::string text = std::to_string(ms / 1000);
    if (ms % 1000 >= 100) {
      text += '.';
      text += std::to_string(ms % 1000 / 100);
    }
    text += " s";
    return text;
  }

 private:
  static constexpr intptr_t kInvalid = -1;

  // The end of a connect that found no answer in time, alike on both backends.
  [[noreturn]] static void ConnectTimedOut(const std::string& host, uint16_t port, int timeoutMs) {
    std::string text = "Cannot connect to ";
    text += host;
    text += ':';
    text += std::to_string(port);
    text += ": no answer within ";
    text += SecondsText(timeoutMs);
    throw ESocketTimeout(Utf8ToString(text));
  }

  intptr_t fHandle = kInvalid;
};
