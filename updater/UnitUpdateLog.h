// The update log beside the updater, for the vendor's support desk: every run appends one
// UTF-8 line per step, each with its time (UTC). The file stays below UpdateLogLimit: past
// that its older half goes, through a write beside it and a rename. A log that cannot be
// written is passed over; it never stops or changes an update. The updater runs elevated: a log
// that is a link of any kind, or has a second name, is not written through.
#pragma once

#include <cstdint>
#include <string>

#include "platform/os/file_layer.h"
#include "platform/rtl/system.h"

inline const String UpdateLogFileName = u"QuorvexUpdater.log";
inline constexpr int64_t UpdateLogLimit = 1 << 20;
// Longer texts are cut: a server's reply must not fill the log.
inline constexpr size_t UpdateLogTextLimit = 1000;

// The log beside a program's file, written through a file layer.
class TUpdateLog {
 public:
  TUpdateLog(const String& programFile, TFileLayer& files);
  // Appends a step.
  void Step(const std::string& text) const noexcept;

 private:
  String fFileName;
  TFileLayer* fFiles;
};

// Appends a step to fileName through files, keeping the file below limit bytes. The text goes
// in as LogText makes it, cut at UpdateLogTextLimit.
void AppendLogLine(const String& fileName, const std::string& text, int64_t limit, TFileLayer& files) noexcept;
