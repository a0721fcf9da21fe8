// A scriptable MySQL server for tests, on loopback in a thread of the test: the protocol's
// handshake, an OK to any login, and for a query a result set of one column, answered as the
// script says: whole, one byte at a time, with rows or column definitions that never end, with
// one huge value, or never. Every loop ends when the client goes or the server is destroyed.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_sockets.h"

struct MySqlScript {
  enum TAnswer {
    maRows,             // the rows below, then the end
    maRowsWithoutEnd,   // rows of the first value, one after another, never the end
    maFieldsWithoutEnd,  // a column count of millions, then column definitions without end
    maHugeValue,        // one row whose value is hugeValueBytes long
    maNeverAnswered,    // the query is read and nothing follows
  };
  TAnswer answer = maRows;
  std::string column = "lastversion";
  std::vector<std::string> rows = {"65542"};
  size_t hugeValueBytes = size_t{64} << 20;
  int byteDelayMs = 0;  // more than 0: every byte the server sends comes alone, this far apart
  bool refuseLogin = false;  // the login is answered "Access denied"
};

class ScriptedMySqlServer {
 public:
  explicit ScriptedMySqlServer(MySqlScript script) : fScript(std::move(script)) {
    fListener = ListenOnLoopback(fPort);
    fThread = std::thread([this] {
      while (!fStop) Serve();
    });
  }
  ~ScriptedMySqlServer() {
    fStop = true;
    fThread.join();
    CloseTestSocket(fListener);
  }
  ScriptedMySqlServer(const ScriptedMySqlServer&) = delete;
  ScriptedMySqlServer& operator=(const ScriptedMySqlServer&) = delete;

  uint16_t Port() const { return fPort; }
  // The queries received, in order.
  int Queries() const { return fQueries; }
  // The logins received (this server offers no TLS: each came in clear).
  int Logins() const { return fLogins; }

 private:
  static constexpr uint8_t kComQuit = 0x01;
  static constexpr uint8_t kComQuery = 0x03;

  static std::string Int(uint64_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
  }
  static std::string LengthEncoded(uint64_t n) {
    if (n < 251) return Int(n, 1);
    // Appended, not prefixed: GCC 12 sees a false overlap in a literal + string at -O3.
    const auto marked = [n](char marker, int bytes) { return std::string(1, marker).append(Int(n, bytes)); };
    if (n < (1u << 16)) return marked('\xfc', 2);
    if (n < (1u << 24)) return marked('\xfd', 3);
    return marked('\xfe', 8);
  }
  static std::string Text(const std::string& s) { return LengthEncoded(s.size()) + s; }
  static std::string Packet(const std::string& payload, uint8_t& sequence) {
    return Int(payload.size(), 3) + static_cast<char>(sequence++) + payload;
  }

  static std::string Greeting() {
    const uint32_t capabilities = 0x1 | 0x4 | 0x8 | 0x200 | 0x2000 | 0x8000 | 0x20000 | 0x80000;
    std::string p;
    p += '\x0a';
    p += std::string("5.7.99-scripted") + '\0';
    p += Int(7, 4);
    p += "abcdefgh";
    p += '\0';
    p += Int(capabilities & 0xFFFF, 2);
    p += '\x21';
    p += Int(2, 2);
    p += Int(capabilities >> 16, 2);
    p += '\x15';
    p += std::string(10, '\0');
    p += std::string("ijklmnopqrst") + '\0';
    p += std::string("mysql_native_password") + '\0';
    return p;
  }
  static std::string Ok() { return std::string("\x00\x00\x00\x02\x00\x00\x00", 7); }
  static std::string AccessDenied() {
    return std::string("\xff").append(Int(1045, 2)).append("#28000").append(
        "Access denied for user 'quorvex'@'localhost' (using password: YES)");
  }
  static std::string Eof() { return std::string("\xfe\x00\x00\x02\x00", 5); }
  std::string ColumnDefinition() const {
    return Text("def") + Text("") + Text("") + Text("") + Text(fScript.column) + Text("") + '\x0c' + Int(63, 2) +
           Int(20, 4) + '\x08' + Int(0, 2) + '\0' + Int(0, 2);
  }

  // Sends all of bytes, alone byte by byte when the script says so; false once the client is gone.
  bool Send(TestSocketHandle s, const std::string& bytes) {
    if (fScript.byteDelayMs <= 0) return SendRaw(s, bytes);
    for (char c : bytes) {
      if (!SendRaw(s, std::string(1, c))) return false;
      for (int waited = 0; waited < fScript.byteDelayMs; waited += 10) {
        if (fStop) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    return true;
  }
  bool SendRaw(TestSocketHandle s, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      if (fStop || !WaitWritable(s)) return false;
#ifdef _WIN32
      const int n = send(s, bytes.data() + done, static_cast<int>(bytes.size() - done), 0);
#else
      const int n = static_cast<int>(send(s, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL));
#endif
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }
  // Waits in short slices, so that a client that stops reading never holds the server.
  bool WaitWritable(TestSocketHandle s) {
    for (int i = 0; i < 600 && !fStop; ++i) {
      TestPollFd fd{};
      fd.fd = s;
      fd.events = POLLOUT;
      const int ready = PollTestSockets(&fd, 1, 50);
      if (ready < 0) return false;
      if (ready > 0) return (fd.revents & (POLLERR | POLLHUP)) == 0;
    }
    return false;
  }

  // One packet from the client; empty when it is gone.
  std::string Receive(TestSocketHandle s) {
    std::string header = ReceiveBytes(s, 4);
    if (header.size() < 4) return std::string();
    const size_t length = static_cast<uint8_t>(header[0]) | static_cast<uint8_t>(header[1]) << 8 |
                          static_cast<uint8_t>(header[2]) << 16;
    return length == 0 ? std::string(1, '\0') : ReceiveBytes(s, length);
  }
  std::string ReceiveBytes(TestSocketHandle s, size_t count) {
    std::string out;
    while (out.size() < count && !fStop) {
      if (WaitReadable({s}, 50) != 0) continue;
      char buffer[4096];
      const int n = static_cast<int>(recv(s, buffer, static_cast<int>(std::min(sizeof buffer, count - out.size())), 0));
      if (n <= 0) return std::string();
      out.append(buffer, static_cast<size_t>(n));
    }
    return out;
  }

  void Answer(TestSocketHandle s) {
    uint8_t sequence = 1;
    switch (fScript.answer) {
      case MySqlScript::maNeverAnswered:
        while (!fStop && WaitReadable({s}, 50) != 0) {
        }
        return;
      case MySqlScript::maFieldsWithoutEnd: {
        if (!Send(s, Packet(LengthEncoded(5000000), sequence))) return;
        while (Send(s, Packet(ColumnDefinition(), sequence))) {
        }
        return;
      }
      case MySqlScript::maHugeValue: {
        std::string header = Packet(LengthEncoded(1), sequence) + Packet(ColumnDefinition(), sequence) + Packet(Eof(), sequence);
        if (!Send(s, header)) return;
        // The value's row, split as the protocol splits a payload past 16 MiB - 1, and sent as it
        // is made: the test's own memory is not the client's to answer for.
        const std::string start = LengthEncoded(fScript.hugeValueBytes);
        const size_t total = start.size() + fScript.hugeValueBytes;
        const std::string piece(65536, 'x');
        for (size_t at = 0; at <= total; at += 0xFFFFFF) {
          const size_t length = std::min<size_t>(0xFFFFFF, total - at);
          if (!Send(s, Int(length, 3) + static_cast<char>(sequence++) + (at == 0 ? start : std::string()))) return;
          for (size_t sent = at == 0 ? start.size() : 0; sent < length; sent += piece.size())
            if (!Send(s, piece.substr(0, std::min(piece.size(), length - sent)))) return;
        }
        Send(s, Packet(Eof(), sequence));
        return;
      }
      case MySqlScript::maRows:
      case MySqlScript::maRowsWithoutEnd: break;
    }
    std::string head = Packet(LengthEncoded(1), sequence) + Packet(ColumnDefinition(), sequence) + Packet(Eof(), sequence);
    if (!Send(s, head)) return;
    if (fScript.answer == MySqlScript::maRowsWithoutEnd) {
      const std::string value = fScript.rows.empty() ? std::string("1") : fScript.rows.front();
      while (Send(s, Packet(Text(value), sequence))) {
      }
      return;
    }
    std::string rest;
    for (const std::string& row : fScript.rows) rest += Packet(Text(row), sequence);
    Send(s, rest + Packet(Eof(), sequence));
  }

  void Serve() {
    TestSocketHandle s = kNoTestSocket;
    for (int i = 0; i < 200 && !fStop && s == kNoTestSocket; ++i)
      if (WaitReadable({fListener}, 50) == 0) s = accept(fListener, nullptr, nullptr);
    if (s == kNoTestSocket) return;
    uint8_t sequence = 0;
    if (Send(s, Packet(Greeting(), sequence)) && !Receive(s).empty()) {
      ++fLogins;
      sequence = 2;
      if (fScript.refuseLogin) {
        Send(s, Packet(AccessDenied(), sequence));
      } else if (Send(s, Packet(Ok(), sequence))) {
        for (std::string command = Receive(s); !command.empty() && !fStop; command = Receive(s)) {
          if (command[0] == kComQuit) break;
          if (command[0] == kComQuery) {
            ++fQueries;
            Answer(s);
            if (fScript.answer != MySqlScript::maRows) break;
          } else {
            uint8_t okSequence = 1;
            if (!Send(s, Packet(Ok(), okSequence))) break;
          }
        }
      }
    }
    CloseTestSocket(s);
  }

  MySqlScript fScript;
  uint16_t fPort = 0;
  TestSocketHandle fListener = kNoTestSocket;
  std::atomic<bool> fStop{false};
  std::atomic<int> fQueries{0};
  std::atomic<int> fLogins{0};
  std::thread fThread;
};
