/*
 * Converts text between the program's UTF-16 String and UTF-8, single-byte or decimal forms, and
 * fills %s and %d placeholders. Utf8ToString decodes each lead byte and its continuation bytes
 * into a code point and hands it to AppendCodePoint, which emits one unit or a surrogate pair.
 * StringToUtf8 runs the other way: it joins surrogate pairs and lets AppendUtf8 write one to four
 * bytes. Malformed UTF-8 becomes U+FFFD rather than an error, and unpaired surrogates pass through
 * both directions as themselves.
 */
#include "platform/rtl/system.h"

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Code points from 0x10000 up become a surrogate pair. For example, 0x1F600 less 0x10000 is
// 0xF600; its top ten bits, 0x3D, give 0xD83D and its low ten bits, 0x200, give 0xDE00.
void AppendCodePoint(String& out, char32_t cp) {
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

// The byte count follows the code point's range. Lone surrogates passed on by StringToUtf8 take
// the three-byte branch.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace

String Utf8ToString(std::string_view utf8) {
  String out;
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    int extra = 0;
    char32_t cp = 0;
    // minimum rejects overlong forms: C0 80 decodes to 0, which is below 0x80, so it becomes
    // U+FFFD.
    char32_t minimum = 0;
    if (lead < 0x80) {
      cp = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      extra = 1; cp = lead & 0x1F; minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2; cp = lead & 0x0F; minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3; cp = lead & 0x07; minimum = 0x10000;
    } else {
      out.push_back(static_cast<char16_t>(kReplacement));
      ++i;
      continue;
    }
    // The loop stops at the end of the input or at the first byte that is not a continuation byte.
    // j then counts the lead plus the continuation bytes taken, so a cut-off sequence skips only
    // those and the following lead is still decoded. For E2 82 at the end of the input, j stops at
    // 2 and one U+FFFD covers both bytes.
    size_t j = 1;
    for (; j <= static_cast<size_t>(extra); ++j) {
      if (i + j >= utf8.size()) break;
      const auto next = static_cast<unsigned char>(utf8[i + j]);
      if ((next & 0xC0) != 0x80) break;
      cp = (cp << 6) | (next & 0x3F);
    }
    // Encoded surrogates are taken as the code units they stand for, so that a text with a lone
    // surrogate survives its own UTF-8 form.
    if (j <= static_cast<size_t>(extra) || cp < minimum || cp > 0x10FFFF) {
      out.push_back(static_cast<char16_t>(kReplacement));
      i += j;
      continue;
    }
    AppendCodePoint(out, cp);
    i += j;
  }
  return out;
}

std::string StringToUtf8(const String& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    // A lone surrogate keeps its three bytes, so no code unit is lost.
    AppendUtf8(out, cp);
  }
  return out;
}

String AsciiToString(std::string_view ascii) {
  String out;
  out.reserve(ascii.size());
  // The cast goes through unsigned char, so byte 0xE9 becomes unit 0x00E9 and is not
  // sign-extended.
  for (char c : ascii) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
  return out;
}

String IntToStr(int64_t value) { return AsciiToString(std::to_string(value)); }

// A % followed by s or d is replaced only while arguments remain. Any other % and any surplus
// placeholder are copied as written, so u"%s of %d" with one argument keeps "%d" literally.
String Format(const String& format, std::initializer_list<String> args) {
  String out;
  auto next = args.begin();
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == u'%' && i + 1 < format.size() && (format[i + 1] == u's' || format[i + 1] == u'd') &&
        next != args.end()) {
      out += *next++;
      ++i;
    } else {
      out.push_back(format[i]);
    }
  }
  return out;
}
