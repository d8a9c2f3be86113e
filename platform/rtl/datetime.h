// Dates and times as the runtime keeps them: a double counting days since 1899-12-30,
// the fraction being the time of day.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

using TDateTime = double;

constexpr double UnixDateDelta = 25569.0;  // 1970-01-01
constexpr int32_t MSecsPerDay = 86400000;

bool IsLeapYear(int32_t Year);
int32_t DaysInAMonth(int32_t Year, int32_t Month);

// EConvertError "Invalid argument to date encode" / "Invalid argument to time encode"
// for a year outside 1..9999, a month or day that does not exist, or a time beyond
// 23:59:59.999.
TDateTime EncodeDate(int32_t Year, int32_t Month, int32_t Day);
TDateTime EncodeTime(int32_t Hour, int32_t Min, int32_t Sec, int32_t MSec);
bool TryEncodeDate(int32_t Year, int32_t Month, int32_t Day, TDateTime& Date);
bool TryEncodeTime(int32_t Hour, int32_t Min, int32_t Sec, int32_t MSec, TDateTime& Time);

// The time of a negative value counts forward from its day's start, as the runtime does
// (-1.25 is 1899-12-29 06:00). Milliseconds are rounded.
void DecodeDate(TDateTime Date, int32_t& Year, int32_t& Month, int32_t& Day);
void DecodeTime(TDateTime Time, int32_t& Hour, int32_t& Min, int32_t& Sec, int32_t& MSec);
void DecodeDateTime(TDateTime Value, int32_t& Year, int32_t& Month, int32_t& Day, int32_t& Hour, int32_t& Min,
                    int32_t& Sec, int32_t& MSec);

// Local time.
TDateTime Now();
TDateTime Date();
TDateTime Time();

// 1 = Sunday ... 7 = Saturday.
int32_t DayOfWeek(TDateTime Date);

// Seconds since 1970-01-01 (rounded) and back.
int64_t DateTimeToUnix(TDateTime Value);
TDateTime UnixToDateTime(int64_t Value);

// Format letters (any case): yy/yyyy year; m/mm month (minutes right after an hour
// letter), mmm/mmmm month names; d/dd day, ddd/dddd day names (names of the user's
// locale); h/hh, n/nn, s/ss; z/zzz milliseconds. ":" and "/" are written as they are;
// text in '...' or "..." is copied without its quotes; other characters are copied.
std::string FormatDateTime(const std::string& Format, TDateTime Value);

}  // namespace platform
