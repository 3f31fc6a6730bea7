/*
 * Checks the calendar's date arithmetic on SystemTime values: month lengths, day numbers,
 * normalising, stepping by days, Julian day conversion and the Shift-JIS name tables. Most tests
 * are tables of cases built with D and compared with ExpectDate. DateDayNumber is pinned against
 * fixed numbers first, and later tests then use it as the reference for weekdays and Julian days.
 * Weekdays count from 0 for Sunday.
 */
#include "calendar/dates.h"

#include <gtest/gtest.h>

#include <cstring>

namespace tavo::calendar {
namespace {

// Each argument is cut to an unsigned 16-bit field, so a negative input is stored as its two's
// complement: -30 becomes 0xFFE2. DayOfWeek starts at 0 whatever the date, so a test that needs
// the true weekday has to normalise first.
SystemTime D(int y, int m, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  auto w = [](int v) { return static_cast<uint16_t>(v); };
  return SystemTime{w(y), w(m), 0, w(d), w(h), w(mi), w(s), w(ms)};
}

// DayOfWeek is left out of the comparison; tests that care about it check it separately.
void ExpectDate(const SystemTime& t, int y, int m, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  EXPECT_EQ(t.Year, y);
  EXPECT_EQ(t.Month, m);
  EXPECT_EQ(t.Day, d);
  EXPECT_EQ(t.Hour, h);
  EXPECT_EQ(t.Minute, mi);
  EXPECT_EQ(t.Second, s);
  EXPECT_EQ(t.Milliseconds, ms);
}

TEST(DateDaysInMonth, LeapYearsAndMonthEnds) {
  struct Case {
    int y, m, days;
  } cases[] = {{2000, 2, 29}, {2004, 2, 29}, {1900, 2, 28}, {2005, 2, 28}, {2100, 2, 28}, {2400, 2, 29},
               {2005, 1, 31}, {2005, 4, 30}, {2005, 6, 30}, {2005, 7, 31}, {2005, 11, 30}, {2005, 12, 31}};
  for (const Case& c : cases) EXPECT_EQ(DateDaysInMonth(D(c.y, c.m, 1)), c.days) << c.y << "-" << c.m;
}

TEST(DateDaysInMonth, MonthOutsideTheYearNeverIndexesPastTheTable) {
  // A date a script wrote without normalising it.
  for (int m : {0, 13, 14, 200, -1}) EXPECT_EQ(DateDaysInMonth(D(2005, m, 1)), 31) << m;
}

TEST(DateDayNumber, CountsFromTheFirstDayAndGivesTheWeekday) {
  struct Case {
    int y, m, d, number, dow;
  } cases[] = {
      {1, 1, 1, 1, 1},             // a Monday
      {1, 12, 31, 365, 1},
      {2, 1, 1, 366, 2},
      {1900, 3, 1, 693655, 4},
      {2000, 1, 1, 730120, 6},
      {2000, 3, 1, 730180, 3},     // February 2000 had 29 days
      {2005, 3, 15, 732020, 2},    // a Tuesday
      {9999, 12, 31, 3652059, 5},
  };
  for (const Case& c : cases) {
    int32_t n = DateDayNumber(D(c.y, c.m, c.d));
    EXPECT_EQ(n, c.number) << c.y << "-" << c.m << "-" << c.d;
    EXPECT_EQ(n % 7, c.dow) << c.y << "-" << c.m << "-" << c.d;
  }
}

TEST(DateNormalize, CarriesEveryFieldUpwards) {
  // The carry runs from the smallest field up: 1001 ms leaves 1 and makes 62 seconds, which leaves
  // 2 and makes 62 minutes, then 26 hours, then day 33. Month 13 becomes January 2006, and its day
  // 33 is February 2.
  SystemTime t = D(2005, 13, 32, 25, 61, 61, 1001);
  EXPECT_EQ(DateNormalize(t), 1);
  ExpectDate(t, 2006, 2, 2, 2, 2, 2, 1);
  EXPECT_EQ(t.DayOfWeek, 4);  // a Thursday
}

// Fields are read as signed here, so zero and negative values borrow. Month -11 of 2005 is January
// 2004, and one millisecond below midnight on January 1 reaches back through every field to the
// last instant of 2004.
TEST(DateNormalize, BorrowsThroughMonthsAndYears) {
  struct Case {
    SystemTime in;
    int y, m, d, h, mi, s, ms;
  } cases[] = {
      {D(2005, 0, 15), 2004, 12, 15, 0, 0, 0, 0},
      {D(2005, -11, 1), 2004, 1, 1, 0, 0, 0, 0},
      {D(2005, 3, 0), 2005, 2, 28, 0, 0, 0, 0},
      {D(2004, 3, 0), 2004, 2, 29, 0, 0, 0, 0},
      {D(2005, 1, -30), 2004, 12, 1, 0, 0, 0, 0},  // day 0xFFE2 reads as -30
      {D(2005, 1, 1, 0, 0, 0, -1), 2004, 12, 31, 23, 59, 59, 999},
      {D(2004, 2, 30), 2004, 3, 1, 0, 0, 0, 0},
      {D(2005, 1, 400), 2006, 2, 4, 0, 0, 0, 0},
      {D(2005, 3, 15, 0, 1440), 2005, 3, 16, 0, 0, 0, 0},
  };
  // The loop takes a mutable reference because DateNormalize rewrites its argument in place.
  for (Case& c : cases) {
    DateNormalize(c.in);
    ExpectDate(c.in, c.y, c.m, c.d, c.h, c.mi, c.s, c.ms);
    EXPECT_EQ(c.in.DayOfWeek, DateDayNumber(c.in) % 7);
  }
}

// A date outside years 1 to 9999 takes the nearest end of the calendar, time included: the low end
// resets to midnight and the high end becomes 23:59:59.999. The 32767 case puts the largest
// positive signed value in every field, so the carries pile up at once.
TEST(DateNormalize, ClampsYearsToTheCalendar) {
  SystemTime low = D(1, 1, 0, 5, 6, 7, 8);
  DateNormalize(low);
  ExpectDate(low, 1, 1, 1);
  SystemTime zero = D(0, 6, 15, 12);
  DateNormalize(zero);
  ExpectDate(zero, 1, 1, 1);
  SystemTime high = D(9999, 12, 32);
  DateNormalize(high);
  ExpectDate(high, 9999, 12, 31, 23, 59, 59, 999);
  EXPECT_EQ(high.DayOfWeek, 5);
  SystemTime wide = D(32767, 32767, 32767, 32767, 32767, 32767, 32767);
  DateNormalize(wide);
  ExpectDate(wide, 9999, 12, 31, 23, 59, 59, 999);
}

// The step of 146097 is the length of the 400-year Gregorian cycle, so it must land on the same
// month and day.
TEST(DateAddDays, StepsOverMonthAndYearEnds) {
  struct Case {
    SystemTime from;
    int n, y, m, d;
  } cases[] = {
      {D(2005, 3, 1), -1, 2005, 2, 28},   {D(2004, 3, 1), -1, 2004, 2, 29}, {D(2004, 2, 28), 1, 2004, 2, 29},
      {D(2004, 12, 31), 1, 2005, 1, 1},   {D(2005, 1, 1), -1, 2004, 12, 31}, {D(2005, 3, 16), -18, 2005, 2, 26},
      {D(2005, 1, 31), 30, 2005, 3, 2},   {D(2000, 1, 1), 146097, 2400, 1, 1}, {D(2400, 1, 1), -146097, 2000, 1, 1},
      {D(2005, 6, 15), 0, 2005, 6, 15},
  };
  for (Case& c : cases) {
    SystemTime t = c.from;
    // D leaves the weekday at 0 and DateAddDays steps the field it finds, so the weekday has to be
    // right before the step. The time is set afterwards to show that a day step does not touch it.
    DateNormalize(t);
    t.Hour = 13;
    t.Minute = 14;
    int dow = t.DayOfWeek;
    EXPECT_EQ(DateAddDays(t, c.n), 1);
    ExpectDate(t, c.y, c.m, c.d, 13, 14);
    EXPECT_EQ(t.DayOfWeek, DateDayNumber(t) % 7) << "from weekday " << dow << " by " << c.n;
  }
}

TEST(DateAddDays, WeekdayMovesByTheStepEvenFromALooseField) {
  // The weekday follows its own field, not the date: a record's weekday is
  // stepped as it stands.
  SystemTime t = D(2005, 3, 1);
  // March 1, 2005 was a Tuesday, so 6 is deliberately wrong. Stepping by -8 gives 6 - 8 = -2,
  // which wraps to 5; 15 more gives 20, which wraps to 6.
  t.DayOfWeek = 6;
  DateAddDays(t, -8);
  EXPECT_EQ(t.DayOfWeek, 5);
  DateAddDays(t, 15);
  EXPECT_EQ(t.DayOfWeek, 6);
  DateAddDays(t, INT32_MIN);  // no overflow in the weekday step
  EXPECT_LE(t.DayOfWeek, 6);
}

TEST(DateToJd, CountsDaysWithTheTimeAsFraction) {
  // The Julian day runs exactly one per day number, also over leap days and
  // far dates; the time of day is the fraction.
  SystemTime dates[] = {D(1, 3, 1),     D(1582, 10, 15), D(1900, 2, 28), D(1900, 3, 1),   D(2000, 2, 29),
                        D(2000, 3, 1),  D(2004, 1, 1),   D(2005, 3, 15), D(2100, 3, 1),   D(9999, 12, 31)};
  // Exact comparison of doubles works here because midnight gives a whole number. That differs
  // from the astronomical count, where midnight ends in .5, so noon on 2000-01-01 is 2451544.5
  // here and not 2451545.0.
  for (const SystemTime& t : dates)
    EXPECT_EQ(DateToJd(t), DateDayNumber(t) + 1721424.0) << t.Year << "-" << t.Month << "-" << t.Day;
  EXPECT_EQ(DateToJd(D(2000, 1, 1, 12)), 2451544.5);
  EXPECT_DOUBLE_EQ(DateToJd(D(2000, 1, 1, 6, 30, 30, 500)), 2451544.0 + 6 / 24.0 + 30 / 1440.0 + 30 / 86400.0 + 0.5 / 86400.0);
}

TEST(JdToDate, GivesTheYearAndMonthBack) {
  SystemTime dates[] = {D(1900, 3, 1), D(2000, 2, 29), D(2004, 12, 31), D(2005, 1, 1), D(2005, 3, 15),
                        D(2033, 12, 22), D(9999, 12, 31)};
  for (const SystemTime& t : dates) {
    // The 0.7 adds most of a day, and must not push the last day of a month such as 2004-12-31
    // into the next one. The day itself is not compared.
    SystemTime g = JdToDate(DateToJd(t) + 0.7);
    EXPECT_EQ(g.Year, t.Year);
    EXPECT_EQ(g.Month, t.Month);
  }
}

TEST(DateNames, AreTheShiftJisTexts) {
  EXPECT_STREQ(RokuyoNames[0], "\x90\xE6\x8F\x9F");
  EXPECT_STREQ(RokuyoNames[4], "\x91\xE5\x88\xC0");
  EXPECT_STREQ(WeekdayNames[0], "\x93\xFA");
  EXPECT_STREQ(WeekdayNames[6], "\x93\x79");
  // The lengths are in bytes: a rokuyo name is two double-byte characters and a weekday name is
  // one.
  for (const char* n : RokuyoNames) EXPECT_EQ(std::strlen(n), 4u);
  for (const char* n : WeekdayNames) EXPECT_EQ(std::strlen(n), 2u);
}

}  // namespace
}  // namespace tavo::calendar
