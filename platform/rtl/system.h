// Basic types and text helpers shared by every layer.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

// Texts are UTF-16 throughout; conversions happen only at the edges.
using String = std::u16string;

// The root of the objects that events name as their sender.
class TObject {
 public:
  virtual ~TObject() = default;
};

// Invalid sequences become U+FFFD, so hostile bytes never fail a conversion.
String Utf8ToString(std::string_view utf8);
std::string StringToUtf8(const String& text);

// Each byte becomes the code unit of the same number (ASCII, and Latin-1 beyond it).
String AsciiToString(std::string_view ascii);

// Single-byte text in the system's ANSI code page.
String AnsiToString(std::string_view bytes);

String IntToStr(int64_t value);

// Replaces each %s or %d in turn with the next argument, already formatted.
String Format(const String& format, std::initializer_list<String> args);
