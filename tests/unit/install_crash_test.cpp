// The install, ended at each of its file operations in turn by a kill or a power cut (losing
// what was not flushed), in a child that is this test program started again with its crash plan
// on the command line. Whatever the moment, a whole program is left, and the next run finds it,
// finishes or undoes what the child left, and completes the update. The same crash points, of
// the file layer's wrapper, on both systems.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "tests/support/child_process.h"
#include "tests/support/crash_file_layer.h"
#include "tests/support/pe_fixtures.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_environment.h"
#include "platform/os/held_folder.h"
#include "updater/UnitProgramFiles.h"

namespace {

const char kChildFlag[] = "--crash-child";
const char kRenameChildFlag[] = "--rename-child";
const char kRecoverChildFlag[] = "--recover-child";

std::unique_ptr<TMemoryStream> ProgramStream(const std::string& version) {
  const std::string program = FixtureText(version);
  auto stream = std::make_unique<TMemoryStream>();
  stream->WriteBuffer(program.data(), program.size());
  return stream;
}

// What an updater run does to the files: recover, set aside, install.
void Update(const String& folder) {
  TMainProgramFiles files = TestProgramFiles(folder);
  files.Recover();
  files.SetAside();
  files.Install(*ProgramStream("1.6"));
}

// The child: the update with its crash plan; it reports how many operations the plan counted.
int RunCrashChild(const std::string& folder, int crashAt, bool powerCut, const std::string& report) {
  crash_layer::PlanCrash(Utf8ToString(folder), crashAt, powerCut);
  Update(Utf8ToString(folder));
  crash_layer::EndOfRun();
  std::ofstream(report) << crash_layer::OperationsCounted();
  return 0;
}

// The child: the recovery at the next start, with its crash plan.
int RunRecoverChild(const std::string& folder, int crashAt, const std::string& report) {
  crash_layer::PlanCrash(Utf8ToString(folder), crashAt, true);
  TestProgramFiles(Utf8ToString(folder)).Recover();
  crash_layer::EndOfRun();
  std::ofstream(report) << crash_layer::OperationsCounted();
  return 0;
}

// The child that replaces "target" with "new" and is ended at the folder sync that follows.
int RunRenameChild(const std::string& folder, bool powerCut) {
  crash_layer::PlanCrash(Utf8ToString(folder), 2, powerCut);  // 1: the rename, 2: its folder sync
  THeldFolder(Utf8ToString(folder), crash_layer::Files()).Move(u"new", u"target", true);
  return 0;
}

class CrashedInstall : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }

  void Reset() {
    for (const char* name : {"Quorvex.exe", "Quorvex.temp", "Quorvex.new"}) std::filesystem::remove(folder.Path(name));
    const std::string program = FixtureText("1.5");
    folder.Write("Quorvex.exe", Bytes(program.begin(), program.end()));
  }

  int Child(int crashAt, bool powerCut, int* operations = nullptr) {
    const std::string report = folder.Path("..").string() + "/crash-report-" + std::to_string(crashAt);
    const int status = RunThisProgramAgain({kChildFlag, StringToUtf8(folder.Name("")), std::to_string(crashAt),
                                            powerCut ? "power" : "kill", report});
    if (operations) std::ifstream(report) >> *operations;
    std::filesystem::remove(report);
    return status;
  }

  // The recovery in a child, ended by a power cut at its crashAt-th operation (0: never).
  int RecoverChild(int crashAt) {
    const std::string report = folder.Path("..").string() + "/recover-report";
    const int status =
        RunThisProgramAgain({kRecoverChildFlag, StringToUtf8(folder.Name("")), std::to_string(crashAt), report});
    std::filesystem::remove(report);
    return status;
  }

  // The fixture a file holds, "" when it is absent, "?" for anything else.
  std::string Holds(const std::string& name) {
    if (!std::filesystem::exists(folder.Path(name))) return "";
    const Bytes bytes = folder.Read(name);
    for (const char* version : {"1.5", "1.6"}) {
      const std::string text = FixtureText(version);
      if (Bytes(text.begin(), text.end()) == bytes) return version;
    }
    return "?";
  }

  TempFolder folder;
};

TEST_F(CrashedInstall, EveryCrashPointLeavesAWholeProgramAndTheNextRunCompletes) {
  int operations = 0;
  ASSERT_EQ(Child(0, false, &operations), 0);
  ASSERT_GE(operations, 5) << "set aside, create, write, flush, replace, delete";
  EXPECT_EQ(Holds("Quorvex.exe"), "1.6");
  for (const bool powerCut : {false, true}) {
    for (int k = 1; k <= operations; ++k) {
      SCOPED_TRACE((powerCut ? "power cut at operation " : "kill at operation ") + std::to_string(k));
      Reset();
      ASSERT_EQ(Child(k, powerCut), crash_layer::kCrashExitCode);
      const std::string exe = Holds("Quorvex.exe");
      EXPECT_TRUE(exe == "1.5" || exe == "1.6" || (exe.empty() && Holds("Quorvex.temp") == "1.5"))
          << "Quorvex.exe holds " << exe << ", Quorvex.temp " << Holds("Quorvex.temp");

      TMainProgramFiles next = TestProgramFiles(folder.Name(""));
      next.Recover();
      const std::string recovered = Holds("Quorvex.exe");
      EXPECT_TRUE(recovered == "1.5" || recovered == "1.6") << "the next run finds " << recovered;
      EXPECT_EQ(Holds("Quorvex.temp"), "");
      EXPECT_EQ(Holds("Quorvex.new"), "");
      next.SetAside();
      next.Install(*ProgramStream("1.6"));
      EXPECT_EQ(Holds("Quorvex.exe"), "1.6");
      EXPECT_EQ(Holds("Quorvex.temp"), "");
    }
  }
}

// A recovery cut short by a power cut, at each of its own operations, after an update cut short
// at each of its own: a whole program stays, and the recovery after it finishes the work.
TEST_F(CrashedInstall, ARecoveryCutShortAtEveryPointIsFinishedByTheNextOne) {
  int operations = 0;
  ASSERT_EQ(Child(0, false, &operations), 0);
  int recoveriesCut = 0;
  for (int k = 1; k <= operations; ++k) {
    for (int j = 1;; ++j) {
      SCOPED_TRACE("update cut at operation " + std::to_string(k) + ", its recovery at " + std::to_string(j));
      Reset();
      ASSERT_EQ(Child(k, true), crash_layer::kCrashExitCode);
      const int status = RecoverChild(j);
      if (status == 0) break;  // the recovery had fewer operations
      ASSERT_EQ(status, crash_layer::kCrashExitCode);
      ++recoveriesCut;
      const std::string exe = Holds("Quorvex.exe");
      EXPECT_TRUE(exe == "1.5" || exe == "1.6" || (exe.empty() && Holds("Quorvex.temp") == "1.5"))
          << "Quorvex.exe holds " << exe << ", Quorvex.temp " << Holds("Quorvex.temp");
      TestProgramFiles(folder.Name("")).Recover();
      const std::string recovered = Holds("Quorvex.exe");
      EXPECT_TRUE(recovered == "1.5" || recovered == "1.6") << "the next run finds " << recovered;
      EXPECT_EQ(Holds("Quorvex.temp"), "");
      EXPECT_EQ(Holds("Quorvex.new"), "");
    }
  }
  EXPECT_GT(recoveriesCut, 0) << "some update left work for its recovery";
}

// The model of a power cut loses a rename that no folder sync followed, and brings back the file
// it replaced; a kill at the same moment keeps it.
TEST_F(CrashedInstall, APowerCutLosesARenameNoFolderSyncFollowed) {
  for (const bool powerCut : {true, false}) {
    SCOPED_TRACE(powerCut ? "power cut" : "kill");
    const std::string fresh = "new program", old = "old program";
    folder.Write("new", Bytes(fresh.begin(), fresh.end()));
    folder.Write("target", Bytes(old.begin(), old.end()));
    ASSERT_EQ(RunThisProgramAgain({kRenameChildFlag, StringToUtf8(folder.Name("")), powerCut ? "power" : "kill"}),
              crash_layer::kCrashExitCode);
    const Bytes target = folder.Read("target");
    EXPECT_EQ(std::string(target.begin(), target.end()), powerCut ? old : fresh);
    EXPECT_EQ(std::filesystem::exists(folder.Path("new")), powerCut);
    std::filesystem::remove(folder.Path("new"));
  }
}

}  // namespace

int main(int argc, char** argv) {
  // A child never runs the tests itself: that would start children of its own.
  if (argc > 1 && std::string(argv[1]) == kChildFlag) {
    if (argc != 6) return 2;
    return RunCrashChild(argv[2], std::stoi(argv[3]), std::string(argv[4]) == "power", argv[5]);
  }
  if (argc == 5 && std::string(argv[1]) == kRecoverChildFlag) return RunRecoverChild(argv[2], std::stoi(argv[3]), argv[4]);
  if (argc == 4 && std::string(argv[1]) == kRenameChildFlag) return RunRenameChild(argv[2], std::string(argv[3]) == "power");
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
