#include "updater/UnitUpdateLog.h"

#include <chrono>
#include <cstdio>
#include <vector>

#include "platform/os/file_stream.h"
#include "platform/os/file_system.h"
#include "platform/os/held_folder.h"
#include "platform/rtl/log_text.h"

namespace {

const char kLineEnd[] = "\r\n";  // read with Windows tools

std::string TimeStamp() {
  using namespace std::chrono;
  const auto now = time_point_cast<milliseconds>(system_clock::now());
  const auto today = floor<days>(now);
  const year_month_day date{today};
  const hh_mm_ss time{now - today};
  char text[64];  // room for any year the clock gives
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()), static_cast<int>(time.subseconds().count()));
  return text;
}

// Keeps the newest whole lines that fill at most half the limit, through a file beside the log
// and a rename, so that a run cut short leaves either the old log or the trimmed one.
void TrimLog(THeldFolder& folder, const String& name, int64_t limit) {
  std::vector<char> text;
  {
    const std::unique_ptr<TFileStream> log = folder.OpenRead(name);
    text.resize(static_cast<size_t>(log->Size()));
    text.resize(log->Read(text.data(), text.size()));
  }
  size_t from = text.size() > static_cast<size_t>(limit / 2) ? text.size() - static_cast<size_t>(limit / 2) : 0;
  if (from > 0) {
    while (from < text.size() && text[from - 1] != '\n') ++from;  // from the start of a line
  }
  folder.ReplaceDurably(name, name + u".new", [&](TFileStream& side) {
    if (from < text.size()) side.WriteBuffer(text.data() + from, text.size() - from);
  });
}

}  // namespace

void AppendLogLine(const String& fileName, const std::string& text, int64_t limit, TFileLayer& files) noexcept {
  try {
    const std::string line = TimeStamp() + " " + LogText(text, UpdateLogTextLimit) + kLineEnd;
    // The log is reached through its held folder, like every file the elevated updater changes.
    const auto [folder, name] = THeldFolder::Of(fileName, files);
    {
      const std::unique_ptr<TFileStream> log = folder->OpenAppend(name);
      if (log->Size() + static_cast<int64_t>(line.size()) < limit) {
        log->WriteBuffer(line.data(), line.size());
        return;
      }
    }
    TrimLog(*folder, name, limit);
    folder->OpenAppend(name)->WriteBuffer(line.data(), line.size());
  } catch (...) {
    // The update goes on without its log.
  }
}

TUpdateLog::TUpdateLog(const String& programFile, TFileLayer& files)
    : fFileName(ExtractFilePath(programFile) + UpdateLogFileName), fFiles(&files) {}

void TUpdateLog::Step(const std::string& text) const noexcept {
  AppendLogLine(fFileName, text, UpdateLogLimit, *fFiles);
}
