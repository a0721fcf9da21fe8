#include "updater/UnitUpdateLog.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <vector>

#include "platform/os/file_stream.h"
#include "platform/os/file_system.h"

namespace {

const char kLineEnd[] = "\r\n";  // read with Windows tools

// The length of the UTF-8 sequence at text[at], or 0 when the bytes there are not one.
size_t Utf8SequenceLength(const std::string& text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  size_t length = 0;
  uint32_t lowest = 0;
  if (lead >= 0xC2 && lead <= 0xDF) length = 2, lowest = 0x80;
  else if (lead >= 0xE0 && lead <= 0xEF) length = 3, lowest = 0x800;
  else if (lead >= 0xF0 && lead <= 0xF4) length = 4, lowest = 0x10000;
  else return 0;
  if (at + length > text.size()) return 0;
  uint32_t code = lead & (0xFF >> (length + 1));
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(at + i) & 0x3F);
  }
  const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
  return code >= lowest && code <= 0x10FFFF && !surrogate ? length : 0;
}

std::string TimeStamp() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm utc{};
#ifdef _WIN32
  gmtime_s(&utc, &seconds);
#else
  gmtime_r(&seconds, &utc);
#endif
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(millis));
  return text;
}

// Keeps the newest whole lines that fill at most half the limit, through a file beside the log
// and a rename, so that a run cut short leaves either the old log or the trimmed one.
void TrimLog(const String& fileName, int64_t limit) {
  std::vector<char> text;
  {
    TFileStream log(fileName, TFileMode::fmOpenRead);
    text.resize(static_cast<size_t>(log.Size()));
    text.resize(log.Read(text.data(), text.size()));
  }
  size_t from = text.size() > static_cast<size_t>(limit / 2) ? text.size() - static_cast<size_t>(limit / 2) : 0;
  if (from > 0) {
    while (from < text.size() && text[from - 1] != '\n') ++from;  // from the start of a line
  }
  WriteReplacing(fileName, fileName + u".new", [&](TFileStream& side) {
    if (from < text.size()) side.WriteBuffer(text.data() + from, text.size() - from);
  });
}

}  // namespace

std::string LogText(const std::string& text) {
  std::string out;
  for (size_t at = 0; at < text.size() && out.size() < UpdateLogTextLimit;) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
      ++at;
    } else if (const size_t length = Utf8SequenceLength(text, at)) {
      if (out.size() + length > UpdateLogTextLimit) break;
      out.append(text, at, length);
      at += length;
    } else {
      out += c == '\t' ? ' ' : '?';
      ++at;
    }
  }
  return out;
}

void AppendLogLine(const String& fileName, const std::string& text, int64_t limit) noexcept {
  try {
    const std::string line = TimeStamp() + " " + LogText(text) + kLineEnd;
    if (FileExists(fileName)) {
      int64_t size = 0;
      {
        TFileStream log(fileName, TFileMode::fmOpenRead);
        size = log.Size();
      }
      if (size + static_cast<int64_t>(line.size()) >= limit) TrimLog(fileName, limit);
    }
    TFileStream log(fileName, TFileMode::fmAppend);
    log.WriteBuffer(line.data(), line.size());
  } catch (...) {
    // The update goes on without its log.
  }
}

void LogStep(const std::string& text) noexcept {
  try {
    AppendLogLine(ExtractFilePath(ApplicationFileName()) + UpdateLogFileName, text, UpdateLogLimit);
  } catch (...) {
  }
}
