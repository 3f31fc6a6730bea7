/*
 * Converts a Julian day to a date of the old Japanese lunisolar calendar by following the
 * longitudes of sun and moon. Kyureki finds the quarter term before the day and three major terms
 * after that one, lays five new moons around them, and numbers the months between. PrevTerm and
 * NewMoonBefore share a method: turn the remaining angle into days, step back, and repeat until a
 * step is a second or less. Both split the time into whole day and fraction, and take off 0.375
 * day, the nine hours of Japan time, until the end.
 */
#include "calendar/kyureki.h"

#include <cmath>

#include "calendar/dates.h"
#include "script/args.h"

namespace tavo::calendar {

namespace {

constexpr double kDegToRad = 3.14159265358979323846 / 180.0;
constexpr double kOneSecond = 1.0 / 86400.0;

// Amp and Phase are in degrees, Rate in degrees per Julian century, matching the t that Centuries
// counts from Julian day 2451545.0.
struct Term {
  double Amp, Rate, Phase;
};

// Periodic terms of the sun, summed in this order; the last one, whose
// amplitude shrinks with t, is added by SunLongitude itself.
const Term kSunTerms[] = {
    {0.0004, 31557.0, 161.0}, {0.0004, 29930.0, 48.0},  {0.0005, 2281.0, 221.0},  {0.0005, 155.0, 118.0},
    {0.0006, 33718.0, 316.0}, {0.0007, 9038.0, 64.0},   {0.0007, 3035.0, 110.0},  {0.0007, 65929.0, 45.0},
    {0.0013, 22519.0, 352.0}, {0.0015, 45038.0, 254.0}, {0.0018, 445267.0, 208.0}, {0.0018, 19.0, 159.0},
    {0.0020, 32964.0, 158.0}, {0.0200, 71998.1, 265.1},
};

const Term kMoonTerms[] = {
    {6.2888, 477198.868, 44.963}, {1.274, 413335.35, 10.74}, {0.6583, 890534.22, 145.7},
    {0.2136, 954397.74, 179.93},  {0.1851, 35999.05, 87.53}, {0.1144, 966404, 276.5},
    {0.0588, 63863.5, 124.2},     {0.0571, 377336.3, 13.2},  {0.0533, 1367733.1, 280.7},
    {0.0458, 854535.2, 148.2},    {0.0409, 441199.8, 47.4},  {0.0347, 445267.1, 27.9},
    {0.0304, 513197.9, 222.5},    {0.0154, 75870, 41},       {0.0125, 1443603, 52},
    {0.011, 489205, 142},         {0.0107, 1303870, 246},    {0.01, 1431597, 315},
    {0.0085, 826671, 111},        {0.0079, 449334, 188},     {0.0068, 926533, 323},
    {0.0052, 31932, 107},         {0.005, 481266, 205},      {0.004, 133, 29},
    {0.004, 1844932, 56},         {0.004, 1331734, 283},     {0.0038, 1781068, 21},
    {0.0037, 541062, 259},        {0.0028, 1934, 145},       {0.0027, 918399, 182},
    {0.0026, 1379739, 17},        {0.0024, 99863, 122},      {0.0023, 922466, 163},
    {0.0022, 818536, 151},        {0.0021, 341337, 16},      {0.0021, 71998, 85},
    {0.0021, 990397, 357},        {0.0018, 401329, 274},     {0.0016, 1856938, 152},
    {0.0012, 1267871, 249},       {0.0011, 1920802, 186},    {0.0009, 858602, 129},
    {0.0008, 1403732, 98},        {0.0007, 27864, 127},      {0.0007, 485333, 186},
    {0.0007, 405201, 50},         {0.0007, 790672, 114},     {0.0006, 2258267, 156},
    {0.0006, 111869, 38},         {0.0005, 509131, 242},     {0.0005, 1745069, 24},
    {0.0005, 1908795, 90},        {0.0004, 12006, 187},      {0.0004, 39871, 223},
    {0.0003, 2322131, 191},       {0.0003, 4067, 70},        {0.0003, 549197, 220},
    {0.0003, 1808933, 58},        {0.0003, 349472, 337},     {0.0003, 381404, 354},
    {0.0003, 958465, 340},
};
static_assert(sizeof(kMoonTerms) / sizeof(kMoonTerms[0]) == 61);

// int(x) of the routines: truncation toward zero as the x86 converts.
double Int(double x) { return static_cast<double>(FloatToInt32(x)); }
int32_t IntI(double x) { return FloatToInt32(x); }

double TermValue(const Term& k, double t) { return k.Amp * std::cos(kDegToRad * NormAngle(k.Rate * t + k.Phase)); }

// The time argument of the series for a Julian day split into its day t1 and
// the rest t2 (already moved from local to dynamical time).
double Centuries(double t1, double t2) { return (t2 + 0.5) / 36525.0 + (t1 - 2451545.0) / 36525.0; }

// Steps (t1, t2) back by delta days, borrowing a day when t2 turns negative.
// Answers the step taken, d1 + d2.
double StepBack(double& t1, double& t2, double delta) {
  double d1 = Int(delta);
  double d2 = delta - d1;
  t1 -= d1;
  t2 -= d2;
  // From day 100 and 0.2, a step of 1.5 gives 99 and -0.3, then 98 and 0.7. A negative delta moves
  // forward, and t2 may then pass 1; the sum still holds.
  if (t2 < 0) {
    t2 += 1;
    t1 -= 1;
  }
  return d1 + d2;
}

SolarTerm PrevTerm(double jd, double step) {
  double t1 = Int(jd);
  double t2 = jd - t1 - 0.375;
  double lambda0 = step * Int(SunLongitude(Centuries(t1, t2)) / step);
  for (;;) {
    double dl = SunLongitude(Centuries(t1, t2)) - lambda0;
    // Keeps the correction on the short way round: at longitude 359.9 with target 0, the
    // difference becomes -0.1, a small step forward instead of almost a year back.
    if (dl > 180) {
      dl -= 360;
    } else if (dl <= -180) {
      dl += 360;
    }
    double moved = StepBack(t1, t2, dl * 365.2 / 360.0);
    if (std::fabs(moved) <= kOneSecond) break;
  }
  return {t2 + t1 + 0.375, lambda0};
}

}  // namespace

double NormAngle(double a) {
  if (a >= 0) return a - 360.0 * Int(a / 360.0);
  // Turns -30 into 330.
  return 360.0 - (-a - 360.0 * Int(-a / 360.0));
}

double SunLongitude(double t) {
  double th = 0;
  for (const Term& k : kSunTerms) th += TermValue(k, t);
  double ang = NormAngle(35999.05 * t + 267.52);
  th += (1.9147 - 0.0048 * t) * std::cos(kDegToRad * ang);
  ang = NormAngle(36000.7695 * t);
  ang = NormAngle(ang + 280.4659);
  return NormAngle(th + ang);
}

double MoonLongitude(double t) {
  double th = 0;
  for (const Term& k : kMoonTerms) th += TermValue(k, t);
  double ang = NormAngle(481267.8809 * t);
  ang = NormAngle(ang + 218.3162);
  return NormAngle(th + ang);
}

SolarTerm PrevQuarterTerm(double jd) { return PrevTerm(jd, 90.0); }
SolarTerm PrevMajorTerm(double jd) { return PrevTerm(jd, 30.0); }

double NewMoonBefore(double jd) {
  double t1 = Int(jd);
  double t2 = jd - t1 - 0.375;
  for (int pass = 1;; ++pass) {
    double t = Centuries(t1, t2);
    double sun = SunLongitude(t), moon = MoonLongitude(t);
    double dl = moon - sun;
    // The first step must go back to the previous new moon, so a moon 40 degrees behind the sun
    // counts as 320 ahead, about 26 days. Later passes may correct forward by small negative
    // angles.
    if (pass == 1 && dl < 0) {
      dl = NormAngle(dl);
    } else if (sun >= 0 && sun <= 20 && moon >= 300) {
      dl = 360 - NormAngle(dl);
    } else if (std::fabs(dl) > 40) {
      dl = NormAngle(dl);
    }
    double moved = StepBack(t1, t2, dl * 0.08202941388888889);
    if (std::fabs(moved) <= kOneSecond) break;
    // A search that has not settled restarts 26 days earlier, and pass 31 ends the loop for good.
    if (pass == 15) {
      t1 = Int(jd - 26);
      t2 = 0;
    } else if (pass > 30) {
      t1 = jd;
      t2 = 0;
      break;
    }
  }
  return t2 + t1 + 0.375;
}

int IsSekkiDay(double jd, double angle) {
  double day = Int(jd);
  double l1 = SunLongitude((day - 2451545.0) / 36525.0 + 0.125 / 36525.0);
  double l2 = SunLongitude((day + 1 - 2451545.0) / 36525.0 + 0.125 / 36525.0);
  double a = NormAngle(angle);
  // The longitude passes 360 within this day: from 359.5 to 0.5, angle 0 matches. Leaving out the
  // upper end keeps an angle from matching two days running.
  if (l1 > l2) return a >= l1 || a < l2 ? 1 : 0;
  return l1 <= a && a < l2 ? 1 : 0;
}

// Month 8, day 15 gives 21, remainder 3.
int32_t RokuyoIndex(int32_t month, int32_t day) {
  int32_t r = SafeMod(WrapSub(WrapAdd(month, day), 2), 6);
  return r < 0 ? r + 6 : r;
}

void Kyureki(double jd, KyurekiDate& out) {
  SolarTerm c[4];
  c[0] = PrevQuarterTerm(jd);
  // Major terms lie about 30 days apart, so looking back from 32 days later finds the next one.
  for (int i = 1; i < 4; ++i) c[i] = PrevMajorTerm(c[i - 1].Time + 32);

  double s[5];
  s[0] = NewMoonBefore(c[0].Time);
  for (int i = 1; i < 5; ++i) {
    s[i] = NewMoonBefore(s[i - 1] + 30);
    // A gap of 26 days or less means the same new moon was found again, so the search starts
    // further on.
    if (std::abs(IntI(s[i - 1]) - IntI(s[i])) <= 26) s[i] = NewMoonBefore(s[i - 1] + 35);
  }
  // The first new moon must be the last one on or before the quarter term.
  if (IntI(s[1]) <= IntI(c[0].Time)) {
    for (int i = 0; i < 4; ++i) s[i] = s[i + 1];
    s[4] = NewMoonBefore(s[3] + 35);
  } else if (IntI(s[0]) > IntI(c[0].Time)) {
    for (int i = 4; i > 0; --i) s[i] = s[i - 1];
    s[0] = NewMoonBefore(s[0] - 27);
  }
  // Five new moons within four solar-term months: one of them is a leap month.
  bool leap = IntI(s[4]) <= IntI(c[3].Time);

  struct Row {
    int32_t Month, Leap, First;
  } rows[5];
  // Longitude 270, the winter solstice, gives month 11, and 0, the spring equinox, gives month 2.
  rows[0].Month = IntI(c[0].Longitude / 30) + 2;
  if (rows[0].Month > 12) rows[0].Month -= 12;
  rows[0].Leap = 0;
  rows[0].First = IntI(s[0]);
  for (int i = 1; i < 5; ++i) {
    if (leap && i != 1) {
      int32_t ct = IntI(c[i - 1].Time);
      // Row i - 1 runs from s[i - 1] to s[i]. When its term falls outside, it repeats the number
      // of the month before as a leap month, and numbering goes on from there: 2, 3, leap 3, 4.
      // Clearing the flag allows one leap month at most.
      if (ct <= IntI(s[i - 1]) || ct >= IntI(s[i])) {
        rows[i - 1].Month = rows[i - 2].Month;
        rows[i - 1].Leap = 1;
        leap = false;
      }
    }
    rows[i].Month = rows[i - 1].Month + 1;
    if (rows[i].Month > 12) rows[i].Month -= 12;
    rows[i].Leap = 0;
    rows[i].First = IntI(s[i]);
  }

  int32_t day = IntI(jd);
  int r = 0;
  for (int i = 0; i < 5; ++i)
    if (rows[i].First <= day) r = i;
  out.Day = WrapAdd(WrapSub(day, rows[r].First), 1);
  out.Leap = rows[r].Leap;
  out.Month = rows[r].Month;
  // The last row has no following new moon to measure against, so its length is given as 0.
  out.MonthDays = r < 4 ? WrapSub(rows[r + 1].First, rows[r].First) : 0;
  SystemTime g = JdToDate(jd);
  out.Year = static_cast<int16_t>(g.Year);
  // A late month seen early in the Gregorian year still belongs to the year before: month 12 in
  // January 2005 is dated 2004.
  if (out.Month > 9 && out.Month > static_cast<int16_t>(g.Month)) out.Year -= 1;
  out.Rokuyo = RokuyoIndex(out.Month, out.Day);
}

}  // namespace tavo::calendar
