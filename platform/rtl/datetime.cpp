/*
 * Converts between a day-count double and calendar parts, reads the local clock and turns values
 * into text. Decoding goes through ToTimeStamp, which splits a value into a day number and rounded
 * milliseconds, so date, time and weekday agree on the same rounding. Encoding goes through the
 * Try functions, which report bad input by their result, while EncodeDate and EncodeTime raise
 * instead. FormatDateTime decodes its value once and then walks the format string, one run of
 * equal letters at a time.
 */
#include "platform/rtl/datetime.h"

#include <langinfo.h>
#include <time.h>

#include <cmath>

#include "platform/rtl/sysutils.h"

namespace platform {

namespace {

constexpr int32_t kDateDelta = 693594;  // days from 0001-01-01 (day 1) to 1899-12-30

// Day number counted from 0001-01-01 = 1, and milliseconds into that day.
struct TTimeStamp {
  int64_t Date;
  int32_t Time;
};

TTimeStamp ToTimeStamp(TDateTime v) {
  // Tested before the casts below, since converting NaN or a huge double to an integer is
  // undefined.
  if (!std::isfinite(v) || std::fabs(v) > 3.0e6) throw EConvertError("Invalid argument to date encode");
  // For -1.25 the whole part is -1 and the distance from it 0.25, which gives day 693593 and
  // 21600000 ms.
  const double whole = std::trunc(v);
  int64_t ms = static_cast<int64_t>(std::nearbyint(std::fabs(v - whole) * MSecsPerDay));
  int64_t date = kDateDelta + static_cast<int64_t>(whole);
  // 1.999999999999 comes here with 86400000 ms and becomes 1900-01-01 at 0 ms.
  if (ms >= MSecsPerDay) {
    // A fraction that rounds up to a whole day: the next day for positive values; a
    // negative value stays on its day, at its last millisecond.
    if (v >= 0) {
      ms = 0;
      ++date;
    } else {
      ms = MSecsPerDay - 1;
    }
  }
  return {date, static_cast<int32_t>(ms)};
}

constexpr int32_t kMonthDays[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                                       {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};

std::string Pad(int64_t v, int width) {
  std::string s = std::to_string(v);
  if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<size_t>(width) - s.size(), '0');
  return s;
}

std::string LangInfo(nl_item item) {
  // The C library may reuse the buffer behind s on a later call, so the text is copied at once.
  const char* s = nl_langinfo(item);
  return s ? std::string(s) : std::string();
}

}  // namespace

bool IsLeapYear(int32_t Year) { return Year % 4 == 0 && (Year % 100 != 0 || Year % 400 == 0); }

int32_t DaysInAMonth(int32_t Year, int32_t Month) {
  // Guards the table index; the 0 also makes any day of such a month invalid.
  if (Month < 1 || Month > 12) return 0;
  return kMonthDays[IsLeapYear(Year) ? 1 : 0][Month - 1];
}

// Leaves Date untouched when it returns false.
bool TryEncodeDate(int32_t Year, int32_t Month, int32_t Day, TDateTime& Date) {
  if (Year < 1 || Year > 9999 || Month < 1 || Month > 12 || Day < 1 || Day > DaysInAMonth(Year, Month)) return false;
  const int32_t* table = kMonthDays[IsLeapYear(Year) ? 1 : 0];
  int64_t d = Day;
  for (int32_t m = 1; m < Month; ++m) d += table[m - 1];
  const int64_t y = Year - 1;
  // Days of the full years before, plus the day of the year. 2000-03-01 has y = 1999 and d = 61:
  // 729635 + 499 - 19 + 4 + 61 = 730180, less 693594 is 36586.
  Date = static_cast<double>(y * 365 + y / 4 - y / 100 + y / 400 + d - kDateDelta);
  return true;
}

bool TryEncodeTime(int32_t Hour, int32_t Min, int32_t Sec, int32_t MSec, TDateTime& Time) {
  if (Hour < 0 || Hour >= 24 || Min < 0 || Min >= 60 || Sec < 0 || Sec >= 60 || MSec < 0 || MSec >= 1000)
    return false;
  Time = static_cast<double>(Hour * 3600000 + Min * 60000 + Sec * 1000 + MSec) / MSecsPerDay;
  return true;
}

TDateTime EncodeDate(int32_t Year, int32_t Month, int32_t Day) {
  TDateTime r;
  if (!TryEncodeDate(Year, Month, Day, r)) throw EConvertError("Invalid argument to date encode");
  return r;
}

TDateTime EncodeTime(int32_t Hour, int32_t Min, int32_t Sec, int32_t MSec) {
  TDateTime r;
  if (!TryEncodeTime(Hour, Min, Sec, MSec, r)) throw EConvertError("Invalid argument to time encode");
  return r;
}

void DecodeDate(TDateTime Date, int32_t& Year, int32_t& Month, int32_t& Day) {
  // Days in 1, 4, 100 and 400 years: 365, 1461, 36524 and 146097.
  constexpr int64_t D1 = 365, D4 = D1 * 4 + 1, D100 = D4 * 25 - 1, D400 = D100 * 4 + 1;
  int64_t t = ToTimeStamp(Date).Date;
  // Days before 0001-01-01 give zeros for all three parts instead of raising.
  if (t <= 0) {
    Year = Month = Day = 0;
    return;
  }
  --t;
  int64_t y = 1 + (t / D400) * 400;
  t %= D400;
  int64_t i = t / D100, d = t % D100;
  // The last day of a 400-year cycle divides to a fifth century, so it is put back into the
  // fourth. 2000-12-31 leaves t = 146096, hence i = 4 and d = 0, corrected to 3 and 36524. The
  // test for a fifth year below does the same for the last day of a leap year.
  if (i == 4) {
    --i;
    d += D100;
  }
  y += i * 100;
  i = d / D4;
  d %= D4;
  y += i * 4;
  i = d / D1;
  d %= D1;
  if (i == 4) {
    --i;
    d += D1;
  }
  y += i;
  const int32_t* table = kMonthDays[IsLeapYear(static_cast<int32_t>(y)) ? 1 : 0];
  int32_t m = 1;
  // d is below the length of the year, so the loop stops by December.
  while (d >= table[m - 1]) {
    d -= table[m - 1];
    ++m;
  }
  Year = static_cast<int32_t>(y);
  Month = m;
  Day = static_cast<int32_t>(d + 1);
}

void DecodeTime(TDateTime Time, int32_t& Hour, int32_t& Min, int32_t& Sec, int32_t& MSec) {
  int32_t ms = ToTimeStamp(Time).Time;
  Hour = ms / 3600000;
  ms %= 3600000;
  Min = ms / 60000;
  ms %= 60000;
  Sec = ms / 1000;
  MSec = ms % 1000;
}

void DecodeDateTime(TDateTime Value, int32_t& Year, int32_t& Month, int32_t& Day, int32_t& Hour, int32_t& Min,
                    int32_t& Sec, int32_t& MSec) {
  DecodeDate(Value, Year, Month, Day);
  DecodeTime(Value, Hour, Min, Sec, MSec);
}

TDateTime Now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm lt{};
  const time_t secs = ts.tv_sec;
  localtime_r(&secs, &lt);
  const int32_t ms = static_cast<int32_t>(ts.tv_nsec / 1000000);
  // Adding the time to the date holds only from 1899-12-30 on, where the fraction runs forward
  // from the day. A leap second arrives as 60, which EncodeTime would refuse, so it counts as 59.
  return EncodeDate(lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday) +
         EncodeTime(lt.tm_hour, lt.tm_min, lt.tm_sec < 60 ? lt.tm_sec : 59, ms);
}

TDateTime Date() { return std::trunc(Now()); }

TDateTime Time() {
  // One reading serves both terms; two could fall on either side of midnight.
  const TDateTime n = Now();
  return n - std::trunc(n);
}

// Day 1 is a Monday: 1 % 7 + 1 = 2.
int32_t DayOfWeek(TDateTime Date) { return static_cast<int32_t>(ToTimeStamp(Date).Date % 7 + 1); }

int64_t DateTimeToUnix(TDateTime Value) {
  // Rounding absorbs the error of the day fraction. No time zone is applied: the value is taken as
  // it stands.
  return static_cast<int64_t>(std::nearbyint((Value - UnixDateDelta) * 86400.0));
}

TDateTime UnixToDateTime(int64_t Value) { return static_cast<double>(Value) / 86400.0 + UnixDateDelta; }

std::string FormatDateTime(const std::string& Format, TDateTime Value) {
  int32_t y, mo, d, h, mi, s, ms;
  DecodeDateTime(Value, y, mo, d, h, mi, s, ms);
  std::string r;
  char last = 0;  // the previous format letter, upper case
  size_t i = 0;
  while (i < Format.size()) {
    const char c = Format[i];
    if (c == '\'' || c == '"') {
      // A quote left open takes the rest of the format as text.
      const size_t end = Format.find(c, i + 1);
      r += Format.substr(i + 1, (end == std::string::npos ? Format.size() : end) - i - 1);
      i = end == std::string::npos ? Format.size() : end + 1;
      continue;
    }
    char up = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    // Separators and quoted text leave last alone, so in "hh:mm" the m still follows the hour.
    if (!(up >= 'A' && up <= 'Z')) {
      r += c;
      ++i;
      continue;
    }
    size_t n = 1;
    while (i + n < Format.size() && (Format[i + n] == c || Format[i + n] == (c ^ 0x20))) ++n;
    // A copied letter in between ends this: in "hhTmm" last is T, and mm gives the month.
    if (up == 'M' && last == 'H') up = 'N';
    switch (up) {
      // One or two letters give 2005 as "05", three or more as "2005".
      case 'Y': r += n <= 2 ? Pad(y % 100, 2) : Pad(y, 4); break;
      case 'M':
        if (n <= 2)
          r += Pad(mo, static_cast<int>(n));
        else
          r += LangInfo(static_cast<nl_item>((n == 3 ? ABMON_1 : MON_1) + mo - 1));
        break;
      case 'D': {
        if (n <= 2) {
          r += Pad(d, static_cast<int>(n));
        } else {
          const int32_t wd = DayOfWeek(Value) - 1;  // 0 = Sunday, as the C library counts
          r += LangInfo(static_cast<nl_item>((n == 3 ? ABDAY_1 : DAY_1) + wd));
        }
        break;
      }
      case 'H': r += Pad(h, n >= 2 ? 2 : 1); break;
      case 'N': r += Pad(mi, n >= 2 ? 2 : 1); break;
      case 'S': r += Pad(s, n >= 2 ? 2 : 1); break;
      case 'Z': r += Pad(ms, n >= 3 ? 3 : 1); break;
      default: r += Format.substr(i, n); break;
    }
    last = up;
    i += n;
  }
  return r;
}

}  // namespace platform
