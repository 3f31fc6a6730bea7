/*
 * Works out which plan records fall on which day. PlanInit loads the plan files, sets today and
 * the start of the view and calls PlanBuild, which can be called again with a shift in days to
 * move the view. PlanBuild runs PlanMatchDay on the view days and on today, giving each the
 * indices of its records, their combined category bits and a mark. Holiday rules look at the
 * neighbouring days' categories and at the bits from earlier records, so the order of the records
 * and the order in which days are matched both affect the result.
 */
#include "calendar/plan.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "calendar/cpd.h"
#include "calendar/dates.h"
#include "calendar/kyureki.h"
#include "engine.h"
#include "files/file_access.h"

namespace tavo::calendar {

// PlanInit loads these from top to bottom and passes each flag on to the parser.
const PlanFile PlanFiles[4] = {
    {"ZQ_PlanS.CPD", PlanFromS},
    {"ZQ_PlanE.CPD", PlanFromE},
    {"ZQ_PlanA.CPD", PlanFromA},
    {"ZQ_Plan.CPD", PlanFromMain},
};

namespace {

constexpr uint32_t kBit21 = 0x200000, kBit22 = 0x400000, kBit23 = 0x800000;
constexpr uint32_t kHolidayBits = kBit21 | kBit22 | kBit23;

// Counts in blocks of seven from the 1st, not in calendar weeks: days 1 to 7 give 0, day 8 gives 1
// and days 29 to 31 give 4.
int32_t Week(const SystemTime& d) { return (static_cast<int16_t>(d.Day) - 1) / 7; }

// The distance has no sign, so a repeating record also falls on days before its own date. period
// must not be 0.
bool DistanceIsMultiple(const SystemTime& a, const SystemTime& b, int32_t period) {
  int64_t dist = static_cast<int64_t>(DateDayNumber(a)) - DateDayNumber(b);
  if (dist < 0) dist = -dist;
  return dist % period == 0;
}

// Whether record r falls on day d; `sofar` are the category bits that the
// records before r have given d.
bool Matches(const PlanRec& r, const PlanDay& d, uint32_t sofar, const PlanDay* prev, const PlanDay* next) {
  const SystemTime& rd = r.Date;
  const SystemTime& dd = d.Date;
  uint32_t kind = r.Kind & PlanKindMask;
  // The period is part of the kind: 0x3F means every 0x3F - 0x2F = 16 weeks, and in the next range
  // 0x4F means every 16 days.
  if (kind >= PlanEveryNWeeks && kind <= 0x3F)
    return rd.DayOfWeek == dd.DayOfWeek && DistanceIsMultiple(rd, dd, 7 * static_cast<int32_t>(kind - 0x2F));
  if (kind >= PlanEveryNDays && kind <= 0x4F) return DistanceIsMultiple(rd, dd, static_cast<int32_t>(kind - 0x3F));
  switch (kind) {
    case PlanOnDate: return rd.Year == dd.Year && rd.Month == dd.Month && rd.Day == dd.Day;
    case PlanYearly: return rd.Month == dd.Month && rd.Day == dd.Day;
    case PlanYearlyNthWeekday:
      return rd.Month == dd.Month && Week(rd) == Week(dd) && rd.DayOfWeek == dd.DayOfWeek;
    case PlanMonthly: return rd.Day == dd.Day;
    case PlanMonthlyFromEnd:
      // Compares the days left in the month: 30 January has one left, so it matches 27 February in
      // a year without a leap day.
      return DateDaysInMonth(rd) - static_cast<int16_t>(rd.Day) == DateDaysInMonth(dd) - static_cast<int16_t>(dd.Day);
    case PlanMonthlyNthWeekday: return Week(rd) == Week(dd) && rd.DayOfWeek == dd.DayOfWeek;
    case PlanWeekly: return rd.DayOfWeek == dd.DayOfWeek;
    case PlanDaily: return true;
    case PlanSubstituteHoliday:
      // Needs both bits on the day before and no holiday on this day so far, so records that give
      // holiday bits have to come before this one.
      return prev && (prev->Category & (kBit23 | kBit22)) == (kBit23 | kBit22) && !(sofar & kHolidayBits);
    case PlanVernalEquinox:
      // The date window is tested first, so the sun's position is computed only for a few days a
      // year.
      return dd.Month == 3 && dd.Day >= 18 && dd.Day <= 24 && IsSekkiDay(DateToJd(dd), 0);
    case PlanAutumnalEquinox:
      return dd.Month == 9 && dd.Day >= 20 && dd.Day <= 26 && IsSekkiDay(DateToJd(dd), 180);
    case PlanBridgeHoliday: {
      // Both neighbours must have bit 23 without the other two; a missing neighbour fails.
      auto bridgeSide = [](const PlanDay* n) { return n && (n->Category & kHolidayBits) == kBit23; };
      return bridgeSide(prev) && bridgeSide(next) && !(sofar & kHolidayBits);
    }
    default: return false;
  }
}

// Time of day as the list sorts it, in the 32-bit arithmetic of the fields.
int32_t TimeKey(const PlanRec& r) {
  const SystemTime& t = r.Date;
  uint32_t k = ((uint32_t(t.Hour) * 60u + t.Minute) * 60u + t.Second) * 1000u + t.Milliseconds;
  // A time on the previous day becomes negative once signed, so 23:00 gives -3600000 and sorts
  // before midnight.
  if (r.Kind & PlanPrevDayTime) k -= 86400000u;
  return static_cast<int32_t>(k);
}

std::string PlanPath(const char* subDir, const char* name) {
  std::string path = subDir;
  if (!path.empty()) path += '\\';
  path += name;
  return path;
}

}  // namespace

// Date and Rokuyo are kept on purpose: PlanBuild still reads the dates of the view and of today
// after this.
void PlanDayFree(PlanDay& day) {
  day.List.clear();
  day.List.shrink_to_fit();
  day.Count = 0;
  day.Category = 0;
  day.Marked = 0;
  day.Reserved = 0;
}

// Rebuilds the day from its Date alone. The list holds indices into cal.Recs, so it is out of date
// once the records change.
int PlanMatchDay(PlanDay& day, const PlanCal& cal, const PlanDay* prev, const PlanDay* next) {
  day.List.clear();
  day.Count = 0;
  day.Category = 0;
  day.Marked = 0;
  // Each rule sees the category bits that the records before it gave the day.
  for (size_t i = 0; i < cal.Recs.size(); ++i) {
    const PlanRec& r = cal.Recs[i];
    if (!Matches(r, day, day.Category, prev, next)) continue;
    day.List.push_back(static_cast<int32_t>(i));
    day.Category |= r.Kind & PlanCategory;
  }
  day.Count = static_cast<int32_t>(day.List.size());
  if (day.Count == 0) return 1;
  // Equal times keep the record order.
  std::stable_sort(day.List.begin(), day.List.end(),
                   [&](int32_t a, int32_t b) { return TimeKey(cal.Recs[a]) < TimeKey(cal.Recs[b]); });
  for (int32_t i : day.List) {
    // One record with the mark and without the veto is enough to mark the day.
    uint32_t k = cal.Recs[i].Kind;
    if ((k & PlanMark) && !(k & PlanNoMark)) day.Marked = 1;
  }
  return 1;
}

void PlanAddRec(int32_t* outIndex, PlanCal& cal, PlanRec rec) {
  // A record without a text of its own takes its name as text.
  if (!rec.HasText && rec.Name[0]) {
    rec.Text = rec.Name;
    rec.HasText = true;
  }
  cal.Recs.push_back(std::move(rec));
  if (outIndex) *outIndex = static_cast<int32_t>(cal.Recs.size() - 1);
}

int PlanLoadCpd(Engine& e, const char* name, uint32_t flags) {
  if (!name) return 0;
  std::string path = PlanPath(e.calendar.PlanSubDir, name);
  // The engine's path buffers hold 259 bytes and an extension change.
  if (path.size() + 4 >= kPlanSubDirSize) return 0;
  size_t stem = static_cast<size_t>(files::GetExtPtr(path.c_str()) - path.c_str());
  // The stem ends in the dot: "ZQ_Plan.CPD" is tried as it stands, then as "ZQ_Plan.FBX" and
  // "ZQ_Plan.CPD".
  std::string base = stem < path.size() ? path.substr(0, stem) : path + ".";
  const std::string candidates[3] = {path, base + "FBX", base + "CPD"};
  for (const std::string& c : candidates) {
    if (!files::FileExist(e, c.c_str())) continue;
    uint32_t size = 0;
    uint8_t* data = files::FileLoad(e, c.c_str(), &size, 0, 0);
    // The first file that exists decides; if it cannot be read, the other names are not tried.
    if (!data) return 0;
    CpdParse(e.calendar.Cal, data, size, flags);
    files::FileFree(data);
    return 1;
  }
  return 0;
}

int PlanBuild(Engine& e, int32_t shift) {
  PlanCal& cal = e.calendar.Cal;
  const int32_t n = cal.ViewDays;
  if (n < 1 || cal.View.size() < static_cast<size_t>(n)) return 0;
  // One extra day on each side: view day i is work[i + 1], with its neighbours at work[i] and
  // work[i + 2]. It also guarantees the three entries that today needs below.
  std::vector<PlanDay> work(static_cast<size_t>(n) + 2);
  for (PlanDay& v : cal.View) PlanDayFree(v);
  DateAddDays(cal.View[0].Date, shift);
  const SystemTime start = cal.View[0].Date;

  // The days around the view first, so that the view days see their
  // neighbours' holidays (a work day's own next day is still empty).
  const int32_t last = n + 1;
  for (int32_t i = 0; i <= last; ++i) {
    work[i].Date = start;
    DateAddDays(work[i].Date, i - 1);
    PlanMatchDay(work[i], cal, i > 0 ? &work[i - 1] : nullptr, i < last ? &work[i + 1] : nullptr);
  }
  KyurekiDate& lunar = e.calendar.PlanLunar;
  lunar.Day = 0;
  // Day 0 is above -1, which forces a computation for the first view day.
  lunar.MonthDays = -1;
  for (int32_t i = 0; i < n; ++i) {
    PlanDay& v = cal.View[i];
    v.Date = start;
    DateAddDays(v.Date, i);
    PlanMatchDay(v, cal, &work[i], &work[i + 2]);
    // One old-calendar computation per lunar month; the days after it count on.
    if (lunar.Day > lunar.MonthDays) Kyureki(DateToJd(v.Date), lunar);
    v.Rokuyo = lunar.Rokuyo;
    lunar.Day += 1;
    lunar.Rokuyo = (lunar.Rokuyo + 1) % 6;
  }

  // Clears the old categories, since the same entries now serve as the days around today.
  for (PlanDay& w : work) PlanDayFree(w);
  PlanDayFree(cal.Today);
  for (int32_t i = 0; i < 3; ++i) {
    work[i].Date = cal.Today.Date;
    DateAddDays(work[i].Date, i - 1);
    PlanMatchDay(work[i], cal, i > 0 ? &work[i - 1] : nullptr, i < last ? &work[i + 1] : nullptr);
  }
  PlanMatchDay(cal.Today, cal, &work[0], &work[2]);
  // Also leaves PlanLunar holding today's old date, not that of the last view day.
  Kyureki(DateToJd(cal.Today.Date), lunar);
  cal.Today.Rokuyo = lunar.Rokuyo;
  return 1;
}

int PlanInit(Engine& e, const SystemTime* viewStart, const SystemTime* today) {
  PlanCal& cal = e.calendar.Cal;
  cal.ViewDays = 1;
  cal.View.assign(1, PlanDay());
  cal.Recs.clear();
  for (const PlanFile& f : PlanFiles) PlanLoadCpd(e, f.Name, f.Flag);

  PlanDayFree(cal.Today);
  if (today) {
    cal.Today.Date = *today;
    DateNormalize(cal.Today.Date);
  } else {
    cal.Today.Date = e.sys.LocalTime();
  }
  Kyureki(DateToJd(cal.Today.Date), e.calendar.PlanLunar);
  cal.Today.Rokuyo = e.calendar.PlanLunar.Rokuyo;

  SystemTime& start = cal.View[0].Date;
  if (viewStart) {
    start = *viewStart;
    DateNormalize(start);
  } else {
    start = cal.Today.Date;
    // Back to the day with DayOfWeek 0, then 15 days more: a today with DayOfWeek 3 starts the
    // view 18 days earlier.
    DateAddDays(start, -static_cast<int32_t>(start.DayOfWeek % 7));
    DateAddDays(start, -15);
  }
  PlanBuild(e, 0);
  cal.Loaded = 1;
  return 1;
}

int PlanFree(Engine& e) {
  PlanCal& cal = e.calendar.Cal;
  cal.View.clear();
  cal.View.shrink_to_fit();
  // With no view days, PlanBuild returns 0 until PlanInit has run again.
  cal.ViewDays = 0;
  PlanDayFree(cal.Today);
  cal.Recs.clear();
  cal.Recs.shrink_to_fit();
  cal.Loaded = 0;
  return 1;
}

}  // namespace tavo::calendar
