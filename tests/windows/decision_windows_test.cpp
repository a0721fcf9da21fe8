// The Windows calls of the decision, for real under Wine: finding and closing the main
// program's window, starting it with parameters, moving files, and a query through the
// cross-built Connector/C to the private test server.
#include <windows.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/db/uni_dac.h"
#include "platform/os/file_system.h"
#include "platform/os/held_folder.h"
#include "tests/support/wait.h"
#include "platform/os/shell.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_database.h"

namespace {

const std::string kFixtures = QUORVEX_FIXTURES_DIR;


std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class MainProgramWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    // The sample as built now: it records who started it.
    std::filesystem::copy_file(QUORVEX_SAMPLE, folder.Path("Quorvex.exe"));
  }
  void TearDown() override {
    // Close whatever is still open, so that no sample outlives the test.
    for (TWindowHandle w; (w = FindWindowByClass(u"TFormEnter")) != 0;) {
      PostCloseMessage(w);
      WaitUntil([&] { return FindWindowByClass(u"TFormEnter") != w; });
    }
  }
  TempFolder folder;
};

TEST_F(MainProgramWindow, IsFoundByItsClassAndClosesOnWmClose) {
  ASSERT_EQ(FindWindowByClass(u"TFormEnter"), 0u);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  std::wstring commandLine = L"\"" + folder.Path("Quorvex.exe").wstring() + L"\"";
  ASSERT_TRUE(CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process));
  TWindowHandle window = 0;
  EXPECT_TRUE(WaitUntil([&] { return (window = FindWindowByClass(u"TFormEnter")) != 0; }));
  EXPECT_TRUE(PostCloseMessage(window));
  EXPECT_EQ(WaitForSingleObject(process.hProcess, 20000), WAIT_OBJECT_0) << "the main program ends on WM_CLOSE";
  EXPECT_EQ(FindWindowByClass(u"TFormEnter"), 0u);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
}

TEST_F(MainProgramWindow, StartsWithTheParametersAsGiven) {
  const String program = folder.Name("Quorvex.exe");
  EXPECT_TRUE(ShellExecuteOpen(program, u"-user demo \"two words\"").Started);
  ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(folder.Path("started.txt")); }));
  ASSERT_TRUE(WaitUntil([&] { return ReadText(folder.Path("started.txt")).find('\n') != std::string::npos; }));
  const std::string line = ReadText(folder.Path("started.txt"));
  EXPECT_NE(line.find("-user demo \"two words\""), std::string::npos) << line;
  EXPECT_TRUE(WaitUntil([] { return FindWindowByClass(u"TFormEnter") != 0; })) << "the started program shows its window";
  const TProgramStart absent = ShellExecuteOpen(folder.Name("Absent.exe"), u"");
  EXPECT_FALSE(absent.Started);
  EXPECT_EQ(absent.Result, "ShellExecuteW returned 2") << "file not found";
}

// Started through the desktop's shell, the program is the shell's child, not the updater's.
// (Wine gives every process an elevated token, so only the parent can be shown here.)
TEST_F(MainProgramWindow, StartsThroughTheDesktopShellAsItsChild) {
  // A new Wine prefix's shell answers only after a while.
  const TProgramStart shell = WaitForDesktopShell(30000);
  ASSERT_TRUE(shell.Started) << shell.Result;
  const TProgramStart start = ShellExecuteAsDesktopUser(folder.Name("Quorvex.exe"), u"-user demo \"two words\"");
  ASSERT_TRUE(start.Started) << start.Result;
  ASSERT_TRUE(WaitUntil([&] { return ReadText(folder.Path("started.parent")).find('\n') != std::string::npos; }))
      << start.Result << "; started.txt: " << ReadText(folder.Path("started.txt"));
  EXPECT_EQ(ReadText(folder.Path("started.parent")), "explorer.exe\n");
  // The program writes its parent first, then its command line.
  ASSERT_TRUE(WaitUntil([&] { return ReadText(folder.Path("started.txt")).find('\n') != std::string::npos; }));
  EXPECT_NE(ReadText(folder.Path("started.txt")).find("-user demo \"two words\""), std::string::npos);
  EXPECT_TRUE(WaitUntil([] { return FindWindowByClass(u"TFormEnter") != 0; }));
}

TEST(FileMoves, AMoveWithoutReplaceNeverReplaces) {
  TempFolder folder;
  folder.Write("Quorvex.exe", Ascii("new"));
  folder.Write("Quorvex.temp", Ascii("old"));
  THeldFolder held(folder.Name(""));
  EXPECT_FALSE(held.Move(u"Quorvex.exe", u"Quorvex.temp", false));
  EXPECT_EQ(folder.Read("Quorvex.temp"), Ascii("old"));
  EXPECT_TRUE(held.Remove(u"Quorvex.temp"));
  EXPECT_TRUE(held.Move(u"Quorvex.exe", u"Quorvex.temp", false));
  EXPECT_EQ(folder.Read("Quorvex.temp"), Ascii("new"));
}

TEST(ConnectorUnderWine, QueriesTheTestServer) {
  TestDatabase::Publish({65541, 65542});
  TUniConnection connection(TestDatabase::Settings());
  TUniQuery query;
  query.SetConnection(&connection);
  query.SetSQL(u"SELECT MAX(`version`) AS lastversion FROM `versions`");
  query.Open();
  EXPECT_TRUE(connection.Connected());
  EXPECT_EQ(query.FieldByName(u"lastversion").AsLargeInt(), 65542);
  TestDatabase::Publish({});
  query.Open();
  EXPECT_EQ(query.FieldByName(u"lastversion").AsLargeInt(), 0) << "NULL reads as 0";

  TUniConnection refused(TestDatabase::Settings("wrong"));
  TUniQuery denied;
  denied.SetConnection(&refused);
  denied.SetSQL(u"SELECT 1");
  EXPECT_THROW(denied.Open(), EDatabaseError);
  EXPECT_FALSE(refused.Connected());
}

}  // namespace
