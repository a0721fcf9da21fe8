// The interface texts, word for word in every language: the table below is the contract, so a
// change of wording anywhere fails here first.
#include <gtest/gtest.h>

#include <string>

#include "updater/UnitTranslate.h"

namespace {

// One row per interface text: the id handed to TranslateText, then the exact wording in each
// language, in the order of the language indices 0 to 3.
struct Wording {
  // Stored as int and passed as given, so a row works whichever text id it carries.
  int text;
  const char16_t* english;
  const char16_t* azerbaijani;
  const char16_t* russian;
  const char16_t* turkish;
};

// Row order is free because each row names its text, but there must be exactly TextCount rows.
// Placeholders such as {Quorvex} and %d.%d are compared as literal characters, so TranslateText
// must return them unfilled.
const Wording kWordings[] = {
    {TextCaption, u"Updater {Quorvex}", u"Yeniləyici {Quorvex}", u"Обновление {Quorvex}", u"Güncelleme {Quorvex}"},
    {TextDownloading, u"Downloading...", u"Endirilir...", u"Загрузка...", u"İndiriliyor..."},
    {TextAbort, u"Abort", u"İmtina", u"Прервать", u"İptal et"},
    {TextLatestInstalled, u"You have the latest version of the program installed!",
     u"Proqramın ən son versiyası quraşdırılıb!", u"У вас установлена последняя версия программы!",
     u"Programın en son sürümü yüklü!"},
    {TextCloseMainProgram, u"Close all open {Quorvex} programs to update!",
     u"Yeniləmək üçün bütün açıq {Quorvex} proqramlarını bağlayın!",
     u"Закройте все открытые программы {Quorvex} для обновления!",
     u"Güncellemek için tüm açık {Quorvex} programlarını kapatın!"},
    {TextPreviousRestored, u"The update could not be completed. The previous version has been restored.",
     u"Yeniləmə başa çatdırıla bilmədi. Əvvəlki versiya bərpa olundu.",
     u"Не удалось завершить обновление. Предыдущая версия восстановлена.",
     u"Güncelleme tamamlanamadı. Önceki sürüm geri yüklendi."},
    {TextPreviousNotRestored,
     u"The update could not be completed, and the previous version could not be restored. It is kept as "
     u"Quorvex.temp in the program folder.",
     u"Yeniləmə başa çatdırıla bilmədi və əvvəlki versiya bərpa oluna bilmədi. O, proqram qovluğunda "
     u"Quorvex.temp kimi saxlanılıb.",
     u"Не удалось завершить обновление и восстановить предыдущую версию. Она сохранена в папке программы как "
     u"Quorvex.temp.",
     u"Güncelleme tamamlanamadı ve önceki sürüm geri yüklenemedi. Önceki sürüm program klasöründe Quorvex.temp "
     u"olarak saklandı."},
    {TextNotPublishedProgram, u"The downloaded file is not version %d.%d of the program.",
     u"Yüklənmiş fayl proqramın %d.%d versiyası deyil.", u"Загруженный файл не является версией %d.%d программы.",
     u"İndirilen dosya programın %d.%d sürümü değil."},
    {TextNotSigned, u"The update is not signed with a trusted key.", u"Yeniləmə etibarlı açarla imzalanmayıb.",
     u"Обновление не подписано доверенным ключом.", u"Güncelleme güvenilir bir anahtarla imzalanmamış."},
    {TextSignatureMismatch, u"The downloaded file does not match its signature.",
     u"Yüklənmiş fayl imzasına uyğun gəlmir.", u"Загруженный файл не соответствует своей подписи.",
     u"İndirilen dosya imzasıyla eşleşmiyor."},
};

// The row count is checked with ASSERT so that a missing or extra row stops the test before any
// per-language comparison runs.
TEST(InterfaceTexts, EveryTextInEveryLanguageIsWordForWord) {
  ASSERT_EQ(std::size(kWordings), static_cast<size_t>(TextCount)) << "every text has its row";
  for (const Wording& w : kWordings) {
    // The order here fixes the meaning of a language index: 0 is English, 1 Azerbaijani, 2
    // Russian, 3 Turkish. For example, TranslateText(TextAbort, 2) must give the Russian word.
    const char16_t* const expected[LanguageCount] = {w.english, w.azerbaijani, w.russian, w.turkish};
    // Walks every language index below LanguageCount for each row, so a text that is missing in
    // any one language fails here with both its text id and language index in the message.
    for (int language = 0; language < LanguageCount; ++language)
      EXPECT_EQ(TranslateText(w.text, language), String(expected[language]))
          << "text " << w.text << ", language " << language;
  }
}

// A negative index, 4 (just past the table's four columns) and a far larger value all fall back to
// the English wording rather than failing.
TEST(InterfaceTexts, ALanguageOutsideTheTableIsEnglish) {
  for (const int32_t language : {-1, 4, 1000})
    EXPECT_EQ(TranslateText(TextAbort, language), u"Abort") << language;
}

}  // namespace
