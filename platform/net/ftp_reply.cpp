/*
 * Turns bytes from an FTP control connection into whole replies, and reads the text of 227, 213
 * and NLST answers. Feed appends bytes to a buffer. Next takes lines from it through NextLine and
 * adds them to the pending reply until that reply closes, then hands it out and resets the byte
 * count. Feed and NextLine share that count (fPendingBytes) along with the buffer's size, so one
 * limit covers bytes still waiting and lines already taken. The three Parse functions work alone
 * on text that has already been taken.
 */
#include "platform/net/ftp_reply.h"

#include <cctype>
#include <algorithm>
#include <charconv>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// "ddd" at the start of a line, with what follows it: ' ', '-' or nothing.
std::optional<int> CodeOf(const std::string& line, char& separator) {
  // A bare "220" gets the separator ' ', so it counts as a whole one-line reply.
  if (line.size() < 3 || !IsDigit(line[0]) || !IsDigit(line[1]) || !IsDigit(line[2])) return std::nullopt;
  separator = line.size() > 3 ? line[3] : ' ';
  return (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
}

[[noreturn]] void Malformed(const std::string& line) {
  throw EIdReplyRFCError(0, Utf8ToString("Invalid reply from the server: " + line.substr(0, 80)));
}

}  // namespace

std::string TFtpReply::Text() const {
  if (Lines.empty()) return std::string();
  const std::string& last = Lines.back();
  return last.size() > 4 ? last.substr(4) : std::string();
}

void TFtpReplyParser::Feed(const char* data, size_t size) {
  // Adding size to both sides makes this pending + buffer > kMaxReplyBytes, so it fails only when
  // what was held before this read already passed the limit; the read itself may go on top.
  if (fPendingBytes + fBuffer.size() + size > kMaxReplyBytes + size) Malformed(fBuffer);
  // Grown by hand, so that the buffer's room never passes the limit and one read.
  const size_t needed = fBuffer.size() + size;
  // Capacity doubles but is capped at the limit plus this read: 100 held with 150 needed reserves
  // 200.
  if (needed > fBuffer.capacity()) fBuffer.reserve(std::min(std::max(needed, 2 * fBuffer.capacity()), kMaxReplyBytes + size));
  fBuffer.append(data, size);
}

std::optional<std::string> TFtpReplyParser::NextLine() {
  const size_t end = fBuffer.find('\n');
  if (end == std::string::npos) {
    // With no newline yet, a partial line or reply over its limit fails now instead of waiting for
    // more bytes.
    if (fBuffer.size() > kMaxLineBytes) Malformed(fBuffer);
    if (fPendingBytes + fBuffer.size() > kMaxReplyBytes) Malformed(fBuffer);
    return std::nullopt;
  }
  if (end > kMaxLineBytes) Malformed(fBuffer.substr(0, end));
  std::string line = fBuffer.substr(0, end);
  fBuffer.erase(0, end + 1);
  // Each line counts its LF and kLineOverheadBytes, so a reply of one-byte lines reaches the limit
  // after about 1 MiB / (2 + sizeof(std::string)) lines.
  fPendingBytes += line.size() + 1 + kLineOverheadBytes;
  if (fPendingBytes > kMaxReplyBytes) Malformed(line);
  // The CR is stripped after counting, so LF-only lines are accepted too.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::optional<TFtpReply> TFtpReplyParser::Next() {
  while (auto line = NextLine()) {
    char separator = ' ';
    const std::optional<int> code = CodeOf(*line, separator);
    if (fPending.Lines.empty()) {
      if (!code || *code < 100 || *code > 599 || (separator != ' ' && separator != '-')) Malformed(*line);
      fPending.Code = *code;
      fPending.Lines.push_back(std::move(*line));
      if (separator == ' ') break;
      continue;
    }
    // Inside a multi-line reply: any line goes in; the one with the same code and a space ends it.
    const bool last = code && *code == fPending.Code && separator == ' ';
    fPending.Lines.push_back(std::move(*line));
    if (last) break;
  }
  // The loop also stops when lines run out; a reply still open stays in fPending, and the next
  // Feed continues it.
  if (fPending.Lines.empty()) return std::nullopt;
  char separator = ' ';
  const std::string& last = fPending.Lines.back();
  const bool complete = fPending.Lines.size() == 1 ? (last.size() <= 3 || last[3] == ' ')
                                                    : (CodeOf(last, separator) == fPending.Code && separator == ' ');
  if (!complete) return std::nullopt;
  TFtpReply reply = std::move(fPending);
  fPending = TFtpReply();
  // Each reply starts with its own budget.
  fPendingBytes = 0;
  return reply;
}

std::optional<TPassiveAddress> ParsePassiveReply(const std::string& text) {
  // Tries each start of a run of digits: "(192,168,1,2,4,1)" gives port 4 * 256 + 1 = 1025.
  for (size_t start = 0; start < text.size(); ++start) {
    // Starting inside a number is skipped, so "1234" is never read again from its "234".
    if (!IsDigit(text[start]) || (start > 0 && IsDigit(text[start - 1]))) continue;
    int numbers[6];
    size_t at = start;
    int count = 0;
    for (; count < 6; ++count) {
      const char* end = text.data() + text.size();
      const auto [ptr, ec] = std::from_chars(text.data() + at, end, numbers[count]);
      if (ec != std::errc() || numbers[count] < 0 || numbers[count] > 255) break;
      at = static_cast<size_t>(ptr - text.data());
      if (count < 5) {
        if (at >= text.size() || text[at] != ',') break;
        ++at;
      }
    }
    if (count < 6) continue;
    const int port = numbers[4] * 256 + numbers[5];
    // A zero port ends the search with no address instead of trying later numbers.
    if (port == 0) return std::nullopt;
    return TPassiveAddress{{numbers[0], numbers[1], numbers[2], numbers[3]}, static_cast<uint16_t>(port)};
  }
  return std::nullopt;
}

std::optional<int64_t> ParseSizeReply(const std::string& text) {
  size_t at = 0;
  while (at < text.size() && text[at] == ' ') ++at;
  int64_t size = 0;
  const char* begin = text.data() + at;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(begin, end, size);
  // Any sign or overflow is rejected, as is text with no digits.
  if (ec != std::errc() || ptr == begin || size < 0) return std::nullopt;
  if (ptr != end && *ptr != ' ' && *ptr != '\r') return std::nullopt;
  return size;
}

std::vector<std::string> ParseNameList(std::string_view listing) {
  std::vector<std::string> names;
  for (size_t start = 0; start < listing.size();) {
    size_t end = listing.find('\n', start);
    if (end == std::string_view::npos) end = listing.size();
    std::string_view line = listing.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const size_t slash = line.find_last_of('/');
    // "pub/a.zip" gives "a.zip"; a line ending in '/' becomes empty and is skipped.
    if (slash != std::string_view::npos) line.remove_prefix(slash + 1);
    if (!line.empty()) names.emplace_back(line);
    start = end + 1;
  }
  return names;
}
