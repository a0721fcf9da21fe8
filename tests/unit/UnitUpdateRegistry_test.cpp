// The registry settings, against the in-memory registry natively and the real registry of the
// Wine prefix in the Windows build: one table of stored values and what reading them gives.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "platform/os/registry.h"
#include "settings/UnitUpdateRegistry.h"
#include "tests/support/registry_plant.h"

using namespace registry_api;

namespace {

// kRoot is the parent of both sections, so deleting it clears everything these tests plant or the
// settings object creates.
const String kRoot = u"SOFTWARE\\Zantorvik";
const String kUpdate = u"SOFTWARE\\Zantorvik\\Quorvex\\Update";
const String kInterface = u"SOFTWARE\\Zantorvik\\Quorvex\\Interface";

// Clears the registry around every test and checks that the key counter has returned to zero, so a
// leaked key handle fails the test that leaked it.
class RegistrySettings : public ::testing::Test {
 protected:
  // Starting from an empty root keeps values left by an earlier test or an aborted run from
  // changing what a read returns.
  void SetUp() override { ClearAll(); }
  void TearDown() override {
    ClearAll();
    // openKeys.Open counts keys opened through this counter and not yet closed, so anything other
    // than 0 means an open was never matched by a close.
    EXPECT_EQ(openKeys.Open, 0) << "a registry key was left open";
  }
  void ClearAll() {
    // This TRegistry reports to the same counter, so its own open and close are counted too; it
    // closes when it leaves scope, before any check of the count.
    TRegistry reg(registry_api::kKeyAllAccess, &openKeys);
    reg.DeleteKey(kRoot);
  }

  TOpenKeyCount openKeys;
};

// Returns the registry error's message, or "" when the action throws nothing. Any other exception
// passes through unchanged.
std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const ERegistryException& e) {
    return StringToUtf8(e.Message());
  }
  return "";
}

// One row of the read table: plant stores the raw type and bytes, and read turns the outcome into
// the text that expected is compared with.
struct ReadCase {
  const char* name;
  std::function<void()> plant;
  std::function<std::string(TQuorvexUpdateRegistry&)> read;  // the value, or "error: <message>"
  std::string expected;
};

std::string Text(const String& s) { return StringToUtf8(s); }

// Turns a thrown registry error into "error: " plus its message, so a success and a failure can be
// compared in the same table column.
std::string Guarded(const std::function<std::string()>& read) {
  try {
    return read();
  } catch (const ERegistryException& e) {
    return "error: " + StringToUtf8(e.Message());
  }
}

std::string Language(TQuorvexUpdateRegistry& r) {
  return Guarded([&] { return std::to_string(r.LanguageIndex()); });
}
std::string Install(TQuorvexUpdateRegistry& r) {
  return Guarded([&] { return Text(r.InstallPath()); });
}
std::string Params(TQuorvexUpdateRegistry& r) {
  return Guarded([&] { return Text(r.ExecuteParam()); });
}

// The size matters as well as the type. "7" as REG_SZ is 4 bytes, the size of a DWORD, so it fails
// with "Invalid data type". "12" is 6 bytes and a QWORD is 8, so both fail earlier with "Failed to
// get data". REG_DWORD_BIG_ENDIAN bytes 02 00 00 00 read as 2, meaning they are not swapped. FF FF
// FF FF reads as -1, so the value is signed.
TEST_F(RegistrySettings, ReadsEachStoredFormAsTheSettingsObjectShould) {
  const std::vector<ReadCase> cases = {
      {"no LanguageIndex", [] {}, Language, "0"},
      {"LanguageIndex REG_DWORD 7", [] { PlantValue(kInterface, u"LanguageIndex", kRegDword, Hex("07 00 00 00")); },
       Language, "7"},
      {"LanguageIndex REG_DWORD_BIG_ENDIAN, same byte order",
       [] { PlantValue(kInterface, u"LanguageIndex", kRegDwordBigEndian, Hex("02 00 00 00")); }, Language, "2"},
      {"LanguageIndex REG_DWORD -1", [] { PlantValue(kInterface, u"LanguageIndex", kRegDword, Hex("FF FF FF FF")); },
       Language, "-1"},
      {"LanguageIndex named in another case",
       [] { PlantValue(u"software\\ZANTORVIK\\quorvex\\interface", u"languageindex", kRegDword, Hex("03 00 00 00")); },
       Language, "3"},
      {"LanguageIndex REG_SZ of one digit (4 bytes)",
       [] { PlantValue(kInterface, u"LanguageIndex", kRegSz, Utf16(u"7")); }, Language,
       "error: Invalid data type for 'LanguageIndex'"},
      {"LanguageIndex REG_SZ of two digits (6 bytes)",
       [] { PlantValue(kInterface, u"LanguageIndex", kRegSz, Utf16(u"12")); }, Language,
       "error: Failed to get data for 'LanguageIndex'"},
      {"LanguageIndex REG_QWORD", [] { PlantValue(kInterface, u"LanguageIndex", kRegQword, Hex("01 00 00 00 00 00 00 00")); },
       Language, "error: Failed to get data for 'LanguageIndex'"},
      {"no InstallPath", [] {}, Install, ""},
      {"InstallPath REG_SZ", [] { PlantValue(kUpdate, u"InstallPath", kRegSz, Utf16(u"C:\\Apps\\Quorvex\\")); }, Install,
       "C:\\Apps\\Quorvex\\"},
      {"InstallPath cut at its first NUL",
       [] { PlantValue(kUpdate, u"InstallPath", kRegSz, Utf16(u"C:\\A\\", false) + Hex("00 00") + Utf16(u"junk")); },
       Install, "C:\\A\\"},
      {"InstallPath without a terminating NUL",
       [] { PlantValue(kUpdate, u"InstallPath", kRegSz, Utf16(u"D:\\Q\\", false)); }, Install, "D:\\Q\\"},
      {"InstallPath REG_EXPAND_SZ stays unexpanded",
       [] { PlantValue(kUpdate, u"InstallPath", kRegExpandSz, Utf16(u"%ProgramFiles%\\Quorvex\\")); }, Install,
       "%ProgramFiles%\\Quorvex\\"},
      {"InstallPath REG_DWORD", [] { PlantValue(kUpdate, u"InstallPath", kRegDword, Hex("01 00 00 00")); }, Install,
       "error: Invalid data type for 'InstallPath'"},
      {"InstallPath REG_BINARY of zero bytes", [] { PlantValue(kUpdate, u"InstallPath", kRegBinary, {}); }, Install,
       ""},
      {"InstallPath REG_MULTI_SZ", [] { PlantValue(kUpdate, u"InstallPath", kRegMultiSz, Utf16(u"a") + Hex("00 00")); },
       Install, "error: Invalid data type for 'InstallPath'"},
      {"ExecuteParam REG_SZ with Cyrillic",
       [] { PlantValue(kUpdate, u"ExecuteParam", kRegSz, Utf16(u"/lang ru \"Файл\"")); }, Params,
       "/lang ru \"Файл\""},
  };
  // Every case starts from a cleared root with a fresh settings object, so no value planted by an
  // earlier row is still there when the next row reads.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClearAll();
    c.plant();
    TQuorvexUpdateRegistry settings(&openKeys);
    EXPECT_EQ(c.read(settings), c.expected);
    // The count is checked while the settings object still exists, which shows it keeps no key
    // open between reads.
    EXPECT_EQ(openKeys.Open, 0) << "key left open";
  }
}

// Reading opens its section with create rights: Interface comes into being without a LanguageIndex
// value, and Update is only made when ExecuteParam is read.
TEST_F(RegistrySettings, ReadingCreatesTheEmptySectionKey) {
  TQuorvexUpdateRegistry settings(&openKeys);
  // This confirms that constructing the settings object alone created no key.
  ASSERT_FALSE(RegistryKeyExists(kRoot));
  EXPECT_EQ(settings.LanguageIndex(), 0);
  EXPECT_TRUE(RegistryKeyExists(kInterface));
  EXPECT_FALSE(ReadPlanted(kInterface, u"LanguageIndex").exists);
  EXPECT_FALSE(RegistryKeyExists(kUpdate));
  EXPECT_EQ(settings.ExecuteParam(), u"");
  EXPECT_TRUE(RegistryKeyExists(kUpdate));
}

// A REG_DWORD already stored under the name is overwritten as REG_SZ. An empty text is stored as
// "00 00", just the terminating NUL.
TEST_F(RegistrySettings, WritingReplacesAValueOfAnyTypeWithText) {
  PlantValue(kUpdate, u"InstallPath", kRegDword, Hex("05 00 00 00"));
  TQuorvexUpdateRegistry settings(&openKeys);
  settings.SetInstallPath(u"C:\\Q\\");
  settings.SetExecuteParam(u"");
  const PlantedValue path = ReadPlanted(kUpdate, u"InstallPath");
  EXPECT_EQ(path.type, kRegSz);
  // Utf16 without false appends the terminator, so this shows the written data ends with one NUL
  // character.
  EXPECT_EQ(ToHex(path.data), ToHex(Utf16(u"C:\\Q\\")));
  const PlantedValue params = ReadPlanted(kUpdate, u"ExecuteParam");
  EXPECT_EQ(params.type, kRegSz);
  EXPECT_EQ(ToHex(params.data), "00 00");
  EXPECT_EQ(settings.InstallPath(), u"C:\\Q\\");
}

// Update is deleted together with its nested subkeys, including one that holds only a default
// value. The sibling Interface section and its value stay.
TEST_F(RegistrySettings, DeleteKeyRemovesTheWholeSectionAndNothingElse) {
  PlantValue(kUpdate, u"InstallPath", kRegSz, Utf16(u"C:\\Q\\"));
  PlantValue(kUpdate + u"\\Deep\\Deeper", u"x", kRegDword, Hex("01 00 00 00"));
  PlantValue(kUpdate + u"\\Other", u"", kRegSz, Utf16(u"default value"));
  PlantValue(kInterface, u"LanguageIndex", kRegDword, Hex("01 00 00 00"));
  TQuorvexUpdateRegistry settings(&openKeys);
  settings.DeleteKey(u"Update");
  EXPECT_FALSE(RegistryKeyExists(kUpdate));
  EXPECT_TRUE(RegistryKeyExists(kInterface));
  EXPECT_EQ(settings.LanguageIndex(), 1);

  // With only Interface left under Quorvex, the count of 1 shows that deleting a missing section
  // removed nothing more and threw no error.
  settings.DeleteKey(u"Missing");  // nothing, and no error
  EXPECT_EQ(SubKeyCount(u"SOFTWARE\\Zantorvik\\Quorvex"), 1u);
}

// Both reads throw here, one on a REG_SZ of 6 bytes and one on a DWORD where text is expected. The
// zero count after each shows keys are closed on the error path too.
TEST_F(RegistrySettings, NoKeyStaysOpenAfterAnyOperationOrFailure) {
  PlantValue(kInterface, u"LanguageIndex", kRegSz, Utf16(u"12"));
  PlantValue(kUpdate, u"InstallPath", kRegDword, Hex("01 00 00 00"));
  TQuorvexUpdateRegistry settings(&openKeys);
  EXPECT_NE(ErrorOf([&] { settings.LanguageIndex(); }), "");
  EXPECT_EQ(openKeys.Open, 0);
  EXPECT_NE(ErrorOf([&] { settings.InstallPath(); }), "");
  EXPECT_EQ(openKeys.Open, 0);
  settings.SetExecuteParam(u"-x");
  settings.DeleteKey(u"Update");
  EXPECT_EQ(openKeys.Open, 0);
}

#ifdef _WIN32
// Values stored by Wine's own reg.exe, a tool that is not ours.
TEST_F(RegistrySettings, ReadsValuesStoredByRegExe) {
  // The doubled backslash before the closing quote keeps reg.exe from reading \" as an escaped
  // quote, so the stored path ends in a single backslash.
  const char* commands[] = {
      R"(reg add "HKCU\SOFTWARE\Zantorvik\Quorvex\Update" /v InstallPath /t REG_SZ /d "C:\Program Files\Quorvex\\" /f)",
      R"(reg add "HKCU\SOFTWARE\Zantorvik\Quorvex\Update" /v ExecuteParam /t REG_EXPAND_SZ /d "-user %QUORVEX_NO_SUCH_VARIABLE%" /f)",
      R"(reg add "HKCU\SOFTWARE\Zantorvik\Quorvex\Interface" /v LanguageIndex /t REG_DWORD /d 3 /f)",
  };
  // cmd.exe expands defined variables on its own command line, so the reference names none.
  for (const char* command : commands) ASSERT_EQ(std::system((std::string(command) + " >NUL 2>&1").c_str()), 0) << command;
  // The settings object is made after reg.exe has written, and its reads must return the values
  // exactly as stored, with REG_EXPAND_SZ left unexpanded.
  TQuorvexUpdateRegistry settings(&openKeys);
  EXPECT_EQ(Text(settings.InstallPath()), "C:\\Program Files\\Quorvex\\");
  EXPECT_EQ(Text(settings.ExecuteParam()), "-user %QUORVEX_NO_SUCH_VARIABLE%");
  EXPECT_EQ(settings.LanguageIndex(), 3);

  // The same settings object reads the value again: a one-digit REG_SZ is 4 bytes, so it fails as
  // in the table above.
  ASSERT_EQ(std::system(R"(reg add "HKCU\SOFTWARE\Zantorvik\Quorvex\Interface" /v LanguageIndex /t REG_SZ /d 1 /f >NUL 2>&1)"), 0);
  EXPECT_EQ(ErrorOf([&] { settings.LanguageIndex(); }), "Invalid data type for 'LanguageIndex'");
}
#endif

}  // namespace
