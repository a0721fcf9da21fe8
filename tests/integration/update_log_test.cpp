// The update log a whole run leaves beside the updater: the steps a support desk needs, in
// order, never a password; and a log that cannot be written changes nothing of the update.
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/update_run.h"
#include "updater/UnitUpdateLog.h"

namespace {

// "2026-12-12T21:18:53.860Z " before the step's text.
bool Stamped(const std::string& line) {
  const std::string shape = "dddd-dd-ddTdd:dd:dd.dddZ ";
  if (line.size() < shape.size()) return false;
  for (size_t i = 0; i < shape.size(); ++i) {
    const bool ok = shape[i] == 'd' ? line[i] >= '0' && line[i] <= '9' : line[i] == shape[i];
    if (!ok) return false;
  }
  return true;
}

class UpdateLog : public UpdateRun {
 protected:
  void SetUp() override {
    UpdateRun::SetUp();
    database = TestDatabase::Settings(TestDatabase::kReaderPassword, Utf8ToString(TestDatabase::kReader));
  }

  std::vector<std::string> LogLines() {
    std::istringstream text(ReadFile("QuorvexUpdater.log"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);) {
      EXPECT_TRUE(!line.empty() && line.back() == '\r') << "a line ends with CRLF: " << line;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
    }
    return lines;
  }

  // The log holds each of the steps, in this order, each on a line of its own with a time stamp
  // before it; other lines may come between.
  void ExpectSteps(const std::vector<std::string>& steps) {
    const std::vector<std::string> lines = LogLines();
    size_t next = 0;
    for (const std::string& line : lines) {
      ASSERT_TRUE(Stamped(line)) << "no time stamp: " << line;
      if (next < steps.size() && line.compare(25, steps[next].size(), steps[next]) == 0) ++next;
    }
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    ASSERT_EQ(next, steps.size()) << "missing step \"" << (next < steps.size() ? steps[next] : "") << "\" in:\n" << all;
    EXPECT_EQ(all.find("s3cret"), std::string::npos) << "the FTP password";
    EXPECT_EQ(all.find(TestDatabase::kReaderPassword), std::string::npos) << "the database password";
  }
};

TEST_F(UpdateLog, AfterAnUpdateHoldsEveryStep) {
  Run();
  ASSERT_TRUE(Installed() == FixtureText("1.6"));
  const std::string size = std::to_string(script.file.size());
  // The first line tells the builds apart: their version resources are all 1.0.0.0.
  const std::string first = LogLines().at(0);
  EXPECT_NE(first.find(" starts (build without a label; releases not signed)"), std::string::npos) << first;
  ExpectSteps({
      "QuorvexUpdater ",
      "install folder \"" + StringToUtf8(installFolder) + "\"",
      "installed version 65541 (1.5)",
      "asking the database on 127.0.0.1:",
      "published version 65542 (1.6)",
      "decision: update, from Versions/Quorvex_65542",
      "move Quorvex.exe aside to Quorvex.temp",
      "ftp: connecting to 127.0.0.1:",
      "ftp < 220",
      "ftp > USER quorvex",
      "ftp > PASS ****",
      "ftp < 230",
      "ftp > RETR Quorvex_65542",
      "received " + size + " bytes; the server reported " + size,
      "download accepted: " + std::to_string(FixtureText("1.6").size()) + " bytes inflated, version 65542 (1.6)",
      "wrote Quorvex.new (",
      "flushed Quorvex.new and moved it over Quorvex.exe",
      "delete Quorvex.temp",
      "started \"" + StringToUtf8(installFolder) + "Quorvex.exe\" directly, not elevated with the parameters "
      "\"-user demo\": ShellExecuteW returned 42",
      "the run ends: version 65542 (1.6) is installed",
  });
}

TEST_F(UpdateLog, AfterARefusedDownloadSaysWhyAndWhatWasShown) {
  script.file = FixtureText("1.6");  // not a zlib stream
  Run();
  ExpectPreviousProgramBack();
  ExpectSteps({
      "decision: update",
      "received ",
      "download refused: data error",
      "error shown: data error",
      "move Quorvex.temp back to Quorvex.exe",
      "shown: " + kRestored,
      "the run ends without an update",
  });
}

TEST_F(UpdateLog, AfterAnAbortSaysSo) {
  RunActingDuringTheTransfer([this] { form->ButtonAbort->Click(); });
  ExpectPreviousProgramBack();
  ExpectSteps({
      "decision: update",
      "ftp > RETR Quorvex_65542",
      "the user aborted the download",
      "ftp > ABOR",
      "move Quorvex.temp back to Quorvex.exe",
      "the run ends: aborted",
  });
}

TEST_F(UpdateLog, RecoveryIsLogged) {
  std::filesystem::rename(folder.Path("app/Quorvex.exe"), folder.Path("app/Quorvex.temp"));
  TestDatabase::Publish({65541});
  Run();
  ExpectSteps({"recovery: move Quorvex.temp back to Quorvex.exe", "installed version 65541 (1.5)", "decision: no update",
               "shown: You have the latest version of the program installed!", "started \"", "the run ends"});
}

// What a vendor must mend is named in the log with its cause: a parameter file that does not
// open, and a release folder the server refuses.
TEST_F(UpdateLog, NamesAParameterFileThatDoesNotOpen) {
  StartServer();
  std::ofstream(folder.Path("quorvex.zkc"), std::ios::binary | std::ios::trunc) << "made with another key";
  RunUpdater();
  ExpectSteps({"the parameter file \"" + StringToUtf8(folder.Name("quorvex.zkc")) +
               "\" does not open: it is damaged, or made with another crypt key than this build's ("});
}

// A server that cannot be reached (a mistyped host or port) is named as such, signed or not, and
// not as a file that did not arrive.
TEST_F(UpdateLog, SaysWhenNoFtpSessionCouldBeOpened) {
  settings.Release.Trust = TReleaseTrust{true, {NewKeyPair().Public}};
  uint16_t closedPort = 0;
  CloseTestSocket(ListenOnLoopback(closedPort));
  script.greeting.clear();
  StartServer();
  WriteFtpParameterFile(folder.Name("quorvex.zkc"), closedPort);
  RunUpdater();
  ExpectPreviousProgramBack();
  ExpectSteps({"ftp: connecting to 127.0.0.1:" + std::to_string(closedPort), "ftp: the session could not be opened: ",
               "download refused: no session could be opened on the FTP server ("});
  EXPECT_EQ(ReadFile("QuorvexUpdater.log").find("did not arrive"), std::string::npos);
}

TEST_F(UpdateLog, NamesAReleaseFolderTheServerRefuses) {
  script.replies["CWD"] = "550 No such directory\r\n";
  Run();
  ExpectPreviousProgramBack();
  ExpectSteps({"ftp > CWD /pub/Versions", "ftp: the server refused the folder \"/pub/Versions\" (Ftp_Path followed by "
               "Versions): it is missing, or the account may not enter it; the reply: 550 No such directory"});
}

// What a user writes into the registry reaches the log on one line, its quotes doubled, with
// nothing that a viewer would break the line at or read backwards.
TEST_F(UpdateLog, UserTextStaysOnItsLineAndInItsQuotes) {
  TestDatabase::Publish({65541});
  SetRegistryText(u"ExecuteParam", u"-a \"b\"\u0085c\u2028d\u2029e\u202Ef");
  Run();
  ExpectSteps({"decision: no update", "started \"" + StringToUtf8(installFolder) +
                                          "Quorvex.exe\" directly, not elevated with the parameters "
                                          "\"-a \"\"b\"\"?c?d?e?f\": ShellExecuteW returned 42"});
}

// The updater runs elevated: a log that is a link, or a second name of another file, is not
// written through, and the run goes on without it.
class LinkedLogs : public UpdateLog, public ::testing::WithParamInterface<bool> {};

TEST_P(LinkedLogs, AreNotWrittenThrough) {
  const bool hard = GetParam();
  const std::string target = folder.Path("elsewhere.txt");
  std::ofstream(target) << "precious\n";
  if (hard) std::filesystem::create_hard_link(target, folder.Path("QuorvexUpdater.log"));
  else std::filesystem::create_symlink(target, folder.Path("QuorvexUpdater.log"));
  Run();
  EXPECT_EQ(ReadFile("elsewhere.txt"), "precious\n");
  EXPECT_TRUE(Installed() == FixtureText("1.6"));
  EXPECT_EQ(portable_shell::StartedPrograms().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(UpdateLog, LinkedLogs, ::testing::Values(true, false),
                         [](const auto& info) { return std::string(info.param ? "hard_link" : "symbolic_link"); });

// A log that cannot be opened or written is passed over: the update is the same in every way.
struct UnwritableLog {
  const char* name;
  crash_layer::TOperation operation;
  int error;
};

void PrintTo(const UnwritableLog& c, std::ostream* out) { *out << c.name; }

class UnwritableLogs : public UpdateLog, public ::testing::WithParamInterface<UnwritableLog> {};

TEST_P(UnwritableLogs, ChangeNothingOfTheUpdate) {
  crash_layer::FailOperation(GetParam().operation, folder.Name("QuorvexUpdater.log"), GetParam().error);
  Run();
  EXPECT_TRUE(Installed() == FixtureText("1.6"));
  EXPECT_FALSE(Exists("Quorvex.temp"));
  EXPECT_FALSE(Exists("Quorvex.new"));
  EXPECT_TRUE(Messages().empty());
  ASSERT_EQ(portable_shell::StartedPrograms().size(), 1u);
  EXPECT_EQ(portable_shell::StartedPrograms()[0].Parameters, u"-user demo");
  EXPECT_FALSE(headless_ui::RanIdle());
}

INSTANTIATE_TEST_SUITE_P(UpdateLog, UnwritableLogs,
                         ::testing::Values(UnwritableLog{"not_allowed", crash_layer::TOperation::Create, EACCES},
                                           UnwritableLog{"disk_full", crash_layer::TOperation::Write, ENOSPC}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
