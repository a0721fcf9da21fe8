// The program's files in the install folder: what the next start makes of every state a run
// can leave behind, the install and the way back, and what counts as a whole program.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>

#include "tests/support/pe_fixtures.h"
#include "tests/support/temp_folder.h"
#include "updater/UnitProgramFiles.h"

namespace {

class ProgramFiles : public ::testing::Test {
 protected:
  // Puts a file in the install folder: a fixture's bytes, its first half ("1.6/2"), or absent.
  void Put(const std::string& name, const std::string& content) {
    if (content.empty()) return;
    const bool half = content.size() > 2 && content.compare(content.size() - 2, 2, "/2") == 0;
    std::string bytes = FixtureText(half ? content.substr(0, content.size() - 2) : content);
    ASSERT_FALSE(bytes.empty()) << content;
    if (half) bytes.resize(bytes.size() / 2);
    folder.Write(name, Bytes(bytes.begin(), bytes.end()));
  }
  // The fixture a file holds, "" when it is absent, "?" for anything else.
  std::string Holds(const std::string& name) {
    if (!std::filesystem::exists(folder.Path(name))) return "";
    const Bytes bytes = folder.Read(name);
    for (const char* version : {"1.5", "1.6", "2.3", "none"}) {
      const std::string text = FixtureText(version);
      if (Bytes(text.begin(), text.end()) == bytes) return version;
    }
    return "?";
  }
  TMainProgramFiles Files() { return TMainProgramFiles(folder.Name("")); }
  static std::unique_ptr<TMemoryStream> ProgramStream(const std::string& version) {
    const std::string program = FixtureText(version);
    auto stream = std::make_unique<TMemoryStream>();
    stream->WriteBuffer(program.data(), program.size());
    return stream;
  }

  TempFolder folder;
};

struct LeftoverState {
  const char* name;
  std::string exe, temp, fresh;  // what Quorvex.exe, Quorvex.temp and Quorvex.new hold
  std::string exeAfter;          // what Quorvex.exe holds after recovery; the others are gone
};
void PrintTo(const LeftoverState& c, std::ostream* out) { *out << c.name; }

class Recovery : public ProgramFiles, public ::testing::WithParamInterface<LeftoverState> {};

TEST_P(Recovery, LeavesOneWholeProgramAsQuorvexExeAndNothingElse) {
  const LeftoverState& c = GetParam();
  Put("Quorvex.exe", c.exe);
  Put("Quorvex.temp", c.temp);
  Put("Quorvex.new", c.fresh);
  Files().Recover();
  EXPECT_EQ(Holds("Quorvex.exe"), c.exeAfter);
  EXPECT_EQ(Holds("Quorvex.temp"), "");
  EXPECT_EQ(Holds("Quorvex.new"), "");
}

INSTANTIATE_TEST_SUITE_P(
    ProgramFiles, Recovery,
    ::testing::Values(LeftoverState{"temp_alone", "", "1.5", "", "1.5"},
                      LeftoverState{"temp_and_a_partial_new", "", "1.5", "1.6/2", "1.5"},
                      LeftoverState{"whole_new_beside", "", "1.5", "1.6", "1.5"},
                      LeftoverState{"beside_a_whole_newer_program", "1.6", "1.5", "", "1.6"},
                      LeftoverState{"beside_the_same_version", "1.5", "1.5", "", "1.5"},
                      LeftoverState{"beside_a_whole_older_program", "1.5", "1.6", "", "1.6"},
                      LeftoverState{"beside_a_partial_program", "1.6/2", "1.5", "", "1.5"},
                      LeftoverState{"beside_a_program_without_version", "none", "1.5", "", "1.5"},
                      LeftoverState{"all_three", "1.6/2", "1.5", "1.6/2", "1.5"},
                      LeftoverState{"nothing_to_do", "1.5", "", "", "1.5"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProgramFiles, RecoveryWithoutAFolderTouchesNothing) {
  TMainProgramFiles(u"").Recover();  // the folder is no folder: names would be relative
  SUCCEED();
}

TEST_F(ProgramFiles, InstallReplacesTheProgramAndDeletesWhatWasSetAside) {
  Put("Quorvex.exe", "1.5");
  TMainProgramFiles files = Files();
  files.SetAside();
  EXPECT_EQ(Holds("Quorvex.exe"), "");
  EXPECT_EQ(Holds("Quorvex.temp"), "1.5");
  files.Install(*ProgramStream("1.6"));
  EXPECT_EQ(Holds("Quorvex.exe"), "1.6");
  EXPECT_EQ(Holds("Quorvex.temp"), "");
  EXPECT_EQ(Holds("Quorvex.new"), "");
}

TEST_F(ProgramFiles, SetAsideThatFailsLeavesAnOlderTempAloneAndInstallStillReplaces) {
  Put("Quorvex.exe", "1.5");
  Put("Quorvex.temp", "2.3");  // MoveFileW does not replace it
  TMainProgramFiles files = Files();
  files.SetAside();
  EXPECT_EQ(Holds("Quorvex.exe"), "1.5");
  EXPECT_TRUE(files.PutBack()) << "the program never left";
  EXPECT_EQ(Holds("Quorvex.temp"), "2.3") << "not this run's to move";
  files.Install(*ProgramStream("1.6"));
  EXPECT_EQ(Holds("Quorvex.exe"), "1.6");
  EXPECT_EQ(Holds("Quorvex.temp"), "2.3");
}

TEST_F(ProgramFiles, PutBackMovesTheProgramBackOrSaysItCouldNot) {
  Put("Quorvex.exe", "1.5");
  TMainProgramFiles files = Files();
  files.SetAside();
  Put("Quorvex.new", "1.6/2");
  EXPECT_TRUE(files.PutBack());
  EXPECT_EQ(Holds("Quorvex.exe"), "1.5");
  EXPECT_EQ(Holds("Quorvex.new"), "");

  files.SetAside();
  Put("Quorvex.exe", "2.3");  // something else took the name: the move back must not replace it
  EXPECT_FALSE(files.PutBack());
  EXPECT_EQ(Holds("Quorvex.exe"), "2.3");
  EXPECT_EQ(Holds("Quorvex.temp"), "1.5") << "kept for the next run's recovery";
}

TEST(WholeProgramVersion, OnlyAWholePeImageWithAVersionResourceHasOne) {
  const std::string program = FixtureText("1.6");
  const auto version = [](const std::string& bytes) {
    return WholeProgramVersion(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  };
  EXPECT_EQ(version(program), std::optional<uint32_t>(65542));
  EXPECT_EQ(version(program + std::string(100, 'x')), std::optional<uint32_t>(65542)) << "an overlay is allowed";
  EXPECT_EQ(version(program.substr(0, program.size() - 1)), std::nullopt) << "cut by one byte";
  EXPECT_EQ(version(program.substr(0, 64)), std::nullopt);
  EXPECT_EQ(version(FixtureText("none")), std::nullopt);
  EXPECT_EQ(version(""), std::nullopt);
  EXPECT_EQ(version("This is a text file, not a program.\r\n"), std::nullopt);
}

}  // namespace
