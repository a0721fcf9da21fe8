/*
 * Checks the platform runtime helpers against tables of inputs and expected results: UTF-8 and
 * UTF-16 conversion, placeholder formatting, whether a path is absolute or on a share, trailing
 * separators and, on Windows, whether a path's attributes reach a file. Each table test loops over
 * its rows and tags any failure with the row's input, so a failing row can be found without a
 * debugger.
 */
#include <gtest/gtest.h>

#include "platform/os/file_system.h"
#include "platform/os/share_path.h"
#include "platform/rtl/system.h"

#ifdef _WIN32
#include "platform/os/win32/link_target.h"
#endif

namespace {

// Every table row must convert both ways. The checks after the loop go one way only, because bytes
// that are not valid UTF-8 have no single encoding to come back to.
TEST(TextConversion, Utf8RoundTripsAndInvalidBytesBecomeReplacements) {
  const struct {
    std::string utf8;
    String text;
  } cases[] = {
      {"", u""},
      {"abc", u"abc"},
      {"\xC3\xA9", u"\u00e9"},
      {"\xD0\x94\xD0\xB0", u"Да"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8ToString(c.utf8), c.text);
    EXPECT_EQ(StringToUtf8(c.text), c.utf8);
  }
  EXPECT_EQ(Utf8ToString("\xFF"), u"\uFFFD");
  // A lead byte with nothing after it is one replacement character, not an empty result.
  EXPECT_EQ(Utf8ToString("\xC3"), u"\uFFFD");
  EXPECT_EQ(Utf8ToString("\xC0\x80"), u"\uFFFD") << "overlong forms are refused";
  // A lone surrogate is not valid UTF-16, yet it must come back unchanged after a round trip, so
  // text that is already malformed is not damaged further.
  const String loneSurrogate(1, char16_t{0xD800});
  EXPECT_EQ(Utf8ToString(StringToUtf8(u"ab" + loneSurrogate)), u"ab" + loneSurrogate);
  // A truncated sequence becomes one replacement, and decoding resumes at the next byte, so the
  // trailing "z" is kept.
  EXPECT_EQ(Utf8ToString("a\xE2\x82z"), u"a\uFFFDz");
}

// Placeholders are filled left to right whatever their letter. A placeholder with no argument left
// is kept as written, as the last case shows.
TEST(TextFormat, FillsPlaceholdersInTurn) {
  EXPECT_EQ(Format(u"Cannot open file \"%s\". %s", {u"C:\\x", u"Access is denied"}),
            u"Cannot open file \"C:\\x\". Access is denied");
  // The %d argument is text already made by IntToStr, so Format only substitutes strings.
  EXPECT_EQ(Format(u"Quorvex_%d", {IntToStr(-2147483647)}), u"Quorvex_-2147483647");
  EXPECT_EQ(Format(u"%s and %s", {u"one"}), u"one and %s");
}

// Only a path that names one place whatever the current folder and drive counts as absolute.
TEST(AbsolutePath, TellsAbsoluteFromRelative) {
  // On Windows, "C:Quorvex\" depends on the drive's current folder and "\Quorvex\" depends on the
  // current drive, so both count as relative.
  const struct {
    const char16_t* path;
    bool absolute;
  } cases[] = {
#ifdef _WIN32
      {u"C:\\Quorvex\\", true},  {u"c:/Quorvex/", true},     {u"\\\\server\\share\\Quorvex\\", true},
      {u"\\\\server\\share", true}, {u"C:Quorvex\\", false},  {u"C:", false},
      {u"\\Quorvex\\", false},     {u"\\\\server\\", false},  {u"\\\\\\share\\", false},
      {u"Quorvex\\", false},       {u".\\", false},           {u"", false},
      // device and object-manager paths lead anywhere: an object-manager link in
      // \\?\GLOBALROOT\RPC Control\, which any user may make, names any file
      {u"\\\\?\\GLOBALROOT\\RPC Control\\", false}, {u"\\\\?\\C:\\Quorvex\\", false},
      {u"\\\\.\\C:\\Quorvex\\", false},  {u"//?/C:/Quorvex/", false},
#else
      {u"/opt/quorvex/", true}, {u"quorvex/", false}, {u"./", false}, {u"", false},
#endif
  };
  for (const auto& c : cases) EXPECT_EQ(IsAbsolutePath(c.path), c.absolute) << StringToUtf8(c.path);
}

// The same rule on both systems, so that the native tests see it.
TEST(SharePath, TellsAFolderOnAShareFromALocalOne) {
  // These rows are not split by system, so the same rule is checked on both. A prefix such as
  // "\\?\UNCX\" is not a share, because UNC must end at a separator.
  const struct {
    const char16_t* path;
    bool share;
  } cases[] = {
      {u"\\\\host\\share\\", true},     {u"\\\\?\\UNC\\host\\share\\", true},
      {u"\\\\localhost\\C$\\", true},   {u"\\\\127.0.0.1\\C$\\", true},
      {u"//host/share/", true},             {u"\\\\.\\unc\\host\\share\\", true},
      {u"C:\\Quorvex\\", false},          {u"\\\\?\\C:\\Quorvex\\", false},
      {u"\\\\.\\C:\\", false},             {u"\\\\?\\UNCX\\", false},
      {u"\\Quorvex\\", false},            {u"/opt/quorvex/", false},
      {u"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsSharePath(c.path), c.share) << StringToUtf8(c.path);
}

TEST(AbsolutePath, GetsItsTrailingSeparatorOnce) {
  // The separator is found by appending one to "x" and dropping the "x", so the test holds for
  // either system's separator.
  const String separator = IncludeTrailingPathDelimiter(u"x").substr(1);
  EXPECT_TRUE(separator == u"\\" || separator == u"/");
  EXPECT_EQ(IncludeTrailingPathDelimiter(u"app"), u"app" + separator);
  EXPECT_EQ(IncludeTrailingPathDelimiter(u"app" + separator), u"app" + separator);
  // An empty path stays empty and gets no separator.
  EXPECT_EQ(IncludeTrailingPathDelimiter(u""), u"");
}

#ifdef _WIN32
// Wine makes no symbolic links, so what the check makes of a link is shown through the
// attributes it reads: a link's own say nothing of what it leads to.
TEST(FileExistsFollowingLinks, JudgesALinkByWhatItLeadsTo) {
  // The link has the reparse-point bit together with a file's attributes, so only what it leads to
  // can decide the result.
  constexpr DWORD kLink = FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_ARCHIVE;
  const struct {
    const char* name;
    DWORD attributes;
    std::optional<DWORD> target;
    bool file;
  } cases[] = {
      {"plain file", FILE_ATTRIBUTE_ARCHIVE, std::nullopt, true},
      {"folder", FILE_ATTRIBUTE_DIRECTORY, std::nullopt, false},
      {"missing", INVALID_FILE_ATTRIBUTES, std::nullopt, false},
      {"link to a file", kLink, FILE_ATTRIBUTE_ARCHIVE, true},
      {"dangling link", kLink, std::nullopt, false},
      {"file link to a folder", kLink, FILE_ATTRIBUTE_DIRECTORY, false},
      {"folder link to a folder", kLink | FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_DIRECTORY, false},
  };
  // The callback gives the row's target attributes. A nullopt target is a link whose target cannot
  // be read, which counts as no file.
  for (const auto& c : cases) EXPECT_EQ(ReachesAFile(c.attributes, [&] { return c.target; }), c.file) << c.name;
}
#endif

}  // namespace
