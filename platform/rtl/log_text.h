// Text from anywhere made fit for one line of a UTF-8 log.
#pragma once

#include <cstddef>
#include <string>

// UTF-8 without control characters or line breaks: a tab becomes a space, and each other byte
// that is neither shown as '?'. At most limit bytes, never ending inside a character.
std::string LogText(const std::string& text, size_t limit);
