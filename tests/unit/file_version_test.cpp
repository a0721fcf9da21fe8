// GetVersion on PE files built with known versions. The same table runs natively (our own
// reading of the PE file) and under Wine (the Windows API), so both must agree.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/temp_folder.h"
#include "updater/UnitMain.h"

namespace {

const std::string kFixtures = QUORVEX_FIXTURES_DIR;

Bytes ReadFixture(const std::string& name) {
  std::ifstream in(kFixtures + "/pe/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint32_t VersionOf(const TempFolder& folder, const Bytes& file) {
  folder.Write("Quorvex.exe", file);
  return TFormMain::GetVersion(folder.Name(""));
}

TEST(GetVersion, ReadsMajorAndMinorFromTheVersionResource) {
  const struct {
    const char* fixture;
    uint32_t version;
  } cases[] = {
      {"Quorvex-1.5.exe", 0x00010005},
      {"Quorvex-1.6.exe", 65542},
      {"Quorvex-2.3.exe", 131075},
      {"Quorvex-none.exe", 0xFFFFFFFF},
  };
  TempFolder folder;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    const Bytes file = ReadFixture(c.fixture);
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(VersionOf(folder, file), c.version);
  }
}

TEST(GetVersion, MissingOrForeignFilesGiveAllOnes) {
  TempFolder folder;
  EXPECT_EQ(TFormMain::GetVersion(folder.Name("")), 0xFFFFFFFFu) << "no Quorvex.exe";
  EXPECT_EQ(TFormMain::GetVersion(folder.Name("absent/")), 0xFFFFFFFFu);
  EXPECT_EQ(VersionOf(folder, Ascii("MZ but nothing else")), 0xFFFFFFFFu);
  EXPECT_EQ(VersionOf(folder, {}), 0xFFFFFFFFu);
  EXPECT_EQ(VersionOf(folder, Ascii("#!/bin/sh\necho not a program\n")), 0xFFFFFFFFu);
}

#ifndef _WIN32
// Our own reading of PE files meets cut-off and damaged files: it answers, and never with a
// version the file does not hold.
TEST(GetVersion, DamagedFilesGiveTheirVersionOrNone) {
  TempFolder folder;
  const Bytes whole = ReadFixture("Quorvex-1.5.exe");
  for (size_t cut = 0; cut < whole.size(); cut += 61) {
    const uint32_t version = VersionOf(folder, Bytes(whole.begin(), whole.begin() + static_cast<long>(cut)));
    EXPECT_TRUE(version == 0xFFFFFFFFu || version == 65541u) << "cut at " << cut << ": " << version;
  }
  // Damage in the headers may hide the version resource, but never makes up another version.
  for (size_t at = 0; at < 1024; at += 3) {
    Bytes damaged = whole;
    damaged[at] ^= 0xA5;
    const uint32_t version = VersionOf(folder, damaged);
    EXPECT_TRUE(version == 0xFFFFFFFFu || version == 65541u) << "damaged at " << at << ": " << version;
  }
}
#endif

}  // namespace
