// The interface texts in four languages: English (0), Azerbaijani (1), Russian (2), Turkish (3).
// A text is found at text number x 4 + language index.
#pragma once

#include <cstdint>

#include "platform/rtl/system.h"

inline constexpr int LanguageCount = 4;
inline constexpr int TextCount = 8;

extern const char16_t* const TranslateTable[TextCount * LanguageCount];

// A language index outside 0 to 3 gives English.
String TranslateText(int TextNumber, int32_t LanguageIndex);
