// Text from anywhere made fit for one line of a UTF-8 log.
#pragma once

#include <cstddef>
#include <string>

// UTF-8 without control characters or line breaks: a tab becomes a space, and each other byte
// that is neither shown as '?'. So are the characters that would break or reorder a line when
// it is shown: the C1 controls (such as NEL), U+2028, U+2029 and the bidirectional marks. At
// most limit bytes, never ending inside a character.
std::string LogText(const std::string& text, size_t limit);

// A value in double quotes, a quote inside it doubled, so that it cannot end the value early.
std::string LogQuoted(const std::string& value);
