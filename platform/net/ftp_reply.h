// Replies on an FTP control connection (RFC 959): lines ending in CRLF, a three-digit code,
// and multi-line replies that open with "ddd-" and close with "ddd ". The parser meets
// whatever a server sends: a malformed reply, an overlong line or an overlong reply fails
// cleanly, and what it holds never grows past its limit and one read.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/exceptions.h"

class EIdException : public Exception {
 public:
  using Exception::Exception;
};

// A reply outside the set a step accepts, or one that is not a reply at all.
class EIdReplyRFCError : public EIdException {
 public:
  EIdReplyRFCError(int code, const String& text) : EIdException(text), fCode(code) {}
  int ErrorCode() const { return fCode; }

 private:
  int fCode;
};

struct TFtpReply {
  int Code = 0;
  std::vector<std::string> Lines;  // without their CRLF
  // The text after the code on the last line.
  std::string Text() const;
};

class TFtpReplyParser {
 public:
  static constexpr size_t kMaxLineBytes = 65536;
  // One reply in all, whatever its number of lines; each line counts its bytes and the room a
  // line takes to keep, so that many short lines cannot hold more memory than a few long ones.
  static constexpr size_t kMaxReplyBytes = size_t{1} << 20;
  static constexpr size_t kLineOverheadBytes = sizeof(std::string);

  // Takes bytes as they arrive; fails once what is held passes kMaxReplyBytes.
  void Feed(const char* data, size_t size);
  // The next complete reply, if the bytes so far hold one.
  std::optional<TFtpReply> Next();
  // Whether bytes were fed that no reply taken so far holds.
  bool HoldsBytes() const { return !fBuffer.empty() || !fPending.Lines.empty(); }
  // What the parser holds: for tests of its limit.
  size_t HeldCapacity() const { return fBuffer.capacity() + fPendingBytes; }

 private:
  std::optional<std::string> NextLine();

  std::string fBuffer;
  TFtpReply fPending;
  size_t fPendingBytes = 0;  // the pending reply's lines, counted as kMaxReplyBytes counts them
};

// The address and port of a 227 reply: six numbers separated by commas, the first four an
// IPv4 address, then p1 and p2 with the port p1 x 256 + p2.
struct TPassiveAddress {
  std::array<int, 4> Address;
  uint16_t Port;
};
std::optional<TPassiveAddress> ParsePassiveReply(const std::string& text);

// The number of a 213 reply to SIZE, if it has a readable one.
std::optional<int64_t> ParseSizeReply(const std::string& text);

// The names of an NLST listing: one a line (CRLF or LF), each without a folder part that some
// servers put before it; empty lines are skipped.
std::vector<std::string> ParseNameList(std::string_view listing);
