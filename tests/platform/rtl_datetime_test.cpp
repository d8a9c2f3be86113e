/*
 * Tests the conversions between calendar dates, times of day, Unix time, text and TDateTime, a
 * floating-point count of days from 1899-12-30 whose fraction is the time of day. Fixed tables pin
 * known values in both directions, and refused input is checked by exception type or message. The
 * clock test compares against the C library's local time, so it allows a tolerance, and the
 * formatting test sets the time locale first.
 */
#include <gtest/gtest.h>

#include <array>
#include <clocale>
#include <cmath>
#include <ctime>

#include "platform/rtl/datetime.h"
#include "platform/rtl/sysutils.h"

using namespace platform;

// Weekdays count from Sunday as 1: 2000-01-01, a Saturday, gives 7. The rows include both ends of
// the accepted range, years 1 and 9999, and the days around serial 0.
TEST(DateTime, KnownSerialNumbersBothWays) {
  struct Case {
    int32_t Y, M, D;
    double Serial;
    int32_t DayOfWeek;
  } cases[] = {
      {1899, 12, 30, 0, 7},      {1899, 12, 29, -1, 6}, {1900, 3, 1, 61, 5},      {1970, 1, 1, 25569, 5},
      {2000, 1, 1, 36526, 7},    {2024, 2, 29, 45351, 5}, {9999, 12, 31, 2958465, 6}, {1, 1, 1, -693593, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EncodeDate(c.Y, c.M, c.D), c.Serial) << c.Y << "-" << c.M << "-" << c.D;
    int32_t y, m, d;
    DecodeDate(c.Serial, y, m, d);
    EXPECT_EQ((std::array<int32_t, 3>{y, m, d}), (std::array<int32_t, 3>{c.Y, c.M, c.D})) << c.Serial;
    EXPECT_EQ(DayOfWeek(c.Serial), c.DayOfWeek) << c.Serial;
  }
}

TEST(DateTime, InvalidEncodesRaiseWithTheRuntimeTexts) {
  // Each row breaks one rule: 29 February in a common year, month 13, month 0, year 0, year 10000,
  // and 31 April.
  const int32_t bad[][3] = {{2023, 2, 29}, {2000, 13, 1}, {2000, 0, 1}, {0, 1, 1}, {10000, 1, 1}, {2000, 4, 31}};
  for (const auto& b : bad) {
    try {
      EncodeDate(b[0], b[1], b[2]);
      ADD_FAILURE() << b[0] << "-" << b[1] << "-" << b[2];
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), "Invalid argument to date encode");
    }
  }
  TDateTime t = 0;
  EXPECT_TRUE(TryEncodeDate(2000, 2, 29, t));
  EXPECT_FALSE(TryEncodeDate(1900, 2, 29, t));  // 1900 is no leap year
  try {
    // Hours end at 23; 24:00 is not accepted as another way to write midnight.
    EncodeTime(24, 0, 0, 0);
    ADD_FAILURE();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "Invalid argument to time encode");
  }
  EXPECT_THROW(EncodeTime(0, 60, 0, 0), EConvertError);
  EXPECT_THROW(EncodeTime(0, 0, 0, 1000), EConvertError);
}

TEST(DateTime, TimeOfDayAndNegativeValues) {
  // Adding the two parts works because this date is positive and the time is a fraction below 1.
  const TDateTime t = EncodeDate(2000, 1, 1) + EncodeTime(13, 45, 30, 250);
  int32_t y, mo, d, h, mi, s, ms;
  DecodeDateTime(t, y, mo, d, h, mi, s, ms);
  EXPECT_EQ((std::array<int32_t, 7>{y, mo, d, h, mi, s, ms}), (std::array<int32_t, 7>{2000, 1, 1, 13, 45, 30, 250}));
  // -1.25 is 1899-12-29 at 06:00: the fraction counts forward from the day's start.
  DecodeDateTime(-1.25, y, mo, d, h, mi, s, ms);
  EXPECT_EQ((std::array<int32_t, 7>{y, mo, d, h, mi, s, ms}), (std::array<int32_t, 7>{1899, 12, 29, 6, 0, 0, 0}));
  // A fraction a hair below midnight rounds to the next day, not to 24:00.
  DecodeDateTime(36526.9999999999, y, mo, d, h, mi, s, ms);
  EXPECT_EQ((std::array<int32_t, 7>{y, mo, d, h, mi, s, ms}), (std::array<int32_t, 7>{2000, 1, 2, 0, 0, 0, 0}));
  // NaN has no calendar day, so it must raise and not yield arbitrary numbers.
  EXPECT_THROW(DecodeDate(std::nan(""), y, mo, d), EConvertError);
}

TEST(DateTime, UnixTimeAndLeapYears) {
  EXPECT_EQ(DateTimeToUnix(25569.0), 0);
  // 36526 - 25569 = 10957 days, times 86400 is 946684800, plus the one second.
  EXPECT_EQ(DateTimeToUnix(EncodeDate(2000, 1, 1) + EncodeTime(0, 0, 1, 0)), 946684801);
  EXPECT_EQ(UnixToDateTime(946684800), 36526.0);
  EXPECT_TRUE(IsLeapYear(2000));
  // Divisible by 100 but not by 400, hence a common year, unlike 2000.
  EXPECT_FALSE(IsLeapYear(2100));
  EXPECT_TRUE(IsLeapYear(2024));
  EXPECT_EQ(DaysInAMonth(2023, 2), 28);
}

TEST(DateTime, NowIsTheLocalClock) {
  const std::time_t secs = std::time(nullptr);
  std::tm lt{};
  localtime_r(&secs, &lt);
  const TDateTime expected = EncodeDate(lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday) +
                             EncodeTime(lt.tm_hour, lt.tm_min, lt.tm_sec, 0);
  // Within a few seconds of the C library's local time.
  EXPECT_NEAR(Now(), expected, 5.0 / 86400);
  EXPECT_EQ(Date(), std::trunc(Now()));
  EXPECT_LT(Time(), 1.0);
}

TEST(DateTime, FormatDateTimePatterns) {
  // Day and month names are expected in English, so the test does not depend on the locale of the
  // machine.
  std::setlocale(LC_TIME, "C");
  // The day, month, hour, minute and second are single digits and the milliseconds have two, so
  // padded and unpadded patterns give different text: "zzz" yields "089", "z" yields "89".
  const TDateTime t = EncodeDate(2007, 3, 4) + EncodeTime(5, 6, 7, 89);
  struct Case {
    const char* Format;
    const char* Text;
  } cases[] = {
      {"yyyymmddhhnnss", "20070304050607"},
      {"yyyy:mm:dd hh:nn:ss", "2007:03:04 05:06:07"},
      {"d/m/yy h:n:s.zzz", "4/3/07 5:6:7.089"},
      {"hh:mm", "05:06"},  // "mm" right after an hour is the minute
      {"ddd mmm dd hh:nn:ss yyyy", "Sun Mar 04 05:06:07 2007"},
      {"dddd d mmmm", "Sunday 4 March"},
      {"'yyyy'\"mm\" YYYY", "yyyymm 2007"},
      {"z", "89"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatDateTime(c.Format, t), c.Text) << c.Format;
}
