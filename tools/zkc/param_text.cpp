/*
 * Turns command-line text into TZKCryptorParam values and back. ParseTypeName and TypeName map
 * names to the type enumeration through kTypeNames. ParseParam picks a parser for each type and
 * throws EUsageError through BadValue on any input it cannot use. FormatValue renders a stored
 * value for display: it escapes texts with EscapedText, prints reals in their shortest round-trip
 * form and dates through the ISO formatter, and shows streams by size and SHA-256 digest.
 */
#include "tools/zkc/param_text.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

#include "platform/os/file_stream.h"
#include "platform/rtl/exceptions.h"
#include "tools/zkc/ole_date.h"
#include "signing/ReleaseSignature.h"

namespace {

// Position i names the enumerator with value i: ParseTypeName casts the index to the type and
// TypeName indexes by the type, so the order must follow the enumeration.
constexpr std::array<const char*, 16> kTypeNames = {"none",   "bool",   "int8",     "uint8", "int16",  "uint16",
                                                    "int32",  "uint32", "int64",    "uint64", "single", "double",
                                                    "datetime", "char", "string",   "stream"};

std::string Lower(std::string text) {
  // Goes through unsigned char so that bytes above 127 in UTF-8 text never reach tolower as
  // negative values.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

[[noreturn]] void BadValue(TZKCryptorParamType type, const std::string& value, const std::string& why) {
  throw EUsageError("invalid " + TypeName(type) + " value '" + value + "': " + why);
}

template <typename Int>
Int ParseInteger(TZKCryptorParamType type, const std::string& value) {
  using Wide = std::conditional_t<std::is_signed_v<Int>, int64_t, uint64_t>;
  Wide wide{};
  const char* end = value.data() + value.size();
  const auto [ptr, ec] = std::from_chars(value.data(), end, wide);
  // from_chars refuses a minus sign for unsigned types, which would read as "not a whole number";
  // this flag reports "-1" for uint8 as out of range instead.
  const bool negativeUnsigned = std::is_unsigned_v<Int> && !value.empty() && value[0] == '-';
  // The range check applies only when the whole text was consumed: "300" for int8 is out of range
  // (-128 to 127), while "300x" goes on to the next line as not a whole number.
  if (ec == std::errc::result_out_of_range || negativeUnsigned ||
      (ec == std::errc() && ptr == end &&
       (wide < static_cast<Wide>(std::numeric_limits<Int>::min()) ||
        wide > static_cast<Wide>(std::numeric_limits<Int>::max())))) {
    BadValue(type, value, "out of range " + std::to_string(std::numeric_limits<Int>::min()) + " to " +
                              std::to_string(std::numeric_limits<Int>::max()));
  }
  // Empty text, a leading plus sign or space, and trailing characters all end here.
  if (ec != std::errc() || ptr != end) BadValue(type, value, "not a whole number");
  return static_cast<Int>(wide);
}

double ParseReal(TZKCryptorParamType type, const std::string& value) {
  double real = 0;
  const char* end = value.data() + value.size();
  // from_chars also accepts "inf" and "nan", so non-finite values pass; an exponent beyond the
  // range of double is reported as out of range.
  const auto [ptr, ec] = std::from_chars(value.data(), end, real);
  if (ec == std::errc::result_out_of_range) BadValue(type, value, "out of range");
  if (ec != std::errc() || ptr != end) BadValue(type, value, "not a number");
  return real;
}

bool ParseBool(const std::string& value) {
  const std::string lower = Lower(value);
  // Case-insensitive, so "TRUE" and "1" both give true; anything else throws, so the function
  // never falls off its end.
  if (lower == "true" || lower == "1") return true;
  if (lower == "false" || lower == "0") return false;
  BadValue(cptBool, value, "use true or false");
}

std::unique_ptr<TMemoryStream> ReadStreamFile(const std::string& value) {
  // Stream values name a file after '@'; the rest is the path, converted from UTF-8.
  if (value.empty() || value[0] != '@') BadValue(cptStream, value, "give the file as @PATH");
  std::unique_ptr<TFileStream> file;
  try {
    file = std::make_unique<TFileStream>(Utf8ToString(value.substr(1)), TFileMode::fmOpenRead);
  } catch (const EFOpenError& e) {
    throw EUsageError(e.what());  // a file the user named: an input the tool cannot use
  }
  auto stream = std::make_unique<TMemoryStream>();
  // The whole file is copied into memory and rewound so that a reader of the parameter starts at
  // its first byte.
  stream->CopyFrom(*file, TStream::kCopyBlockSize);
  stream->SetPosition(0);
  return stream;
}

std::string ShortestReal(double value) {
  char buffer[64];
  // to_chars without a precision yields the shortest text that reads back to the same value, e.g.
  // 0.1 as "0.1"; the float overload gives a float's shortest form, not the digits of its widened
  // double.
  const auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, ptr);
}

std::string ShortestReal(float value) {
  char buffer[64];
  const auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, ptr);
}

}  // namespace

std::string EscapedText(const String& text) {
  std::string out;
  // Escapes per UTF-8 byte, and multibyte sequences pass through unchanged; the backslash is
  // doubled so that an escaped tab stays distinct from a literal backslash followed by t.
  for (char c : StringToUtf8(text)) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

std::optional<TZKCryptorParamType> ParseTypeName(const std::string& name) {
  const std::string lower = Lower(name);
  for (size_t i = 0; i < kTypeNames.size(); ++i)
    if (lower == kTypeNames[i]) return static_cast<TZKCryptorParamType>(i);
  return std::nullopt;
}

std::string TypeName(TZKCryptorParamType type) {
  // A number past the table, e.g. 20, shows as "20".
  return type < kTypeNames.size() ? kTypeNames[type] : std::to_string(static_cast<unsigned>(type));
}

std::unique_ptr<TZKCryptorParam> ParseParam(TZKCryptorParamType type, const std::string& value) {
  auto param = std::make_unique<TZKCryptorParam>(type);
  switch (type) {
    case cptNone:
      // A none parameter accepts only empty text, and no value is set on it.
      if (!value.empty()) BadValue(type, value, "a none parameter has no value");
      break;
    case cptBool: param->SetBoolParam(ParseBool(value)); break;
    case cptInt8: param->SetInt8Param(ParseInteger<int8_t>(type, value)); break;
    case cptUInt8: param->SetUInt8Param(ParseInteger<uint8_t>(type, value)); break;
    case cptInt16: param->SetInt16Param(ParseInteger<int16_t>(type, value)); break;
    case cptUInt16: param->SetUInt16Param(ParseInteger<uint16_t>(type, value)); break;
    case cptInt32: param->SetInt32Param(ParseInteger<int32_t>(type, value)); break;
    case cptUInt32: param->SetUInt32Param(ParseInteger<uint32_t>(type, value)); break;
    case cptInt64: param->SetInt64Param(ParseInteger<int64_t>(type, value)); break;
    case cptUInt64: param->SetUInt64Param(ParseInteger<uint64_t>(type, value)); break;
    case cptSingle: {
      const double real = ParseReal(type, value);
      // Finite values beyond the range of float are refused instead of being cast to infinity,
      // while infinities and NaN pass: "1e39" fails, and "inf" is stored as infinity.
      if (std::isfinite(real) && std::fabs(real) > std::numeric_limits<float>::max()) BadValue(type, value, "out of range");
      param->SetSingleParam(static_cast<float>(real));
      break;
    }
    case cptDouble: param->SetDoubleParam(ParseReal(type, value)); break;
    case cptDateTime: {
      const auto date = ParseIsoDateTime(value);
      if (!date) BadValue(type, value, "use ISO 8601, YYYY-MM-DD or YYYY-MM-DDTHH:MM:SS");
      param->SetDateTimeParam(*date);
      break;
    }
    case cptChar: {
      const String text = Utf8ToString(value);
      // The UTF-8 text must convert to exactly one String element; empty text, or a character that
      // converts to two elements, is refused.
      if (text.size() != 1) BadValue(type, value, "a char is exactly one UTF-16 code unit");
      param->SetCharParam(text[0]);
      break;
    }
    case cptString: param->SetStringParam(Utf8ToString(value)); break;
    // The value names a file, not its content; a missing '@' or a file that cannot be opened
    // throws EUsageError.
    case cptStream: param->SetStreamParam(ReadStreamFile(value)); break;
  }
  return param;
}

std::string FormatValue(const TZKCryptorParam& param) {
  switch (param.ParamType()) {
    case cptBool: return param.BoolParam() ? "true" : "false";
    case cptInt8: return std::to_string(param.Int8Param());
    case cptUInt8: return std::to_string(param.UInt8Param());
    case cptInt16: return std::to_string(param.Int16Param());
    case cptUInt16: return std::to_string(param.UInt16Param());
    case cptInt32: return std::to_string(param.Int32Param());
    case cptUInt32: return std::to_string(param.UInt32Param());
    case cptInt64: return std::to_string(param.Int64Param());
    case cptUInt64: return std::to_string(param.UInt64Param());
    case cptSingle: return ShortestReal(param.SingleParam());
    case cptDouble: return ShortestReal(param.DoubleParam());
    case cptDateTime: return FormatIsoDateTime(param.DateTimeParam());
    // A char is escaped like a string, so a newline shows as \n.
    case cptChar: return EscapedText(String(1, param.CharParam()));
    case cptString: return EscapedText(param.StringParam());
    case cptStream: {
      const auto& bytes = param.StreamParam()->Bytes();
      // Streams show as their length and hex SHA-256 digest instead of their bytes.
      return std::to_string(bytes.size()) + " bytes sha256:" + Sha256Hex(bytes.data(), bytes.size());
    }
    // cptNone, and any value outside the enumeration, shows as empty text.
    default: return "";
  }
}
