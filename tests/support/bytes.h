// Byte vectors written as hex text, for tests against fixed formats.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/streams.h"

using Bytes = std::vector<uint8_t>;

// "02 01 0A" -> {0x02, 0x01, 0x0A}; spaces are ignored.
inline Bytes Hex(std::string_view text) {
  Bytes out;
  // Holds the first digit of a pair until its second arrives; -1 means none is waiting, so a
  // trailing lone digit is dropped: "ABC" gives {0xAB}.
  int high = -1;
  for (char c : text) {
    int v;
    // Any character that is not a hex digit is skipped, not only spaces: "0x1F" gives {0x01}, with
    // the F left unpaired.
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    else continue;
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<uint8_t>(high * 16 + v));
      high = -1;
    }
  }
  return out;
}

// The left operand arrives by value, so the caller's vector is left unchanged.
inline Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

inline Bytes Repeat(uint8_t byte, size_t count) { return Bytes(count, byte); }

inline Bytes Ascii(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Replaces the stream's contents and rewinds it, so the next read starts at the first byte.
inline void Fill(TMemoryStream& stream, const Bytes& bytes) {
  stream.Clear();
  if (!bytes.empty()) stream.WriteBuffer(bytes.data(), bytes.size());
  stream.SetPosition(0);
}

inline std::string ToHex(const Bytes& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i) out.push_back(' ');
    // High nibble first, in uppercase, one space between bytes: {0x0A, 0xFF} gives "0A FF", which
    // Hex reads back.
    out.push_back(digits[bytes[i] >> 4]);
    out.push_back(digits[bytes[i] & 15]);
  }
  return out;
}
