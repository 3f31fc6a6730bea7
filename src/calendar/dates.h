// Gregorian date arithmetic on SYSTEMTIME records and Julian days. The fields
// are unsigned 16-bit words; while they carry and borrow they are read as
// signed 16-bit values, so a script can step a date below its first day.
#pragma once

#include <cstdint>

#include "calendar/state.h"

namespace tavo::calendar {

extern const int32_t MonthDays[13];
// Shift-JIS names by rokuyo index (0-5) and by day of week (0 = Sunday).
extern const char* const RokuyoNames[6];
extern const char* const WeekdayNames[7];

// Days in the date's month (leap Februaries included). A month outside 1-12
// answers 31, so a date that was never normalised cannot index past the table.
int32_t DateDaysInMonth(const SystemTime& date);
// Days since 0000-12-31: 0001-01-01 is day 1; the number mod 7 is the day of week.
int32_t DateDayNumber(const SystemTime& date);
// Brings every field into range and recomputes the day of week; years are
// clamped to 0001-01-01 00:00:00.000 .. 9999-12-31 23:59:59.999. Answers 1.
int DateNormalize(SystemTime& date);
// Adds n days (negative allowed); the time fields stay. Answers 1.
int DateAddDays(SystemTime& date, int32_t n);
// Julian day: the integer part counts days, an integral value is 0:00 local
// (Japan) time of the day.
double DateToJd(const SystemTime& date);
// The Gregorian year and month of a Julian day (the other fields are 0).
SystemTime JdToDate(double jd);

}  // namespace tavo::calendar
