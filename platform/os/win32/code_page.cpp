/*
 * Converts bytes in the system ANSI code page to a UTF-16 String. MultiByteToWideChar is called
 * once for the length and again to fill the text.
 */
#include <windows.h>

#include <climits>

#include "platform/rtl/system.h"

String AnsiToString(std::string_view bytes) {
  // The API takes an int length, so empty input or more than INT_MAX bytes gives an empty string.
  if (bytes.empty() || bytes.size() > INT_MAX) return String();
  const int size = static_cast<int>(bytes.size());
  const int units = MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, nullptr, 0);
  // When the system cannot convert, the bytes go through AsciiToString instead.
  if (units <= 0) return AsciiToString(bytes);
  String text(static_cast<size_t>(units), u'\0');
  MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, reinterpret_cast<wchar_t*>(text.data()), units);
  return text;
}
