// The plain-file rule of the held folder, in its one wording, on both systems: a file is opened,
// changed or deleted only when it is a plain file with one name that lies in the folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/os/file_system.h"
#include "platform/os/held_folder.h"
#include "platform/rtl/exceptions.h"
#include "tests/support/temp_folder.h"

namespace {

const std::string kLinkOrFolder = "It is a link or a folder, not a file";
const std::string kSecondName = "It has a second name (a hard link)";

struct Planted {
  const char* name;
  std::string refusal;  // empty: used
};
void PrintTo(const Planted& c, std::ostream* out) { *out << c.name; }

class PlainFileRule : public ::testing::TestWithParam<Planted> {
 protected:
  // Plants "target" in the held folder as the row says; false where this system cannot make it
  // (Wine's CreateSymbolicLinkW reports success and makes nothing).
  bool Plant(const std::string& kind) {
    const std::string bytes = "outside";
    outside.Write("victim", Bytes(bytes.begin(), bytes.end()));
    std::error_code error;
    if (kind == "plain_file") held.Write("target", Bytes(bytes.begin(), bytes.end()));
    if (kind == "folder") std::filesystem::create_directory(held.Path("target"));
    if (kind == "hard_link") std::filesystem::create_hard_link(outside.Path("victim"), held.Path("target"), error);
    if (kind == "symbolic_link") std::filesystem::create_symlink(outside.Path("victim"), held.Path("target"), error);
    if (kind == "dangling_link") std::filesystem::create_symlink(outside.Path("nothing"), held.Path("target"), error);
    return !error && std::filesystem::exists(std::filesystem::symlink_status(held.Path("target")));
  }

  TempFolder held, outside;
};

TEST_P(PlainFileRule, RefusesInItsOwnWords) {
  const Planted& c = GetParam();
  if (!Plant(c.name)) GTEST_SKIP() << "this system made no " << c.name;
  THeldFolder folder(held.Name(""));
  ASSERT_TRUE(folder.IsOpen());
  std::string readRefusal;
  try {
    folder.OpenRead(u"target");
  } catch (const EFOpenError& e) {
    readRefusal = e.what();
  }
  const bool removed = folder.Remove(u"target");
  if (c.refusal.empty()) {
    EXPECT_EQ(readRefusal, "");
    EXPECT_TRUE(removed) << StringToUtf8(folder.LastError());
    return;
  }
  EXPECT_NE(readRefusal.find(c.refusal), std::string::npos) << readRefusal;
  EXPECT_FALSE(removed);
  EXPECT_EQ(StringToUtf8(folder.LastError()), c.refusal);
  EXPECT_FALSE(folder.Move(u"target", u"moved", false));
  EXPECT_EQ(StringToUtf8(folder.LastError()), c.refusal);
  EXPECT_EQ(outside.Read("victim"), Ascii("outside")) << "nothing outside the folder changed";
}

INSTANTIATE_TEST_SUITE_P(HeldFolder, PlainFileRule,
                         ::testing::Values(Planted{"plain_file", ""}, Planted{"folder", kLinkOrFolder},
                                           Planted{"hard_link", kSecondName}, Planted{"symbolic_link", kLinkOrFolder},
                                           Planted{"dangling_link", kLinkOrFolder}),
                         [](const auto& info) { return std::string(info.param.name); });

// The probe's case: once held, the folder's path is led elsewhere (its parent renamed, a new
// folder made where it was). What is made, and renamed, lands in the held folder, never at the
// path's new place.
TEST(HeldFolder, MakesNothingOutsideItWhenItsPathIsLedElsewhere) {
  TempFolder top;
  std::filesystem::create_directories(top.Path("place/app"));
  THeldFolder held(IncludeTrailingPathDelimiter(top.Name("place/app")));
  ASSERT_TRUE(held.IsOpen());
  std::error_code error;
  std::filesystem::rename(top.Path("place"), top.Path("moved"), error);
  if (error) GTEST_SKIP() << "this system kept the held folder's parent in place: " << error.message();
  std::filesystem::create_directories(top.Path("place/app"));
  bool made = true;
  try {
    held.CreateFlushed(u"Quorvex.new", [](TFileStream& file) { file.WriteBuffer("new", 3); });
  } catch (const EFCreateError&) {
    made = false;  // Wine takes the handle of a folder whose parent was renamed for invalid
  }
  EXPECT_FALSE(std::filesystem::exists(top.Path("place/app/Quorvex.new")));
  if (!made) return;
  EXPECT_TRUE(held.Move(u"Quorvex.new", u"Quorvex.exe", true)) << StringToUtf8(held.LastError());
  EXPECT_TRUE(held.Exists(u"Quorvex.exe"));
  EXPECT_FALSE(std::filesystem::exists(top.Path("place/app/Quorvex.exe")));
  EXPECT_TRUE(std::filesystem::exists(top.Path("moved/app/Quorvex.exe")));
}



#ifndef _WIN32
// Linux changes a file by its name: a name swapped for another file between the checked open and
// the rename or delete is refused, and the file swapped in is left as it is.
class SwappingLayer : public TFileLayer {
 public:
  explicit SwappingLayer(std::function<void()> swap) : fSwap(std::move(swap)) {}
  TOwnedFile OpenPlain(const THeldFolder& f, const String& n, TPlainFileUse u, String& e) override {
    return SystemFileLayer().OpenPlain(f, n, u, e);
  }
  size_t Write(intptr_t file, const String& n, const void* b, size_t c) override {
    return SystemFileLayer().Write(file, n, b, c);
  }
  void Flush(intptr_t file, const String& n) override { SystemFileLayer().Flush(file, n); }
  void Close(TOwnedFile& file, const String& n) override { SystemFileLayer().Close(file, n); }
  bool Rename(const THeldFolder& f, const TOwnedFile& file, const String& from, const String& to, bool replace,
              String& e) override {
    fSwap();
    return SystemFileLayer().Rename(f, file, from, to, replace, e);
  }
  bool Delete(const THeldFolder& f, const TOwnedFile& file, const String& n, String& e) override {
    fSwap();
    return SystemFileLayer().Delete(f, file, n, e);
  }
  bool SyncFolder(const THeldFolder& f, String& e) override { return SystemFileLayer().SyncFolder(f, e); }
  bool Exists(const THeldFolder& f, const String& n) override { return SystemFileLayer().Exists(f, n); }
  bool OnRemoteVolume(const THeldFolder& f) override { return SystemFileLayer().OnRemoteVolume(f); }

 private:
  std::function<void()> fSwap;
};

TEST(HeldFolder, RefusesANameSwappedAfterItsCheck) {
  const struct {
    const char* name;
    std::function<bool(THeldFolder&)> change;
  } cases[] = {
      {"move", [](THeldFolder& f) { return f.Move(u"checked", u"moved", false); }},
      {"replacing move", [](THeldFolder& f) { return f.Move(u"checked", u"moved", true); }},
      {"remove", [](THeldFolder& f) { return f.Remove(u"checked"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const std::string checked = "checked", swapped = "swapped in";
    folder.Write("checked", Bytes(checked.begin(), checked.end()));
    folder.Write("other", Bytes(swapped.begin(), swapped.end()));
    SwappingLayer layer([&] { std::filesystem::rename(folder.Path("other"), folder.Path("checked")); });
    THeldFolder held(IncludeTrailingPathDelimiter(folder.Name("")), layer);
    const bool done = c.change(held);
    EXPECT_FALSE(done);
    EXPECT_EQ(StringToUtf8(held.LastError()), "The file was replaced under its name after it was checked");
    EXPECT_EQ(folder.Read("checked"), Bytes(swapped.begin(), swapped.end())) << "the file swapped in stays";
    EXPECT_FALSE(std::filesystem::exists(folder.Path("moved")));
  }
}
#endif

}  // namespace
