#include "updater/UnitTranslate.h"

const char16_t* const TranslateTable[TextCount * LanguageCount] = {
    // 0: window caption
    u"Updater {Quorvex}",
    u"Yeniləyici {Quorvex}",
    u"Обновление {Quorvex}",
    u"Güncelleme {Quorvex}",
    // 1: caption of PanelInfo
    u"Downloading...",
    u"Endirilir...",
    u"Загрузка...",
    u"İndiriliyor...",
    // 2: caption of ButtonAbort
    u"Abort",
    u"İmtina",
    u"Прервать",
    u"İptal et",
    // 3: message, the main program is current
    u"You have the latest version of the program installed!",
    u"Proqramın ən son versiyası quraşdırılıb!",
    u"У вас установлена последняя версия программы!",
    u"Programın en son sürümü yüklü!",
    // 4: message, the main program is open
    u"Close all open {Quorvex} programs to update!",
    u"Yeniləmək üçün bütün açıq {Quorvex} proqramlarını bağlayın!",
    u"Закройте все открытые программы {Quorvex} для обновления!",
    u"Güncellemek için tüm açık {Quorvex} programlarını kapatın!",
    // 5: message, the update was given up and the previous version put back
    u"The update could not be completed. The previous version has been restored.",
    u"Yeniləmə başa çatdırıla bilmədi. Əvvəlki versiya bərpa olundu.",
    u"Не удалось завершить обновление. Предыдущая версия восстановлена.",
    u"Güncelleme tamamlanamadı. Önceki sürüm geri yüklendi.",
    // 6: message, the update was given up and the previous version could not be put back
    u"The update could not be completed, and the previous version could not be restored. It is kept as "
    u"Quorvex.temp in the program folder.",
    u"Yeniləmə başa çatdırıla bilmədi və əvvəlki versiya bərpa oluna bilmədi. O, proqram qovluğunda "
    u"Quorvex.temp kimi saxlanılıb.",
    u"Не удалось завершить обновление и восстановить предыдущую версию. Она сохранена в папке программы как "
    u"Quorvex.temp.",
    u"Güncelleme tamamlanamadı ve önceki sürüm geri yüklenemedi. Önceki sürüm program klasöründe Quorvex.temp "
    u"olarak saklandı.",
    // 7: message, the download is not the published program; the published major and minor version
    u"The downloaded file is not version %d.%d of the program.",
    u"Yüklənmiş fayl proqramın %d.%d versiyası deyil.",
    u"Загруженный файл не является версией %d.%d программы.",
    u"İndirilen dosya programın %d.%d sürümü değil.",
    // 8: message, the update carries no signature of a trusted key
    u"The update is not signed with a trusted key.",
    u"Yeniləmə etibarlı açarla imzalanmayıb.",
    u"Обновление не подписано доверенным ключом.",
    u"Güncelleme güvenilir bir anahtarla imzalanmamış.",
    // 9: message, the download or the inflated program differs from what its signature says
    u"The downloaded file does not match its signature.",
    u"Yüklənmiş fayl imzasına uyğun gəlmir.",
    u"Загруженный файл не соответствует своей подписи.",
    u"İndirilen dosya imzasıyla eşleşmiyor.",
};

String TranslateText(int TextNumber, int32_t LanguageIndex) {
  if (LanguageIndex < 0 || LanguageIndex >= LanguageCount) LanguageIndex = 0;
  return TranslateTable[TextNumber * LanguageCount + LanguageIndex];
}
