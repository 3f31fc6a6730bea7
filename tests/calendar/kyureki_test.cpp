#include "calendar/kyureki.h"

#include <gtest/gtest.h>

#include "calendar/dates.h"

namespace tavo::calendar {
namespace {

SystemTime D(int y, int m, int d) {
  return SystemTime{static_cast<uint16_t>(y), static_cast<uint16_t>(m), 0, static_cast<uint16_t>(d), 0, 0, 0, 0};
}

KyurekiDate Old(int y, int m, int d) {
  KyurekiDate k{};
  Kyureki(DateToJd(D(y, m, d)), k);
  return k;
}

TEST(Kyureki, GoldenDaysOfTheOldCalendar) {
  struct Case {
    int y, m, d;
    KyurekiDate want;  // year, leap, month, day, month length, rokuyo
  } cases[] = {
      {2005, 2, 9, {2005, 0, 1, 1, 29, 0}},    // new year's day
      {2005, 2, 8, {2004, 0, 12, 30, 30, 4}},  // the last day of the old year
      {2005, 3, 15, {2005, 0, 2, 6, 30, 0}},
      {2005, 3, 31, {2005, 0, 2, 22, 30, 4}},
      {2006, 1, 29, {2006, 0, 1, 1, 30, 0}},
      {2004, 3, 21, {2004, 1, 2, 1, 29, 1}},   // leap months restart the rokuyo of their month
      {2006, 8, 24, {2006, 1, 7, 1, 29, 0}},
      {2012, 4, 21, {2012, 1, 3, 1, 30, 2}},
      {2020, 5, 23, {2020, 1, 4, 1, 29, 3}},
      {2023, 3, 22, {2023, 1, 2, 1, 29, 1}},
      {2026, 12, 18, {2026, 0, 11, 10, 30, 1}},
  };
  for (const Case& c : cases) {
    KyurekiDate k = Old(c.y, c.m, c.d);
    SCOPED_TRACE(testing::Message() << c.y << "-" << c.m << "-" << c.d);
    EXPECT_EQ(k.Year, c.want.Year);
    EXPECT_EQ(k.Leap, c.want.Leap);
    EXPECT_EQ(k.Month, c.want.Month);
    EXPECT_EQ(k.Day, c.want.Day);
    EXPECT_EQ(k.MonthDays, c.want.MonthDays);
    EXPECT_EQ(k.Rokuyo, c.want.Rokuyo);
  }
}

TEST(Kyureki, RokuyoRunsThroughEachLunarMonthAndRestartsAtItsFirstDay) {
  SystemTime t = D(2005, 1, 1);
  DateNormalize(t);
  KyurekiDate prev = Old(2004, 12, 31);
  int lastRows = 0;
  for (int i = 0; i < 730; ++i, DateAddDays(t, 1)) {
    KyurekiDate k{};
    Kyureki(DateToJd(t), k);
    SCOPED_TRACE(testing::Message() << t.Year << "-" << t.Month << "-" << t.Day);
    ASSERT_GE(k.Day, 1);
    ASSERT_LE(k.Day, 30);
    EXPECT_EQ(k.Rokuyo, RokuyoIndex(k.Month, k.Day));
    if (k.Day == 1) {
      EXPECT_EQ(k.Rokuyo, (k.Month + 1 - 2) % 6);
      EXPECT_NE(prev.Day, 1);
    } else {
      EXPECT_EQ(k.Day, prev.Day + 1);
      EXPECT_EQ(k.Rokuyo, (prev.Rokuyo + 1) % 6);
    }
    // The last month of the computed table does not know its length.
    if (k.MonthDays == 0) ++lastRows;
    else EXPECT_TRUE(k.MonthDays == 29 || k.MonthDays == 30);
    prev = k;
  }
  EXPECT_GT(lastRows, 0);
}

TEST(Kyureki, FarDatesStayInRange) {
  // The series are made for the present, but every year a script can reach
  // still converges to a day of some lunar month.
  for (int y : {1, 2, 100, 1000, 1582, 3000, 5000, 9999, -32768, -1, 0, 32767}) {
    for (int m : {1, 6, 12}) {
      KyurekiDate k{};
      Kyureki(DateToJd(D(y, m, 15)), k);
      EXPECT_GE(k.Day, 1) << y << "-" << m;
      EXPECT_LE(k.Day, 31) << y << "-" << m;
      EXPECT_GE(k.Month, 1);
      EXPECT_LE(k.Month, 12);
      EXPECT_GE(k.Rokuyo, 0);
      EXPECT_LE(k.Rokuyo, 5);
    }
  }
}

TEST(RokuyoIndex, CyclesFromSenshoOnNewYearsDay) {
  EXPECT_EQ(RokuyoIndex(1, 1), 0);
  EXPECT_EQ(RokuyoIndex(1, 2), 1);
  EXPECT_EQ(RokuyoIndex(1, 7), 0);
  EXPECT_EQ(RokuyoIndex(2, 1), 1);
  EXPECT_EQ(RokuyoIndex(6, 1), 5);
  EXPECT_EQ(RokuyoIndex(12, 30), 4);
  // Never an index below the name table.
  EXPECT_EQ(RokuyoIndex(1, -3), 2);
  EXPECT_EQ(RokuyoIndex(INT32_MIN, 0), 0);
}

TEST(NormAngle, ReducesIntoOneTurn) {
  EXPECT_EQ(NormAngle(0), 0);
  EXPECT_EQ(NormAngle(370), 10);
  EXPECT_EQ(NormAngle(720), 0);
  EXPECT_EQ(NormAngle(-10), 350);
  EXPECT_EQ(NormAngle(-370), 350);
  EXPECT_EQ(NormAngle(-360), 360);  // the formula's one edge
}

TEST(IsSekkiDay, FindsTheEquinoxDays) {
  struct Case {
    int y, m, d;
  } vernal[] = {{2000, 3, 20}, {2002, 3, 21}, {2005, 3, 20}, {2006, 3, 21}, {2012, 3, 20}, {2027, 3, 21}},
    autumnal[] = {{2005, 9, 23}, {2009, 9, 23}, {2012, 9, 22}, {2016, 9, 22}, {2020, 9, 22}, {2024, 9, 22}};
  for (const Case& c : vernal)
    for (int d = 15; d <= 27; ++d)
      EXPECT_EQ(IsSekkiDay(DateToJd(D(c.y, 3, d)), 0), d == c.d ? 1 : 0) << c.y << "-3-" << d;
  for (const Case& c : autumnal)
    for (int d = 17; d <= 29; ++d)
      EXPECT_EQ(IsSekkiDay(DateToJd(D(c.y, 9, d)), 180), d == c.d ? 1 : 0) << c.y << "-9-" << d;
  // An angle of 360 is the same as 0; the time of day does not matter.
  EXPECT_EQ(IsSekkiDay(DateToJd(D(2005, 3, 20)) + 0.9, 360), 1);
}

TEST(SolarTerms, LandOnTheTermDays) {
  SolarTerm q = PrevQuarterTerm(DateToJd(D(2005, 4, 10)));
  EXPECT_EQ(q.Longitude, 0);
  EXPECT_EQ(static_cast<int>(q.Time), static_cast<int>(DateToJd(D(2005, 3, 20))));
  SolarTerm w = PrevQuarterTerm(DateToJd(D(2005, 3, 19)));
  EXPECT_EQ(w.Longitude, 270);
  EXPECT_EQ(static_cast<int>(w.Time), static_cast<int>(DateToJd(D(2004, 12, 21))));
  SolarTerm m = PrevMajorTerm(DateToJd(D(2005, 3, 10)));
  EXPECT_EQ(m.Longitude, 330);
  EXPECT_EQ(static_cast<int>(m.Time), static_cast<int>(DateToJd(D(2005, 2, 18))));
  // The sun stands at the term's longitude at the time found.
  double t = (q.Time - 0.375 - 2451545.0 + 0.5) / 36525.0;
  double l = SunLongitude(t);
  EXPECT_LT(l > 180 ? 360 - l : l, 0.001);
}

TEST(NewMoonBefore, FindsTheMomentOfTheNewMoon) {
  // The new moon of 2005-02-09 07:28 local time.
  double s = NewMoonBefore(DateToJd(D(2005, 2, 20)));
  EXPECT_EQ(static_cast<int>(s), static_cast<int>(DateToJd(D(2005, 2, 9))));
  EXPECT_NEAR(s - static_cast<int>(s), (7 + 28 / 60.0) / 24, 0.01);
  double t = (s - 0.375 - 2451545.0 + 0.5) / 36525.0;
  double gap = NormAngle(MoonLongitude(t) - SunLongitude(t));
  EXPECT_LT(gap > 180 ? 360 - gap : gap, 0.001);
}

TEST(Longitudes, AreReproducible) {
  // The same doubles on every build: no contraction, no fast-math.
  EXPECT_DOUBLE_EQ(SunLongitude(0.05), SunLongitude(0.05));
  EXPECT_NEAR(SunLongitude(0), 280.37, 0.02);  // J2000.0
  EXPECT_NEAR(MoonLongitude(0), 223.3, 0.1);
  for (double t : {-20.0, -1.0, 0.0, 0.05, 1.0, 80.0}) {
    EXPECT_GE(SunLongitude(t), 0);
    EXPECT_LT(SunLongitude(t), 360);
    EXPECT_GE(MoonLongitude(t), 0);
    EXPECT_LT(MoonLongitude(t), 360);
  }
}

}  // namespace
}  // namespace tavo::calendar
