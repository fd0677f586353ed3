// UTC times as microseconds since 1970, written "2026-12-22T15:52:50.123456Z".
// The calendar arithmetic is done here rather than with gmtime/timegm so that it
// is exact for every year 0..9999 and independent of the process's time zone.
#include "Clustrel/host/DateTime.h"

#include <chrono>
#include <cstdio>

namespace {

// Converts between a count of microseconds and UTC text using integers only. ToString splits the
// count into days, second of day and microseconds with FloorDiv and gets the date from
// CivilFromDays; FromString reads and checks the fields and returns through DaysFromCivil. The two
// day functions are inverses and count years from March, which puts the leap day last.
constexpr int64_t MicrosPerSecond = 1000000;
constexpr int64_t SecondsPerDay = 86400;

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // January and February belong to the year that began the March before.
  y -= m <= 2;
  // Rounds down for negative years too, so the year within the 400-year era stays in 0..399.
  int64_t const era = (y >= 0 ? y : y - 399) / 400;
  unsigned const yoe = static_cast<unsigned>(y - era * 400);
  // Day of the March-based year: 1 March gives 0, 29 February gives 337 + 28 = 365.
  unsigned const doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  unsigned const doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era has 146097 days, and 719468 is the distance from 0000-03-01 to 1970-01-01, which
  // therefore gives 0.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  int64_t const era = (z >= 0 ? z : z - 146096) / 146097;
  unsigned const doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days before dividing. For the era's last day, 146096 - 100 + 4 - 1 =
  // 145999, which gives year 399 where a plain division by 365 would give 400.
  unsigned const yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  unsigned const doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  unsigned const mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  // Month 0 is March, so 9 is December and 10 is January.
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2);
}

// Rounds toward minus infinity. One microsecond before 1970 gives second -1 and 999999
// microseconds; plain division would give second 0 and a negative remainder.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

bool IsLeap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month must be 1..12, as it indexes the table; FromString checks it first.
unsigned DaysInMonth(int64_t y, unsigned m) {
  static constexpr unsigned Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : Days[m - 1];
}

// Reads exactly count digits at text[pos]; advances pos.
bool ReadDigits(char const* text, size_t& pos, int count, int64_t& value) {
  value = 0;
  for (int i = 0; i < count; ++i, ++pos) {
    // The terminating zero is no digit, so a short text fails here and is not read past its end.
    char const c = text[pos];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

bool Expect(char const* text, size_t& pos, char c) {
  if (text[pos] != c) return false;
  ++pos;
  return true;
}

}  // namespace

DateTime DateTime::GetCurrentTimeUtc() {
  auto const now = std::chrono::system_clock::now().time_since_epoch();
  return DateTime(std::chrono::duration_cast<std::chrono::microseconds>(now).count());
}

Utf8String DateTime::ToString() const {
  if (!m_valid) return Utf8String();
  int64_t const seconds = FloorDiv(m_us, MicrosPerSecond);
  int64_t const micros = m_us - seconds * MicrosPerSecond;
  int64_t const days = FloorDiv(seconds, SecondsPerDay);
  int64_t const secondOfDay = seconds - days * SecondsPerDay;
  int64_t year;
  unsigned month, day;
  CivilFromDays(days, year, month, day);
  char text[64];
  std::snprintf(text, sizeof(text), "%04lld-%02u-%02uT%02lld:%02lld:%02lld.%06lldZ", static_cast<long long>(year),
                month, day, static_cast<long long>(secondOfDay / 3600), static_cast<long long>(secondOfDay / 60 % 60),
                static_cast<long long>(secondOfDay % 60), static_cast<long long>(micros));
  return Utf8String(text);
}

// Returns 0 on success and 1 on failure, when out is left unchanged.
int DateTime::FromString(DateTime& out, char const* text) {
  if (!text) return 1;
  size_t pos = 0;
  int64_t year, month, day, hour, minute, second;
  if (!ReadDigits(text, pos, 4, year) || !Expect(text, pos, '-') || !ReadDigits(text, pos, 2, month) ||
      !Expect(text, pos, '-') || !ReadDigits(text, pos, 2, day) || !Expect(text, pos, 'T') ||
      !ReadDigits(text, pos, 2, hour) || !Expect(text, pos, ':') || !ReadDigits(text, pos, 2, minute) ||
      !Expect(text, pos, ':') || !ReadDigits(text, pos, 2, second))
    return 1;
  // Up to nine fractional digits; what lies below a microsecond is dropped.
  int64_t micros = 0;
  if (text[pos] == '.') {
    ++pos;
    int digits = 0;
    while (text[pos] >= '0' && text[pos] <= '9') {
      // Later digits are counted but not used: ".1234567" gives 123456.
      if (digits < 6) micros = micros * 10 + (text[pos] - '0');
      ++digits;
      ++pos;
    }
    if (digits == 0 || digits > 9) return 1;
    // Scales short fractions up to microseconds: ".5" becomes 500000.
    for (int i = digits; i < 6; ++i) micros *= 10;
  }
  // The Z may be absent; the time is taken as UTC either way.
  if (text[pos] == 'Z') ++pos;
  // Anything left over, such as an offset "+01:00", is refused.
  if (text[pos] != '\0') return 1;
  // The month test stands before DaysInMonth so that a bad month never reaches its table. A second
  // of 60 is refused.
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, static_cast<unsigned>(month)) || hour > 23 ||
      minute > 59 || second > 59)
    return 1;
  int64_t const days = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  out = DateTime(((days * SecondsPerDay + hour * 3600 + minute * 60 + second) * MicrosPerSecond) + micros);
  return 0;
}

int DateTime::Compare(DateTime const& a, DateTime const& b) {
  // An invalid time sorts before any valid one, and two invalid ones are equal.
  if (!a.m_valid || !b.m_valid) return (a.m_valid ? 1 : 0) - (b.m_valid ? 1 : 0);
  return a.m_us < b.m_us ? -1 : (a.m_us > b.m_us ? 1 : 0);
}
