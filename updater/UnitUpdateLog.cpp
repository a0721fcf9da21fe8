#include "updater/UnitUpdateLog.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <vector>

#include "platform/os/file_stream.h"
#include "platform/os/file_system.h"
#include "platform/rtl/log_text.h"

namespace {

const char kLineEnd[] = "\r\n";  // read with Windows tools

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
  char text[64];  // room for any year the platform gives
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

void AppendLogLine(const String& fileName, const std::string& text, int64_t limit) noexcept {
  try {
    const std::string line = TimeStamp() + " " + LogText(text, UpdateLogTextLimit) + kLineEnd;
    {
      TFileStream log(fileName, TFileMode::fmAppendNoLink);
      if (log.Size() + static_cast<int64_t>(line.size()) < limit) {
        log.WriteBuffer(line.data(), line.size());
        return;
      }
    }
    TrimLog(fileName, limit);
    TFileStream log(fileName, TFileMode::fmAppendNoLink);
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
