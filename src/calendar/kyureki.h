// The old (lunisolar) calendar of a day, computed from the sun's and the
// moon's apparent ecliptic longitudes, and the rokuyo cycle that follows it.
// All of it is double-precision arithmetic without contraction, so every
// build gives the same days.
#pragma once

#include <cstdint>

#include "calendar/state.h"

namespace tavo::calendar {

// A moment of a solar term: its Julian day and the sun's longitude there.
struct SolarTerm {
  double Time;
  double Longitude;
};

// a reduced to [0, 360) (a negative multiple of 360 gives 360).
double NormAngle(double a);
// Apparent longitudes in degrees [0, 360) for t Julian centuries of
// dynamical time from J2000.0.
double SunLongitude(double t);
double MoonLongitude(double t);
// The latest moment at or before jd at which the sun's longitude is a
// multiple of 90 (equinox or solstice) or of 30 degrees (major term).
SolarTerm PrevQuarterTerm(double jd);
SolarTerm PrevMajorTerm(double jd);
// The new moon found by iteration from jd.
double NewMoonBefore(double jd);
// 1 when the sun's longitude passes `angle` during the local day of jd.
int IsSekkiDay(double jd, double angle);
// The old-calendar date of the day of jd.
void Kyureki(double jd, KyurekiDate& out);
// (month + day - 2) mod 6, never negative.
int32_t RokuyoIndex(int32_t month, int32_t day);

}  // namespace tavo::calendar
