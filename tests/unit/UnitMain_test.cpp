// The main window on the headless backend: creation, languages, layout, the wait indicator,
// and what window creation does when the parameter file or the registry is damaged.
#include <gtest/gtest.h>

#include "deployment_settings.h"
#include "platform/os/file_stream.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/zlib_streams.h"
#include "tests/support/updater_fixture.h"
#include "updater/UnitTranslate.h"

namespace {

using FormMainTest = UpdaterFixture;

TEST_F(FormMainTest, CaptionsFollowTheRegistryLanguageAndFallBackToEnglish) {
  const struct {
    const char* name;
    std::optional<uint32_t> language;
    const char16_t* caption;
    const char16_t* info;
    const char16_t* abort;
  } cases[] = {
      {"absent", std::nullopt, u"Updater {Quorvex}", u"Downloading...", u"Abort"},
      {"English", 0, u"Updater {Quorvex}", u"Downloading...", u"Abort"},
      {"Azerbaijani", 1, u"Yeniləyici {Quorvex}", u"Endirilir...", u"İmtina"},
      {"Russian", 2, u"Обновление {Quorvex}", u"Загрузка...", u"Прервать"},
      {"Turkish", 3, u"Güncelleme {Quorvex}", u"İndiriliyor...", u"İptal et"},
      {"out of range", 7, u"Updater {Quorvex}", u"Downloading...", u"Abort"},
      {"negative", 0xFFFFFFFF, u"Updater {Quorvex}", u"Downloading...", u"Abort"},
  };
  // The out-of-range index 7 and the negative index 0xFFFFFFFF both fall back to English, as an
  // absent value does.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared on each pass, so the "absent" case really has no language value.
    ClearRegistry();
    if (c.language) SetLanguage(*c.language);
    TFormMain* form = CreateHeldForm();
    EXPECT_EQ(StringToUtf8(form->Caption()), StringToUtf8(c.caption));
    EXPECT_EQ(StringToUtf8(form->PanelInfo->Caption()), StringToUtf8(c.info));
    EXPECT_EQ(StringToUtf8(form->ButtonAbort->Caption()), StringToUtf8(c.abort));
    EXPECT_TRUE(Messages().empty());
    // Destroys the form before the next case, so each case creates its window afresh from the
    // registry.
    Application->DestroyForms();
  }
}

TEST_F(FormMainTest, TextTableHoldsEveryTextOfEveryLanguage) {
  EXPECT_EQ(TranslateText(TextLatestInstalled, 0), u"You have the latest version of the program installed!");
  EXPECT_EQ(TranslateText(TextLatestInstalled, 2), u"У вас установлена последняя версия программы!");
  EXPECT_EQ(TranslateText(TextCloseMainProgram, 0), u"Close all open {Quorvex} programs to update!");
  EXPECT_EQ(TranslateText(TextCloseMainProgram, 3), u"Güncellemek için tüm açık {Quorvex} programlarını kapatın!");
  // Every text in every language must be non-empty, TextCount by LanguageCount entries.
  for (int text = 0; text < TextCount; ++text)
    for (int language = 0; language < LanguageCount; ++language)
      EXPECT_FALSE(TranslateText(text, language).empty()) << text << "/" << language;
}

// The rectangles are left, top, width and height. For example, the client width 801 is 3 + 795 +
// 3, and the bottom panel's 128 + 26 leaves 3 of the 157 pixels below it.
TEST_F(FormMainTest, LayoutMatchesTheDesignAtNinetySixDpi) {
  TFormMain* form = CreateHeldForm();
  EXPECT_EQ(form->ClientWidth(), 801);
  EXPECT_EQ(form->ClientHeight(), 157);
  EXPECT_FALSE(form->PanelInfo->Visible());
  EXPECT_FALSE(form->PanelBottom->Visible());
  // Both panels are hidden on creation, so they are shown before their bounds are read.
  form->PanelBottom->Show();
  form->PanelInfo->Show();
  EXPECT_EQ(form->PanelInfo->BoundsRect(), (TRect{3, 3, 795, 38}));
  EXPECT_EQ(form->PanelBottom->BoundsRect(), (TRect{3, 128, 795, 26}));
  EXPECT_EQ(form->ButtonAbort->BoundsRect(), (TRect{672, 3, 120, 20}));
  EXPECT_EQ(form->cxProgressBar->BoundsRect(), (TRect{3, 3, 663, 20}));
  EXPECT_EQ(form->cxProgressBar->Parent(), form->PanelBottom);
  EXPECT_FALSE(form->Timer->Enabled());
  EXPECT_EQ(form->Timer->Interval(), 100u);
}

TEST_F(FormMainTest, WaitPlacesTheIndicatorBetweenThePanelsAndTakesItOff) {
  TFormMain* form = CreateHeldForm();
  TActivityIndicator* indicator = form->WaitIndicator();
  ASSERT_NE(indicator, nullptr);
  // The indicator exists from creation, but it has no parent until waiting begins.
  EXPECT_EQ(indicator->Parent(), nullptr);
  EXPECT_FALSE(form->Wait());

  form->SetWait(true);
  EXPECT_TRUE(form->Wait());
  EXPECT_EQ(indicator->Parent(), form);
  // The indicator's top at 52 and bottom at 116 fall between the info panel's bottom at 41 and the
  // bottom panel's top at 128. Its left at 368, plus half its width, is near the middle of the
  // 801-pixel client area.
  EXPECT_EQ(indicator->BoundsRect(), (TRect{368, 52, 64, 64}));
  EXPECT_EQ(indicator->IndicatorType(), aitSectorRing);
  EXPECT_EQ(indicator->IndicatorSize(), aisXLarge);
  EXPECT_TRUE(indicator->Animate());

  form->SetWait(false);
  EXPECT_FALSE(form->Wait());
  EXPECT_EQ(indicator->Parent(), nullptr);
  EXPECT_FALSE(indicator->Animate());
  EXPECT_EQ(indicator->BoundsRect(), (TRect{368, 52, 64, 64})) << "size, type and position stay";
}

TEST_F(FormMainTest, DamagedParameterFileIsShownAndTheWindowStillComesUpTranslated) {
  // Set once before the loop, so each case checks that the window still comes up in this language
  // after the file's error.
  SetLanguage(2);
  const struct {
    const char* name;
    Bytes file;
    const char* message;
  } cases[] = {
      {"not zlib", Ascii("garbage"), "data error."},
      {"empty", Bytes{}, "Stream read error."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears earlier message boxes, so at(0) below is this case's box.
    headless_ui::Reset();
    folder.Write("quorvex.zkc", c.file);
    TFormMain* form = CreateHeldForm();
    EXPECT_EQ(Messages(), std::vector<std::string>{c.message});
    EXPECT_EQ(headless_ui::MessageBoxes().at(0).Kind, TMessageBoxKind::mbError);
    EXPECT_EQ(headless_ui::MessageBoxes().at(0).Caption, u"QuorvexUpdater");
    EXPECT_EQ(form->Caption(), u"Обновление {Quorvex}");
    EXPECT_NE(form->WaitIndicator(), nullptr);
    ASSERT_NE(ZKCryptorEngine, nullptr);
    // The store is left empty when nothing could be read, but it still exists.
    EXPECT_EQ(ZKCryptorEngine->Params.Count(), 0u);
    ASSERT_NE(QuorvexUpdateRegistry, nullptr);
    Application->DestroyForms();
  }
}

// The store keeps the entries read before the damage, as loading leaves them.
TEST_F(FormMainTest, PartlyReadableParameterFileKeepsTheEntriesReadBeforeTheDamage) {
  TZKCryptorEngine writer(deployment::kCryptKey);
  auto port = std::make_unique<TZKCryptorParam>(cptUInt16);
  port->SetUInt16Param(21);
  writer.Params.Add(u"FTP_Port", std::move(port));
  auto path = std::make_unique<TZKCryptorParam>(cptString);
  path->SetStringParam(u"/pub/");
  writer.Params.Add(u"Ftp_Path", std::move(path));
  const auto body = writer.CryptToStream();
  // Two bytes are cut from the end, inside the last entry. The file is still compressed whole, so
  // inflating succeeds and the error comes only while the entries are read.
  const Bytes cut(body->Memory(), body->Memory() + body->Size() - 2);  // inside the last entry
  {
    TFileStream file(folder.Name("quorvex.zkc"), TFileMode::fmCreate);
    TZCompressionStream compressor(file, 1, 15, 8, 0);
    compressor.WriteBuffer(cut.data(), cut.size());
    compressor.Finish();
  }
  CreateHeldForm();
  EXPECT_EQ(Messages(), std::vector<std::string>{"Stream read error."});
  ASSERT_NE(ZKCryptorEngine, nullptr);
  // The second entry is dropped, while the first one keeps its value of 21.
  ASSERT_EQ(ZKCryptorEngine->Params.Count(), 1u) << "the entry before the damaged one";
  EXPECT_EQ(ZKCryptorEngine->Params[u"FTP_Port"].UInt16Param(), 21);
}

TEST_F(FormMainTest, WrongTypeOfLanguageIndexIsShownAndTheWindowComesUpInEnglish) {
  // A string value is planted where a number is read, so reading the language fails and the window
  // falls back to English.
  PlantValue(u"SOFTWARE\\Zantorvik\\Quorvex\\Interface", u"LanguageIndex", registry_api::kRegSz, Utf16(u"2"));
  TFormMain* form = CreateHeldForm();
  EXPECT_EQ(Messages(), std::vector<std::string>{"Invalid data type for 'LanguageIndex'"});
  EXPECT_EQ(form->Caption(), u"Updater {Quorvex}");
  EXPECT_EQ(form->ButtonAbort->Caption(), u"Abort");
  EXPECT_NE(form->WaitIndicator(), nullptr);
  EXPECT_NE(QuorvexUpdateRegistry, nullptr) << "the decision can still run";
}

TEST_F(FormMainTest, DestroyingTheWindowReleasesTheUnitState) {
  CreateHeldForm();
  ASSERT_NE(ZKCryptorEngine, nullptr);
  ASSERT_NE(QuorvexUpdateRegistry, nullptr);
  // Destroying the window resets all three unit globals to null, so a later window creates them
  // again.
  Application->DestroyForms();
  EXPECT_EQ(ZKCryptorEngine, nullptr);
  EXPECT_EQ(QuorvexUpdateRegistry, nullptr);
  EXPECT_EQ(FormMain, nullptr);
}

}  // namespace
