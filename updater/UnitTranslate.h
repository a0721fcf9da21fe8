// The interface texts in four languages: English (0), Azerbaijani (1), Russian (2), Turkish (3).
// A text is found at text number x 4 + language index.
#pragma once

#include <cstdint>

#include "platform/rtl/system.h"

inline constexpr int LanguageCount = 4;
inline constexpr int TextCount = 10;

// The text numbers.
inline constexpr int TextCaption = 0;                 // the window's caption
inline constexpr int TextDownloading = 1;             // the caption of PanelInfo
inline constexpr int TextAbort = 2;                   // the caption of ButtonAbort
inline constexpr int TextLatestInstalled = 3;         // the main program is current
inline constexpr int TextCloseMainProgram = 4;        // the main program is open
inline constexpr int TextPreviousRestored = 5;        // given up, the previous version back
inline constexpr int TextPreviousNotRestored = 6;     // given up, the previous version left in Quorvex.temp
inline constexpr int TextNotPublishedProgram = 7;     // the download is not the published version (%d.%d)
inline constexpr int TextNotSigned = 8;               // no trusted signature
inline constexpr int TextSignatureMismatch = 9;       // the download differs from its signature

extern const char16_t* const TranslateTable[TextCount * LanguageCount];

// A language index outside 0 to 3 gives English.
String TranslateText(int TextNumber, int32_t LanguageIndex);
