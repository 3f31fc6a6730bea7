/*
 * Checks the schedule calendar in two ways: records built in memory and matched against single
 * days, and an engine that reads schedule files from a temporary folder. The in-memory tests fill
 * a PlanCal through PlanAddRec and pass a PlanDay to PlanMatchDay, which leaves the record
 * indices, count and category bits in that day. Substitute and bridge holidays depend on the
 * Category of the days around them, so a neighbour has to be matched or filled in before the day
 * under test. The engine tests write their files first, then call PlanInit, which loads the
 * records and builds both the view and today; PlanBuild then moves the view.
 */
#include "calendar/plan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "calendar/dates.h"
#include "calendar/kyureki.h"
#include "engine.h"
#include "support/fbx_writer.h"
#include "support/run_engine.h"

namespace tavo::calendar {
namespace {

// The weekday is passed as 0 and worked out by DateNormalize, which also carries days past the end
// of a month. The table below relies on this: D(2005, 3, 16 + 7 * 16) is day 128 of March and
// becomes 6 July.
SystemTime D(int y, int m, int d, int h = 0, int mi = 0) {
  SystemTime t{static_cast<uint16_t>(y), static_cast<uint16_t>(m), 0, static_cast<uint16_t>(d),
               static_cast<uint16_t>(h), static_cast<uint16_t>(mi), 0, 0};
  DateNormalize(t);
  return t;
}

PlanRec Rec(uint32_t kind, SystemTime date, const char* name = "") {
  PlanRec r;
  r.Kind = kind;
  r.Date = date;
  // At most kPlanNameSize - 1 bytes are copied and a longer name gets no terminator from strncpy,
  // so the last byte has to be zero beforehand.
  std::strncpy(r.Name, name, kPlanNameSize - 1);
  return r;
}

// A record whose weekday field is given as written in a file.
PlanRec RecDow(uint32_t kind, int y, int m, int d, int dow) {
  // Rec normalises the date and so computes the true weekday; the field must be overwritten
  // afterwards or the given value would be lost. 15 July 2005 is a Friday, yet a record can pair
  // day 15 with weekday 1.
  PlanRec r = Rec(kind, D(y, m, d));
  r.Date.DayOfWeek = static_cast<uint16_t>(dow);
  return r;
}

// The calendar holds this one record, so a count of 1 means it matched. Both neighbours are null,
// which rules out testing substitute and bridge holidays through this helper.
bool MatchesOn(const PlanRec& r, const SystemTime& date) {
  PlanCal cal;
  PlanAddRec(nullptr, cal, r);
  PlanDay day;
  day.Date = date;
  PlanMatchDay(day, cal, nullptr, nullptr);
  return day.Count == 1;
}

// Counting from the end, 30 January is one day before the last, so it matches 27 February and 29
// April. For the nth-weekday rules the day number selects the week: 15 lies in days 15 to 21, so
// with weekday 1 it gives 18 July 2005 and 17 July 2006.
TEST(PlanMatchDay, RepeatRules) {
  struct Case {
    // For weekly and daily kinds the low four bits add to the interval: 0x31 repeats every 2
    // weeks, 0x3F every 16 weeks, 0x41 every 2 days and 0x4F every 16 days, which takes 16 March
    // to 1 April.
    PlanRec rec;
    SystemTime day;
    bool match;
  } cases[] = {
      {Rec(PlanOnDate, D(2005, 3, 15)), D(2005, 3, 15), true},
      {Rec(PlanOnDate, D(2005, 3, 15)), D(2006, 3, 15), false},
      {Rec(PlanYearly, D(2005, 3, 15)), D(2010, 3, 15), true},
      {Rec(PlanYearly, D(2005, 3, 15)), D(2010, 4, 15), false},
      // The last day of every month, and the day before it.
      {Rec(PlanMonthlyFromEnd, D(2005, 1, 31)), D(2005, 2, 28), true},
      {Rec(PlanMonthlyFromEnd, D(2005, 1, 31)), D(2004, 2, 29), true},
      {Rec(PlanMonthlyFromEnd, D(2005, 1, 31)), D(2005, 4, 30), true},
      {Rec(PlanMonthlyFromEnd, D(2005, 1, 31)), D(2005, 4, 29), false},
      {Rec(PlanMonthlyFromEnd, D(2005, 1, 30)), D(2005, 2, 27), true},
      {Rec(PlanMonthlyFromEnd, D(2005, 1, 30)), D(2005, 4, 29), true},
      {Rec(PlanMonthlyFromEnd, D(2005, 1, 30)), D(2005, 4, 30), false},
      // The third Monday of July.
      {RecDow(PlanYearlyNthWeekday, 2005, 7, 15, 1), D(2005, 7, 18), true},
      {RecDow(PlanYearlyNthWeekday, 2005, 7, 15, 1), D(2006, 7, 17), true},
      {RecDow(PlanYearlyNthWeekday, 2005, 7, 15, 1), D(2005, 7, 11), false},
      {RecDow(PlanYearlyNthWeekday, 2005, 7, 15, 1), D(2005, 7, 25), false},
      {RecDow(PlanYearlyNthWeekday, 2005, 7, 15, 1), D(2005, 8, 15), false},
      {Rec(PlanMonthly, D(2005, 1, 31)), D(2005, 3, 31), true},
      {Rec(PlanMonthly, D(2005, 1, 31)), D(2005, 2, 28), false},
      {RecDow(PlanMonthlyNthWeekday, 2005, 1, 1, 5), D(2005, 4, 1), true},   // first Friday
      {RecDow(PlanMonthlyNthWeekday, 2005, 1, 1, 5), D(2005, 4, 8), false},
      {Rec(PlanWeekly, D(2005, 3, 16)), D(1999, 12, 29), true},  // Wednesdays
      {Rec(PlanWeekly, D(2005, 3, 16)), D(2005, 3, 17), false},
      {RecDow(PlanWeekly, 2005, 3, 16, 7), D(2005, 3, 16), false},  // weekday 7 is no day
      // Every second week, before and after its own date.
      {Rec(0x31, D(2005, 3, 16)), D(2005, 3, 30), true},
      {Rec(0x31, D(2005, 3, 16)), D(2005, 3, 2), true},
      {Rec(0x31, D(2005, 3, 16)), D(2005, 3, 23), false},
      {Rec(0x3F, D(2005, 3, 16)), D(2005, 3, 16 + 7 * 16), true},
      {Rec(0x3F, D(2005, 3, 16)), D(2005, 3, 16 + 7 * 8), false},
      {Rec(PlanDaily, D(2005, 3, 16)), D(1, 1, 1), true},
      {Rec(0x41, D(2005, 3, 16)), D(2005, 3, 14), true},
      {Rec(0x41, D(2005, 3, 16)), D(2005, 3, 15), false},
      {Rec(0x4F, D(2005, 3, 16)), D(2005, 4, 1), true},
      {Rec(PlanVernalEquinox, D(2005, 1, 1)), D(2005, 3, 20), true},
      {Rec(PlanVernalEquinox, D(2005, 1, 1)), D(2006, 3, 21), true},
      {Rec(PlanVernalEquinox, D(2005, 1, 1)), D(2006, 3, 20), false},
      {Rec(PlanAutumnalEquinox, D(2005, 1, 1)), D(2012, 9, 22), true},
      {Rec(PlanAutumnalEquinox, D(2005, 1, 1)), D(2012, 9, 23), false},
      {Rec(0x11, D(2005, 3, 16)), D(2005, 3, 16), false},  // no such rule
      {Rec(0x60, D(2005, 3, 16)), D(2005, 3, 16), false},
      {Rec(0xFF, D(2005, 3, 16)), D(2005, 3, 16), false},
  };
  // std::hex stays in force on the stream, so the message returns to std::dec before it prints the
  // date.
  for (const Case& c : cases)
    EXPECT_EQ(MatchesOn(c.rec, c.day), c.match)
        << "kind 0x" << std::hex << c.rec.Kind << std::dec << " on " << c.day.Year << "-" << c.day.Month << "-"
        << c.day.Day;
}

TEST(PlanMatchDay, SubstituteHolidayFollowsAHolidayOnASunday) {
  PlanCal cal;
  // The records get indices 0, 1 and 2. On 20 March 2005 the first two both match, and their bits
  // 0x800000 and 0x400000 combine to the 0xC00000 expected below.
  PlanAddRec(nullptr, cal, Rec(PlanVernalEquinox | 0x800000, D(2005, 1, 1), "equinox"));
  PlanAddRec(nullptr, cal, RecDow(PlanWeekly | 0x400000, 2005, 1, 2, 0));
  PlanAddRec(nullptr, cal, Rec(PlanSubstituteHoliday | 0x800000, D(2005, 1, 1), "substitute"));
  PlanDay sunday, monday, after;
  sunday.Date = D(2005, 3, 20);
  monday.Date = D(2005, 3, 21);
  after.Date = D(2005, 3, 22);
  // Sunday is matched first because the substitute rule reads its Category when Monday is matched.
  // Monday is passed here as the following day although it has not been matched yet.
  PlanMatchDay(sunday, cal, nullptr, &monday);
  EXPECT_EQ(sunday.Category, 0xC00000u);
  PlanMatchDay(monday, cal, &sunday, &after);
  ASSERT_EQ(monday.Count, 1);
  // List holds indices into Recs, so 2 is the substitute record.
  EXPECT_EQ(monday.List[0], 2);
  EXPECT_EQ(monday.Category, 0x800000u);
  // Without the day before it there is nothing to substitute.
  PlanMatchDay(monday, cal, nullptr, &after);
  // monday still held one match from the earlier call, so the zero also shows that PlanMatchDay
  // starts each day afresh.
  EXPECT_EQ(monday.Count, 0);
  // A day that already has a holiday bit from an earlier record is no substitute.
  PlanCal busy = cal;
  // Inserting at position 2 puts the new record ahead of the substitute, which moves to index 3.
  // Records are tried in index order, so 0x200000 is already in Monday's category when the
  // substitute's turn comes.
  busy.Recs.insert(busy.Recs.begin() + 2, Rec(PlanOnDate | 0x200000, D(2005, 3, 21)));
  PlanMatchDay(sunday, busy, nullptr, nullptr);
  PlanMatchDay(monday, busy, &sunday, nullptr);
  ASSERT_EQ(monday.Count, 1);
  EXPECT_EQ(monday.Category, 0x200000u);
  // ... but a later record's bits do not count yet.
  PlanCal late = cal;
  // At the end of the list the same record comes after the substitute, which then sees no holiday
  // bit yet, and both match. The order of records in a calendar therefore changes the result.
  late.Recs.push_back(Rec(PlanOnDate | 0x200000, D(2005, 3, 21)));
  PlanMatchDay(sunday, late, nullptr, nullptr);
  PlanMatchDay(monday, late, &sunday, nullptr);
  EXPECT_EQ(monday.Count, 2);
}

TEST(PlanMatchDay, BridgeHolidayNeedsHolidaysOnBothSides) {
  PlanCal cal;
  PlanAddRec(nullptr, cal, Rec(PlanBridgeHoliday | 0x800000, D(2005, 1, 1)));
  PlanDay prev, day, next;
  day.Date = D(2009, 9, 22);
  // The neighbours are never matched here; setting Category by hand is enough, because the bridge
  // rule is decided from those bits.
  prev.Category = 0x800000;
  next.Category = 0x800000;
  PlanMatchDay(day, cal, &prev, &next);
  EXPECT_EQ(day.Count, 1);
  next.Category = 0xC00000;  // a Sunday is not a bridge side
  PlanMatchDay(day, cal, &prev, &next);
  EXPECT_EQ(day.Count, 0);
  // The valid value is put back so that the null neighbour below is the only reason left for the
  // missing match.
  next.Category = 0x800000;
  PlanMatchDay(day, cal, &prev, nullptr);
  EXPECT_EQ(day.Count, 0);
}

TEST(PlanMatchDay, SortsByTimeOfDayWithThePreviousDayFirst) {
  PlanCal cal;
  SystemTime day = D(2005, 3, 16);
  // The records repeat daily, so their date of 1 January does not matter and only the time and
  // flags differ. The number beside each call is the index the record receives.
  auto at = [&](int h, int mi, uint32_t flags) {
    PlanRec r = Rec(PlanDaily | flags, D(2005, 1, 1, h, mi));
    PlanAddRec(nullptr, cal, r);
  };
  at(10, 0, 0);                 // 0
  at(9, 0, 0);                  // 1
  at(23, 0, PlanPrevDayTime);   // 2
  at(22, 0, PlanPrevDayTime);   // 3
  at(9, 0, PlanMark);           // 4: same time as 1, after it
  at(0, 0, 0);                  // 5
  at(9, 0, 0);                  // 6
  PlanDay d;
  d.Date = day;
  PlanMatchDay(d, cal, nullptr, nullptr);
  // Times flagged as the previous day's come before midnight, in their own order: 22:00, then
  // 23:00. Then follow 0:00, the three records at 9:00 in index order 1, 4, 6, and 10:00 last.
  EXPECT_EQ(d.List, (std::vector<int32_t>{3, 2, 5, 1, 4, 6, 0}));
  EXPECT_EQ(d.Count, 7);
  EXPECT_EQ(d.Marked, 1);
  // Record 4 is the one carrying PlanMark. That bit stays set, so the drop to 0 shows that
  // PlanNoMark overrides it within the same record.
  cal.Recs[4].Kind |= PlanNoMark;
  PlanMatchDay(d, cal, nullptr, nullptr);
  EXPECT_EQ(d.Marked, 0);
}

TEST(PlanMatchDay, CategoryBitsAreTheOrOfTheMatches) {
  PlanCal cal;
  PlanAddRec(nullptr, cal, Rec(PlanDaily | 0x100000, D(2005, 1, 1)));
  PlanAddRec(nullptr, cal, Rec(PlanOnDate | 0x200000, D(2005, 3, 16)));
  // This record is dated one day later and does not match, so 0x400000 must stay out of the
  // result: 0x100000 and 0x200000 give 0x300000.
  PlanAddRec(nullptr, cal, Rec(PlanOnDate | 0x400000, D(2005, 3, 17)));
  PlanDay d;
  d.Date = D(2005, 3, 16);
  PlanMatchDay(d, cal, nullptr, nullptr);
  EXPECT_EQ(d.Category, 0x300000u);
  PlanDayFree(d);
  EXPECT_EQ(d.Count, 0);
  EXPECT_TRUE(d.List.empty());
  EXPECT_EQ(d.Category, 0u);
}

// The index pointer is optional and receives the new record's position. A nonempty name is copied
// to Text and sets HasText, an empty name leaves HasText false, and a record that brings its own
// text keeps it.
TEST(PlanAddRec, ARecordWithoutTextTakesItsName) {
  PlanCal cal;
  int32_t index = -1;
  PlanAddRec(&index, cal, Rec(0, D(2005, 1, 1), "name"));
  EXPECT_EQ(index, 0);
  PlanAddRec(&index, cal, Rec(0, D(2005, 1, 1)));
  EXPECT_EQ(index, 1);
  PlanRec withText = Rec(0, D(2005, 1, 1), "n");
  withText.HasText = true;
  withText.Text = "text";
  PlanAddRec(nullptr, cal, withText);
  EXPECT_EQ(cal.Recs[0].Text, "name");
  EXPECT_TRUE(cal.Recs[0].HasText);
  EXPECT_FALSE(cal.Recs[1].HasText);
  EXPECT_EQ(cal.Recs[2].Text, "text");
}

// An engine on a fixed local date whose program folder holds the schedule files.
class PlanTest : public ::testing::Test {
 protected:
  PlanTest() {
    platform::HeadlessOptions o;
    // A fixed date keeps the results independent of the clock of the machine running the tests.
    o.fixedDate = true;
    o.date = D(2005, 3, 16, 9, 30);  // a Wednesday
    std::string error;
    sys_ = platform::CreateHeadlessSystem(o, error);
    engine_ = MakeEngine(*sys_);
    e().files.ExeDir = game_.path();
    // This must agree with the folder prefix in WriteCpd, or PlanInit would not find the files.
    std::strcpy(e().calendar.PlanSubDir, "Dat");
  }
  Engine& e() { return *engine_; }
  PlanCal& cal() { return e().calendar.Cal; }
  void WriteCpd(const std::string& name, const std::string& text) { game_.write("Dat/" + name, text); }

  // Members are destroyed in reverse order, so the engine goes before the system it was given by
  // reference.
  std::unique_ptr<platform::System> sys_;
  std::unique_ptr<Engine> engine_;
  test::TempDir game_;
};

TEST_F(PlanTest, InitLoadsTheFourFilesInOrderWithTheirFlags) {
  // The main file is written first but its record is expected last: the load order is fixed by
  // PlanInit, not by the files. Each line has kind 0, so the loaded Kind shows just the flag of
  // the source file.
  WriteCpd("ZQ_Plan.CPD", "0 2005 1 1 0 0 0 0 0 0 0 0 main t\r\n");
  WriteCpd("ZQ_PlanS.CPD", "0 2005 1 1 0 0 0 0 0 0 0 0 s t\r\n");
  WriteCpd("ZQ_PlanA.CPD", "0 2005 1 1 0 0 0 0 0 0 0 0 a1 t\r\n0 2005 1 1 0 0 0 0 0 0 0 0 a2 t\r\n");
  // "ZQ_PlanE.CPD" is missing: skipped.
  EXPECT_EQ(PlanInit(e(), nullptr, nullptr), 1);
  EXPECT_EQ(cal().Loaded, 1);
  ASSERT_EQ(cal().Recs.size(), 4u);
  const char* names[] = {"s", "a1", "a2", "main"};
  uint32_t flags[] = {PlanFromS, PlanFromA, PlanFromA, PlanFromMain};
  for (int i = 0; i < 4; ++i) {
    EXPECT_STREQ(cal().Recs[i].Name, names[i]);
    EXPECT_EQ(cal().Recs[i].Kind, flags[i]);
  }
  // A second start reads the files again instead of adding to them.
  PlanInit(e(), nullptr, nullptr);
  EXPECT_EQ(cal().Recs.size(), 4u);
}

TEST_F(PlanTest, InitWithoutDatesTakesTheLocalTimeAndAViewFifteenDaysBeforeSunday) {
  PlanInit(e(), nullptr, nullptr);
  const SystemTime& today = cal().Today.Date;
  EXPECT_EQ(today.Year, 2005);
  EXPECT_EQ(today.Month, 3);
  EXPECT_EQ(today.Day, 16);
  EXPECT_EQ(today.Hour, 9);
  ASSERT_EQ(cal().ViewDays, 1);
  ASSERT_EQ(cal().View.size(), 1u);
  // Wednesday 16 March belongs to the week starting on Sunday 13 March; fifteen days earlier is
  // Saturday 26 February.
  const SystemTime& view = cal().View[0].Date;
  EXPECT_EQ(view.Year, 2005);
  EXPECT_EQ(view.Month, 2);
  EXPECT_EQ(view.Day, 26);
  EXPECT_EQ(view.DayOfWeek, 6);
}

TEST_F(PlanTest, InitNormalisesTheGivenDates) {
  SystemTime today = D(2005, 3, 15);
  // Built without D so that it reaches PlanInit unnormalised: 32 March has to become Friday 1
  // April.
  SystemTime view{2005, 3, 0, 32, 0, 0, 0, 0};
  PlanInit(e(), &view, &today);
  EXPECT_EQ(cal().View[0].Date.Month, 4);
  EXPECT_EQ(cal().View[0].Date.Day, 1);
  EXPECT_EQ(cal().View[0].Date.DayOfWeek, 5);
  EXPECT_EQ(cal().Today.Date.Day, 15);
  EXPECT_EQ(cal().Today.Date.DayOfWeek, 2);
}

TEST_F(PlanTest, BuildMatchesTheViewAndTodayWithTheirRokuyo) {
  WriteCpd("ZQ_Plan.CPD",
           "// national holidays\r\n"
           "0x800051 2005 1 1 0 0 0 0 0 0 0 0 equinox \"\"\r\n"
           "0x800052 2005 1 1 0 0 0 0 0 0 0 0 autumn \"\"\r\n"
           "0x800012 2005 9 15 1 0 0 0 0 0 0 0 aged \"\"\r\n"
           "0x400030 2005 1 2 0 0 0 0 0 0 0 0 sunday \"\"\r\n"
           "0x800050 2005 1 1 0 0 0 0 0 0 0 0 substitute \"\"\r\n"
           "0x800053 2005 1 1 0 0 0 0 0 0 0 0 bridge \"\"\r\n"
           "0x100 2005 3 21 1 12 0 0 0 0 0 0 marked \"\"\r\n");
  SystemTime today = D(2009, 9, 22);
  SystemTime view = D(2005, 3, 21);
  PlanInit(e(), &view, &today);
  // 2005-03-20 is a Sunday and the equinox: its Monday substitutes.
  const PlanDay& v = cal().View[0];
  // The file holds no 21 March holiday of its own, so the substitute appears only if the build has
  // matched 20 March as well.
  ASSERT_EQ(v.Count, 2);
  EXPECT_STREQ(cal().Recs[v.List[0]].Name, "substitute");
  EXPECT_STREQ(cal().Recs[v.List[1]].Name, "marked");
  EXPECT_EQ(v.Category, 0x800000u);
  EXPECT_EQ(v.Marked, 1);
  KyurekiDate k{};
  Kyureki(DateToJd(v.Date), k);
  EXPECT_EQ(v.Rokuyo, k.Rokuyo);
  // 2009-09-22 lies between the third Monday of September and the equinox.
  const PlanDay& t = cal().Today;
  ASSERT_EQ(t.Count, 1);
  EXPECT_STREQ(cal().Recs[t.List[0]].Name, "bridge");
  Kyureki(DateToJd(t.Date), k);
  EXPECT_EQ(t.Rokuyo, k.Rokuyo);
  // k was last filled from today's date, so PlanLunar must hold the old-calendar date of today and
  // not that of the view.
  EXPECT_EQ(e().calendar.PlanLunar.Day, k.Day);

  // The view moves by the shift; today stays.
  EXPECT_EQ(PlanBuild(e(), -1), 1);
  EXPECT_EQ(cal().View[0].Date.Day, 20);
  EXPECT_EQ(cal().View[0].Category, 0xC00000u);
  EXPECT_EQ(cal().Today.Date.Day, 22);
  EXPECT_EQ(cal().Today.Count, 1);
}

TEST_F(PlanTest, ViewRokuyoFollowsTheOldCalendarDayByDay) {
  SystemTime today = D(2005, 3, 15);
  SystemTime view = D(2005, 1, 25);
  PlanInit(e(), &view, &today);
  // An old-calendar month has at most 30 days, so 70 single steps cross at least two month starts,
  // where a value merely carried forward from the day before would go wrong.
  for (int i = 0; i < 70; ++i) {
    KyurekiDate k{};
    Kyureki(DateToJd(cal().View[0].Date), k);
    EXPECT_EQ(cal().View[0].Rokuyo, k.Rokuyo) << i;
    PlanBuild(e(), 1);
  }
}

TEST_F(PlanTest, FilesAreFoundUnderOtherExtensions) {
  std::string text = "0 2005 1 1 0 0 0 0 0 0 0 0 packed t\r\n";
  std::vector<uint8_t> fbx = support::FbxCompress(std::vector<uint8_t>(text.begin(), text.end()), "CPD");
  game_.write("Dat/ZQ_PlanS.FBX", std::string(fbx.begin(), fbx.end()));
  WriteCpd("ZQ_Other.CPD", "0 2005 1 1 0 0 0 0 0 0 0 0 other t\r\n");
  // Only a packed FBX file exists under this base name. The next two calls reach the CPD file from
  // a different extension and from none, and each adds its record again, hence three records in
  // all.
  EXPECT_EQ(PlanLoadCpd(e(), "ZQ_PlanS.CPD", 0x10), 1);
  EXPECT_EQ(PlanLoadCpd(e(), "ZQ_Other.TXT", 0x20), 1);
  EXPECT_EQ(PlanLoadCpd(e(), "ZQ_Other", 0x40), 1);
  EXPECT_EQ(PlanLoadCpd(e(), "ZQ_Missing.CPD", 0x80), 0);
  ASSERT_EQ(cal().Recs.size(), 3u);
  EXPECT_STREQ(cal().Recs[0].Name, "packed");
  // The file gives kind 0, so the stored Kind is exactly the flag passed by the caller.
  EXPECT_EQ(cal().Recs[0].Kind, 0x10u);
  EXPECT_STREQ(cal().Recs[1].Name, "other");
  EXPECT_EQ(cal().Recs[2].Kind, 0x40u);
  // An over-long path finds nothing.
  EXPECT_EQ(PlanLoadCpd(e(), std::string(300, 'x').c_str(), 0), 0);
}

TEST_F(PlanTest, FreeEmptiesTheCalendar) {
  WriteCpd("ZQ_Plan.CPD", "0x40 2005 1 1 0 0 0 0 0 0 0 0 daily t\r\n");
  PlanInit(e(), nullptr, nullptr);
  // A daily record gives today one match, so the zero after PlanFree is a real change.
  EXPECT_EQ(cal().Today.Count, 1);
  EXPECT_EQ(PlanFree(e()), 1);
  EXPECT_EQ(cal().Loaded, 0);
  EXPECT_TRUE(cal().Recs.empty());
  EXPECT_TRUE(cal().View.empty());
  EXPECT_EQ(cal().Today.Count, 0);
  // A rebuild of a freed calendar does nothing.
  EXPECT_EQ(PlanBuild(e(), 0), 0);
}

}  // namespace
}  // namespace tavo::calendar
