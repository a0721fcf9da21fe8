/*
 * Makes arbitrary bytes safe to show on one log line and quotes values. LogText walks the input
 * once: printable ASCII passes through, each well-formed UTF-8 sequence is decoded by
 * Utf8SequenceLength and kept unless BreaksOrReordersLine rejects its character, and every other
 * byte becomes '?' (a tab becomes a space).
 */
#include "platform/rtl/log_text.h"

#include <cstdint>

namespace {

// Characters that a viewer would show as a line break, or that reorder the text around them.
bool BreaksOrReordersLine(uint32_t code) {
  // C1 controls, the line and paragraph separators, and the bidirectional marks, embeddings and
  // isolates.
  return (code >= 0x80 && code <= 0x9F) || code == 0x2028 || code == 0x2029 || code == 0x061C || code == 0x200E ||
         code == 0x200F || (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
}

// The length of the UTF-8 sequence at text[at] with its character, or 0 when the bytes there
// are not one.
size_t Utf8SequenceLength(const std::string& text, size_t at, uint32_t& character) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  size_t length = 0;
  uint32_t lowest = 0;
  // 0xC0, 0xC1 and bytes above 0xF4 never start a valid sequence, nor does a continuation byte.
  if (lead >= 0xC2 && lead <= 0xDF) length = 2, lowest = 0x80;
  else if (lead >= 0xE0 && lead <= 0xEF) length = 3, lowest = 0x800;
  else if (lead >= 0xF0 && lead <= 0xF4) length = 4, lowest = 0x10000;
  else return 0;
  if (at + length > text.size()) return 0;
  // Keeps the lead byte's payload bits: for length 2 the mask is 0xFF >> 3 = 0x1F, five bits.
  uint32_t code = lead & (0xFF >> (length + 1));
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(at + i) & 0x3F);
  }
  const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
  character = code;
  // Rejects overlong forms (below lowest), values past U+10FFFF and surrogates.
  return code >= lowest && code <= 0x10FFFF && !surrogate ? length : 0;
}

}  // namespace

std::string LogText(const std::string& text, size_t limit) {
  std::string out;
  for (size_t at = 0; at < text.size() && out.size() < limit;) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
      ++at;
      continue;
    }
    uint32_t character = 0;
    const size_t length = Utf8SequenceLength(text, at, character);
    // A rejected character becomes one '?', however many bytes it took.
    if (length > 0 && BreaksOrReordersLine(character)) {
      out += '?';
      at += length;
    } else if (length > 0) {
      // Stops rather than cut a character, so the output may end short of limit.
      if (out.size() + length > limit) break;
      out.append(text, at, length);
      at += length;
    } else {
      out += c == '\t' ? ' ' : '?';
      ++at;
    }
  }
  return out;
}

std::string LogQuoted(const std::string& value) {
  std::string out = "\"";
  for (const char c : value) {
    // The quote is written twice, once here and once below.
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}
