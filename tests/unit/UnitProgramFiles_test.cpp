// The program's files in the install folder: what the next start makes of every state a run
// can leave behind, the install and the way back, and what counts as a whole program.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>

#include "tests/support/pe_fixtures.h"
#include "platform/os/file_system.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_environment.h"
#include "release/ProgramVersion.h"
#include "updater/UnitProgramFiles.h"

namespace {

uint32_t U32(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(bytes.at(at + i));
  return value;
}
void SetU32(std::string& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.at(at + i) = static_cast<char>(value >> (8 * i));
}

// The program as a signed one is: a certificate table after the sections, found through the
// data directory by its file offset.
std::string Signed(std::string program) {
  const size_t directories = U32(program, 0x3C) + 24 + 112;  // PE32+
  SetU32(program, directories + 4 * 8, static_cast<uint32_t>(program.size()));
  SetU32(program, directories + 4 * 8 + 4, 512);
  return program + std::string(512, '\x5A');
}

// The program as an unstripped one is: a COFF symbol table of three entries, then a string
// table whose first four bytes give its length.
std::string Unstripped(std::string program) {
  const size_t coff = U32(program, 0x3C) + 4;
  SetU32(program, coff + 8, static_cast<uint32_t>(program.size()));
  SetU32(program, coff + 12, 3);
  std::string strings(200, 's');
  SetU32(strings, 0, 200);
  return program + std::string(3 * 18, '\x01') + strings;
}

// A fixture by name: "1.6"; "1.6/2" its first half; "1.6+signed" or "1.6+unstripped" with a
// trailer; and "-N" after any of them cuts N bytes off its end.
std::string BaseProgram(const std::string& name) {
  if (name.size() > 2 && name.compare(name.size() - 2, 2, "/2") == 0) {
    std::string bytes = FixtureText(name.substr(0, name.size() - 2));
    bytes.resize(bytes.size() / 2);
    return bytes;
  }
  const size_t plus = name.find('+');
  const std::string bytes = FixtureText(name.substr(0, plus));
  if (plus == std::string::npos) return bytes;
  return name.substr(plus + 1) == "signed" ? Signed(bytes) : Unstripped(bytes);
}

std::string Program(const std::string& name) {
  const size_t cut = name.find('-', 1);
  std::string bytes = BaseProgram(name.substr(0, cut == std::string::npos ? name.size() : cut));
  if (cut != std::string::npos) bytes.resize(bytes.size() - std::stoul(name.substr(cut + 1)));
  return bytes;
}

class ProgramFiles : public ::testing::Test {
 protected:
  // Puts a file in the install folder: a fixture's bytes, its first half ("1.6/2"), or absent.
  void Put(const std::string& name, const std::string& content) {
    if (content.empty()) return;
    const std::string bytes = Program(content);
    ASSERT_FALSE(bytes.empty()) << content;
    folder.Write(name, Bytes(bytes.begin(), bytes.end()));
  }
  // The fixture a file holds, "" when it is absent, "?" for anything else.
  std::string Holds(const std::string& name) {
    if (!std::filesystem::exists(folder.Path(name))) return "";
    const Bytes bytes = folder.Read(name);
    for (const char* version : {"1.5", "1.6", "2.3", "none", "1.6+signed", "1.6+unstripped"}) {
      const std::string text = Program(version);
      if (Bytes(text.begin(), text.end()) == bytes) return version;
    }
    return "?";
  }
  TMainProgramFiles Files() { return TestProgramFiles(folder.Name("")); }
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
                      LeftoverState{"beside_a_whole_signed_program", "1.6+signed", "1.5", "", "1.6+signed"},
                      LeftoverState{"beside_a_program_cut_in_its_certificates", "1.6+signed-64", "1.5", "", "1.5"},
                      LeftoverState{"beside_a_whole_unstripped_program", "1.6+unstripped", "1.5", "", "1.6+unstripped"},
                      LeftoverState{"beside_a_program_cut_in_its_symbols", "1.6+unstripped-230", "1.5", "", "1.5"},
                      LeftoverState{"beside_a_program_cut_in_its_strings", "1.6+unstripped-64", "1.5", "", "1.5"},
                      LeftoverState{"nothing_to_do", "1.5", "", "", "1.5"}),
    [](const auto& info) { return std::string(info.param.name); });

// An empty or relative folder is no installation: its names would be relative to the current
// folder, which nothing here may touch.
TEST_F(ProgramFiles, WithoutAnAbsoluteFolderNothingInTheCurrentFolderIsTouched) {
  Put("Quorvex.exe", "1.5");
  Put("Quorvex.temp", "1.6");
  Put("Quorvex.new", "1.6/2");
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(folder.Path(""));
  for (const String& relative : {String(), String(u"."), String(u"./")}) {
    TMainProgramFiles files = TestProgramFiles(relative);
    EXPECT_FALSE(files.IsInstallation());
    files.Recover();
    files.SetAside();
    EXPECT_TRUE(files.PutBack());
  }
  std::filesystem::current_path(previous);
  EXPECT_EQ(Holds("Quorvex.exe"), "1.5");
  EXPECT_EQ(Holds("Quorvex.temp"), "1.6");
  EXPECT_EQ(Holds("Quorvex.new"), "?");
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
  Put("Quorvex.temp", "2.3");  // setting aside never replaces it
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

TEST(WholeProgramVersion, CountsTheCertificateAndSymbolTables) {
  const auto version = [](const std::string& name) {
    const std::string bytes = Program(name);
    return WholeProgramVersion(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  };
  for (const char* whole : {"1.6+signed", "1.6+unstripped"}) EXPECT_EQ(version(whole), std::optional<uint32_t>(65542)) << whole;
  for (const char* cut : {"1.6+signed-1", "1.6+signed-511", "1.6+unstripped-1", "1.6+unstripped-64",
                          "1.6+unstripped-200", "1.6+unstripped-230"})
    EXPECT_EQ(version(cut), std::nullopt) << cut;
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

namespace {

// A link that an attacker with the user's rights left in the install folder, pointing at a file
// outside it: the elevated file work must leave that file as it was.
struct PlantedLink {
  const char* name;
  const char* planted;  // the name in the install folder that is a link
  bool hard;
};
void PrintTo(const PlantedLink& c, std::ostream* out) { *out << c.name; }

class PlantedLinks : public ::testing::TestWithParam<PlantedLink> {
 protected:
  // Makes the link, or skips where the system cannot make it (Wine's CreateSymbolicLinkW
  // reports success and makes nothing).
  void Plant(const std::string& name, const std::filesystem::path& target, bool hard) {
    std::error_code error;
    if (hard) std::filesystem::create_hard_link(target, install.Path(name), error);
    else std::filesystem::create_symlink(target, install.Path(name), error);
    if (error || !std::filesystem::exists(std::filesystem::symlink_status(install.Path(name))))
      GTEST_SKIP() << "this system made no " << (hard ? "hard" : "symbolic") << " link";
  }

  TempFolder install;
  TempFolder outside;
};

TEST_P(PlantedLinks, LeaveEveryFileOutsideTheFolderUntouched) {
  const PlantedLink& c = GetParam();
  const std::string precious = FixtureText("2.3");
  outside.Write("victim.exe", Bytes(precious.begin(), precious.end()));
  const std::string program = FixtureText("1.5");
  install.Write("Quorvex.exe", Bytes(program.begin(), program.end()));
  if (std::string(c.planted) == "Quorvex.temp") std::filesystem::remove(install.Path("Quorvex.exe"));
  Plant(c.planted, outside.Path("victim.exe"), c.hard);
  if (::testing::Test::IsSkipped()) return;

  TMainProgramFiles files = TestProgramFiles(install.Name(""));
  files.Recover();
  files.SetAside();
  const std::string fresh = FixtureText("1.6");
  TMemoryStream stream;
  stream.WriteBuffer(fresh.data(), fresh.size());
  try {
    files.Install(stream);
  } catch (const std::exception&) {
    // refused: what matters is what it did not touch
  }
  files.PutBack();
  EXPECT_EQ(outside.Read("victim.exe"), Bytes(precious.begin(), precious.end()));
  EXPECT_FALSE(std::filesystem::is_symlink(install.Path("Quorvex.exe"))) << "the program's name never became the link";
}

INSTANTIATE_TEST_SUITE_P(ProgramFiles, PlantedLinks,
                         ::testing::Values(PlantedLink{"symbolic_link_as_temp", "Quorvex.temp", false},
                                           PlantedLink{"symbolic_link_as_new", "Quorvex.new", false},
                                           PlantedLink{"hard_link_as_temp", "Quorvex.temp", true},
                                           PlantedLink{"hard_link_as_new", "Quorvex.new", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A relocated install folder (itself a link to the real one) keeps working: the checks compare
// final paths.
TEST(ProgramFilesInALinkedFolder, AreUpdated) {
  TempFolder real, place;
  const std::string program = FixtureText("1.5");
  real.Write("Quorvex.exe", Bytes(program.begin(), program.end()));
  std::error_code error;
  std::filesystem::create_directory_symlink(real.Path(""), place.Path("linked"), error);
  if (error || !std::filesystem::is_symlink(place.Path("linked"))) GTEST_SKIP() << "this system made no folder link";
  TMainProgramFiles files = TestProgramFiles(IncludeTrailingPathDelimiter(place.Name("linked")));
  files.Recover();
  files.SetAside();
  const std::string fresh = FixtureText("1.6");
  TMemoryStream stream;
  stream.WriteBuffer(fresh.data(), fresh.size());
  files.Install(stream);
  EXPECT_EQ(real.Read("Quorvex.exe"), Bytes(fresh.begin(), fresh.end()));
  EXPECT_FALSE(std::filesystem::exists(real.Path("Quorvex.temp")));
}

}  // namespace
