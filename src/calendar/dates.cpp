/*
 * Carries out calendar arithmetic on date records whose 16-bit fields are widened to signed
 * integers, worked on, and cut back to words. DaysIn supplies the month lengths for both the day
 * counting and the day carries, so the leap rule sits in one place. The Julian day conversions
 * stand apart and work through truncated floating-point formulas instead.
 */
#include "calendar/dates.h"

#include "script/args.h"

namespace tavo::calendar {

// Entry 0 is a filler so that months index the table from 1; February holds 28 and DaysIn adds the
// leap day.
const int32_t MonthDays[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

const char* const RokuyoNames[6] = {
    "\x90\xE6\x8F\x9F",  // sensho
    "\x97\x46\x88\xF8",  // tomobiki
    "\x90\xE6\x95\x89",  // senbu
    "\x95\xA7\x96\xC5",  // butsumetsu
    "\x91\xE5\x88\xC0",  // taian
    "\x90\xD4\x8C\xFB",  // shakko
};

const char* const WeekdayNames[7] = {"\x93\xFA", "\x8C\x8E", "\x89\xCE", "\x90\x85",
                                     "\x96\xD8", "\x8B\xE0", "\x93\x79"};

namespace {

// A field as the carry arithmetic reads it.
int32_t Field(uint16_t v) { return static_cast<int16_t>(v); }
// Keeps the low 16 bits, so -1 is stored as 0xFFFF and Field reads it back as -1.
uint16_t Word(int64_t v) { return static_cast<uint16_t>(static_cast<uint64_t>(v)); }

bool IsLeapYear(int32_t y) { return y % 400 == 0 || (y % 4 == 0 && y % 100 != 0); }

int32_t DaysIn(int32_t y, int32_t m) {
  if (m < 1 || m > 12) return 31;
  if (m == 2 && IsLeapYear(y)) return 29;
  return MonthDays[m];
}

// Floor division and its remainder (0 .. d - 1) for d > 0.
int64_t FloorDiv(int64_t a, int64_t d) { return a >= 0 ? a / d : -((-a + d - 1) / d); }

int32_t DayNumber(int32_t y, int32_t m, int32_t d) {
  // Counts the whole years before y with their leap days, then the months before m. For 0001-02-01
  // that is 0 + 31 + 1 = 32.
  int32_t p = y - 1;
  int32_t n = 365 * p + p / 4 - p / 100 + p / 400;
  for (int32_t i = 1; i < m && i <= 12; ++i) n += DaysIn(y, i);
  return n + d;
}

double Int(double x) { return static_cast<double>(FloatToInt32(x)); }

}  // namespace

int32_t DateDaysInMonth(const SystemTime& date) { return DaysIn(Field(date.Year), Field(date.Month)); }

int32_t DateDayNumber(const SystemTime& date) {
  return DayNumber(Field(date.Year), Field(date.Month), Field(date.Day));
}

int DateNormalize(SystemTime& date) {
  int64_t y = Field(date.Year), m = Field(date.Month), d = Field(date.Day);
  int64_t h = Field(date.Hour), mi = Field(date.Minute), s = Field(date.Second), ms = Field(date.Milliseconds);
  // Months first, then the time fields carry upwards into the day.
  int64_t q = FloorDiv(m - 1, 12);
  // Floor division makes month 0 give q = -1, hence December of the year before.
  m -= 12 * q;
  y += q;
  q = FloorDiv(ms, 1000);
  ms -= 1000 * q;
  s += q;
  q = FloorDiv(s, 60);
  s -= 60 * q;
  mi += q;
  q = FloorDiv(mi, 60);
  mi -= 60 * q;
  h += q;
  q = FloorDiv(h, 24);
  h -= 24 * q;
  d += q;
  // Borrows the length of the preceding month: day 0 of March becomes the last day of February.
  while (d < 1) {
    if (--m < 1) {
      m = 12;
      --y;
    }
    d += DaysIn(static_cast<int32_t>(y), static_cast<int32_t>(m));
  }
  for (int32_t len; d > (len = DaysIn(static_cast<int32_t>(y), static_cast<int32_t>(m)));) {
    d -= len;
    if (++m > 12) {
      m = 1;
      ++y;
    }
  }
  if (y < 1) {
    y = 1, m = 1, d = 1, h = 0, mi = 0, s = 0, ms = 0;
  } else if (y > 9999) {
    y = 9999, m = 12, d = 31, h = 23, mi = 59, s = 59, ms = 999;
  }
  int32_t len = DaysIn(static_cast<int32_t>(y), static_cast<int32_t>(m));
  if (d > len) d = len;
  date.Year = Word(y);
  date.Month = Word(m);
  date.Day = Word(d);
  date.Hour = Word(h);
  date.Minute = Word(mi);
  date.Second = Word(s);
  date.Milliseconds = Word(ms);
  date.DayOfWeek = Word(DayNumber(static_cast<int32_t>(y), static_cast<int32_t>(m), static_cast<int32_t>(d)) % 7);
  return 1;
}

int DateAddDays(SystemTime& date, int32_t n) {
  int64_t dow = Field(date.DayOfWeek);
  int64_t wide = n;
  // The weekday is stepped from the stored one, not recomputed, so it must be right beforehand.
  // One day back from Sunday is (0 + 7 - 1) % 7 = 6.
  dow = wide >= 0 ? (dow + wide % 7) % 7 : (dow + 7 - (-wide % 7)) % 7;
  int64_t y = Field(date.Year), m = Field(date.Month);
  int64_t d = Field(date.Day) + wide;
  while (d < 1) {
    if (--m < 1) {
      m = 12;
      --y;
    }
    d += DaysIn(static_cast<int32_t>(y), static_cast<int32_t>(m));
  }
  for (int32_t len; d > (len = DaysIn(static_cast<int32_t>(y), static_cast<int32_t>(m)));) {
    d -= len;
    if (++m > 12) {
      m = 1;
      ++y;
    }
  }
  date.DayOfWeek = Word(dow);
  date.Year = Word(y);
  date.Month = Word(m);
  date.Day = Word(d);
  return 1;
}

double DateToJd(const SystemTime& date) {
  double y = Field(date.Year), m = Field(date.Month);
  // January and February count as months 13 and 14 of the year before, which puts the leap day at
  // the end of the counted year. 2000-01-01 is thus worked out as month 13 of 1999 and gives
  // 2451544.
  if (m < 3) {
    y -= 1;
    m += 12;
  }
  double jd = Int(365.25 * y) + Int(0.0025 * y) - Int(0.01 * y) + Int(30.59 * (m - 2)) + 1721088;
  jd += Field(date.Day);
  jd += Field(date.Hour) / 24.0;
  jd += Field(date.Minute) / 1440.0;
  jd += Field(date.Second) / 86400.0;
  jd += Field(date.Milliseconds) / 86400000.0;
  return jd;
}

SystemTime JdToDate(double jd) {
  double x0 = Int(jd + 68570);
  double x1 = Int(x0 / 36524.25);
  double x2 = x0 - Int(36524.25 * x1 + 0.75);
  double x3 = Int((x2 + 1) / 365.2425);
  double x4 = x2 - Int(365.25 * x3) + 31;
  double x5 = Int(x4 / 30.59);
  // x6 is 1 when the month falls in January or February, and moves the year on. For 2451544, x5 is
  // 11 and x6 is 1, giving month 1 of 2000.
  double x6 = Int(x5 / 11);
  SystemTime t{};
  t.Month = Word(FloatToInt32(x5 - 12 * x6 + 2));
  t.Year = Word(FloatToInt32(100 * (x1 - 49) + x3 + x6));
  return t;
}

}  // namespace tavo::calendar
