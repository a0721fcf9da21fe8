// The update log's file: lines appended with a time stamp, kept below its limit by dropping
// the oldest half, and texts made safe for a one-line-per-step UTF-8 file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/temp_folder.h"
#include "platform/rtl/log_text.h"
#include "updater/UnitUpdateLog.h"

namespace {

std::string Text(const TempFolder& folder, const std::string& name) {
  const Bytes bytes = folder.Read(name);
  return std::string(bytes.begin(), bytes.end());
}

TEST(UpdateLogFile, AppendsStampedLinesAndCreatesTheFileWhenMissing) {
  TempFolder folder;
  AppendLogLine(folder.Name("u.log"), "first", UpdateLogLimit, SystemFileLayer());
  AppendLogLine(folder.Name("u.log"), "second", UpdateLogLimit, SystemFileLayer());
  const std::string text = Text(folder, "u.log");
  const size_t stamp = std::string("2026-12-12T21:18:53.860Z").size();
  ASSERT_EQ(text.size(), stamp + 8 + stamp + 9) << text;
  EXPECT_EQ(text.substr(stamp, 8), " first\r\n");
  EXPECT_EQ(text.substr(stamp + 8 + stamp), " second\r\n");
}

// The updater runs elevated: a log that is a second name of another file, or a link to one, is
// not written through. (Wine makes no symbolic links; natively both kinds are made.)
TEST(UpdateLogFile, IsNeverWrittenThroughALink) {
  for (const bool hard : {true, false}) {
    TempFolder folder;
    folder.Write("elsewhere.txt", Bytes{'k', 'e', 'e', 'p'});
    std::error_code error;
    if (hard) std::filesystem::create_hard_link(folder.Path("elsewhere.txt"), folder.Path("u.log"), error);
    else std::filesystem::create_symlink(folder.Path("elsewhere.txt"), folder.Path("u.log"), error);
    if (error || !std::filesystem::exists(std::filesystem::symlink_status(folder.Path("u.log")))) continue;
    AppendLogLine(folder.Name("u.log"), "step", UpdateLogLimit, SystemFileLayer());
    AppendLogLine(folder.Name("u.log"), "step", 10, SystemFileLayer());  // a trim, through a file beside it
    EXPECT_EQ(Text(folder, "elsewhere.txt"), "keep") << (hard ? "hard link" : "symbolic link");
  }
}

// A side file left as a link, even one that leads nowhere yet, is never made or written
// through: the trim is refused, and the file the link names does not come to be.
TEST(UpdateLogFile, TrimsNeverThroughASideFileThatIsALink) {
  TempFolder folder, outside;
  AppendLogLine(folder.Name("u.log"), std::string(100, 'x'), UpdateLogLimit, SystemFileLayer());
  std::error_code error;
  std::filesystem::create_symlink(outside.Path("made-by-the-updater"), folder.Path("u.log.new"), error);
  if (error || !std::filesystem::is_symlink(folder.Path("u.log.new"))) GTEST_SKIP() << "this system made no link";
  AppendLogLine(folder.Name("u.log"), "step", 150, SystemFileLayer());  // a trim, through the side file
  EXPECT_FALSE(std::filesystem::exists(outside.Path("made-by-the-updater")));
  EXPECT_TRUE(std::filesystem::is_symlink(folder.Path("u.log.new"))) << "left as it was";
}

TEST(UpdateLogFile, StaysBelowItsLimitKeepingTheNewestWholeLines) {
  TempFolder folder;
  const String log = folder.Name("u.log");
  const int64_t limit = 2000;
  for (int i = 0; i < 300; ++i) {
    AppendLogLine(log, "step " + std::to_string(i), limit, SystemFileLayer());
    ASSERT_LT(static_cast<int64_t>(std::filesystem::file_size(folder.Path("u.log"))), limit) << "after line " << i;
  }
  const std::string text = Text(folder, "u.log");
  EXPECT_NE(text.find(" step 299\r\n"), std::string::npos) << "the newest line";
  EXPECT_EQ(text.find(" step 0\r\n"), std::string::npos) << "the oldest lines go";
  EXPECT_EQ(text.substr(0, 2), "20") << "the file starts with a whole line";
  EXPECT_GT(text.size(), static_cast<size_t>(limit / 4)) << "only the older half goes";
  EXPECT_FALSE(std::filesystem::exists(folder.Path("u.log.new"))) << "the trim's side file is renamed";
}

TEST(UpdateLogFile, AFolderThatCannotHoldTheLogIsPassedOver) {
  TempFolder folder;
  AppendLogLine(folder.Name("missing/u.log"), "step", UpdateLogLimit, SystemFileLayer());  // no exception, no file
  EXPECT_FALSE(std::filesystem::exists(folder.Path("missing")));
}

TEST(UpdateLogText, KeepsOneLineOfValidUtf8) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"plain", "plain"},
      {"two\r\nlines", "two??lines"},
      {"tab\there", "tab here"},
      {"Обновление {Quorvex}", "Обновление {Quorvex}"},
      {"\xC3(", "?("},                   // a lead byte without its follower
      {"\xE0\x80\xAF", "???"},           // an overlong encoding
      {"\xED\xA0\x80", "???"},           // a surrogate
      {std::string("nul\0byte", 8), "nul?byte"},
      {"\x7F\x1B[31m", "??[31m"},        // DEL, and an escape that would colour a terminal
      // a viewer breaks the line at NEL, U+2028 and U+2029, and the bidirectional marks
      // reorder what follows: each is one '?'
      {"a\xC2\x85" "b", "a?b"},
      {"a\xE2\x80\xA8" "b\xE2\x80\xA9" "c", "a?b?c"},
      {"x\xE2\x80\xAE" "gpj.exe", "x?gpj.exe"},
      {"\xE2\x80\x8E\xE2\x80\x8F\xE2\x81\xA6\xE2\x81\xA9\xD8\x9C", "?????"},
  };
  for (const auto& c : cases) EXPECT_EQ(LogText(c.in, UpdateLogTextLimit), c.out) << c.in;
}

TEST(UpdateLogText, QuotesAValueWithItsQuotesDoubled) {
  EXPECT_EQ(LogQuoted("C:\\Apps\\"), "\"C:\\Apps\\\"");
  EXPECT_EQ(LogQuoted("-a \"b c\""), "\"-a \"\"b c\"\"\"");
  EXPECT_EQ(LogQuoted(""), "\"\"");
}

TEST(UpdateLogText, CutsLongTextsWithoutSplittingACharacter) {
  EXPECT_EQ(LogText(std::string(5000, 'a'), UpdateLogTextLimit).size(), UpdateLogTextLimit);
  std::string cyrillic;
  for (int i = 0; i < 2000; ++i) cyrillic += "ж";
  const std::string kept = LogText("a" + cyrillic, UpdateLogTextLimit);
  EXPECT_LE(kept.size(), UpdateLogTextLimit);
  EXPECT_EQ(kept.size() % 2, 1u) << "whole two-byte characters after the one-byte 'a'";
}

}  // namespace
