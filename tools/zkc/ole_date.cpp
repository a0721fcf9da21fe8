/*
 * Converts between ISO 8601 date-time text and OLE dates held as doubles. Both directions go
 * through a count of days since 1970-01-01: DaysFromCivil and CivilFromDays translate calendar
 * dates, and kOleEpoch shifts that count so that 1899-12-30 is day zero. The parser reads
 * fixed-width fields with Digits and Literal, checks the date by a round trip, and adds the time
 * of day as a fraction of a day. The formatter splits the double back into whole days and
 * milliseconds.
 */
#include "tools/zkc/ole_date.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {

constexpr int64_t kMsPerDay = 86400000;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so January and February belong to the year before and a leap day
  // falls at the end of its year.
  y -= m <= 2;
  // Floor division into 400-year eras of 146097 days; the adjustment makes negative years round
  // down, e.g. year -1 gives (-400) / 400 = era -1, not 0.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day of the year counted from 1 March: March 1 gives 0, and January (m + 9 = 10) gives (1530 +
  // 2) / 5 = 306.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  // The same floor division into eras as in DaysFromCivil, after undoing its final offset.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2);
}

// 1899-12-30 as days since 1970, a negative number; subtracting it makes OLE day 0 fall on that
// date.
const int64_t kOleEpoch = DaysFromCivil(1899, 12, 30);

bool ValidDay(int64_t y, unsigned m, unsigned d) {
  // Months outside 1 to 12 and day 0 are refused before the arithmetic, whose month table and d -
  // 1 assume them.
  if (m < 1 || m > 12 || d < 1) return false;
  int64_t y2;
  unsigned m2, d2;
  // An impossible day rolls into the next month and fails the comparison: 2023-02-29 comes back as
  // 2023-03-01.
  CivilFromDays(DaysFromCivil(y, m, d), y2, m2, d2);
  return y2 == y && m2 == m && d2 == d;
}

}  // namespace

namespace {

// Reads exactly `width` digits at `pos`.
bool Digits(const std::string& text, size_t& pos, size_t width, int64_t& value) {
  // Fails without advancing pos when fewer than width characters remain or any is not an ASCII
  // digit, so signs and spaces are refused.
  if (pos + width > text.size()) return false;
  value = 0;
  for (size_t i = 0; i < width; ++i) {
    const char c = text[pos + i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  pos += width;
  return true;
}

// choices is a set of single characters, and the one at pos must equal one of them: "T " accepts
// either separator.
bool Literal(const std::string& text, size_t& pos, const char* choices) {
  if (pos >= text.size()) return false;
  for (const char* c = choices; *c; ++c) {
    if (text[pos] == *c) {
      ++pos;
      return true;
    }
  }
  return false;
}

}  // namespace

std::optional<double> ParseIsoDateTime(const std::string& text) {
  size_t pos = 0;
  int64_t year, month, day, hour = 0, minute = 0, second = 0, millis = 0;
  if (!Digits(text, pos, 4, year) || !Literal(text, pos, "-") || !Digits(text, pos, 2, month) ||
      !Literal(text, pos, "-") || !Digits(text, pos, 2, day))
    return std::nullopt;
  // Anything after the date must be a time: minutes are required, seconds are optional, and a
  // fraction can only follow seconds.
  if (pos < text.size()) {
    if (!Literal(text, pos, "T ") || !Digits(text, pos, 2, hour) || !Literal(text, pos, ":") ||
        !Digits(text, pos, 2, minute))
      return std::nullopt;
    if (pos < text.size() && (!Literal(text, pos, ":") || !Digits(text, pos, 2, second))) return std::nullopt;
    if (pos < text.size()) {
      if (!Literal(text, pos, ".")) return std::nullopt;
      // The fraction takes all remaining characters and must be one to three digits, so a bare
      // trailing dot or a fourth digit is refused.
      const size_t width = text.size() - pos;
      if (width < 1 || width > 3 || !Digits(text, pos, width, millis)) return std::nullopt;
      // Scales short fractions to milliseconds: ".5" reads 5 and becomes 500.
      for (size_t i = width; i < 3; ++i) millis *= 10;
    }
  }
  // The time fields are two unsigned digits each, so only upper bounds need checking; a second of
  // 60 is refused.
  if (!ValidDay(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) || hour > 23 || minute > 59 ||
      second > 59)
    return std::nullopt;
  const int64_t days = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - kOleEpoch;
  // 1899-12-29T06:00 gives days -1 and fraction 21600000 / 86400000 = 0.25, so the result is
  // -1.25.
  const double fraction = static_cast<double>(((hour * 60 + minute) * 60 + second) * 1000 + millis) / kMsPerDay;
  // Before the epoch the time of day still counts forward from midnight, away from zero.
  return days >= 0 ? static_cast<double>(days) + fraction : static_cast<double>(days) - fraction;
}

std::string FormatIsoDateTime(double oleDate) {
  // Non-finite values and magnitudes beyond a billion days are shown as a plain number, which
  // keeps the int64_t cast and the calendar arithmetic in range.
  if (!std::isfinite(oleDate) || std::fabs(oleDate) > 1e9) return std::to_string(oleDate);
  const double whole = std::trunc(oleDate);
  // The time of day is the magnitude of the fraction, as the parser writes it: -1.25 gives whole
  // -1 and 21600000 ms, i.e. 1899-12-29T06:00:00.
  int64_t ms = std::llround(std::fabs(oleDate - whole) * kMsPerDay);
  // Rounding a fraction just below one can reach a full day; it is held at 23:59:59.999 instead of
  // rolling past midnight on the same date.
  if (ms >= kMsPerDay) ms = kMsPerDay - 1;
  int64_t y;
  unsigned mo, d;
  CivilFromDays(static_cast<int64_t>(whole) + kOleEpoch, y, mo, d);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02uT%02lld:%02lld:%02lld", static_cast<long long>(y), mo, d,
                static_cast<long long>(ms / 3600000), static_cast<long long>(ms / 60000 % 60),
                static_cast<long long>(ms / 1000 % 60));
  std::string text = buffer;
  // Whole seconds print without a fraction, so a parsed "...T12:30" formats as "...T12:30:00".
  if (ms % 1000 != 0) {
    std::snprintf(buffer, sizeof buffer, ".%03lld", static_cast<long long>(ms % 1000));
    text += buffer;
  }
  return text;
}
