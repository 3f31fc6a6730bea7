// State of the calendar subsystem, owned by the engine instance: the plan
// engine's one calendar (schedule records, today and the view), the folder of
// its schedule files and the old-calendar date last computed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/system.h"

namespace tavo::calendar {

// Dates keep the Win32 SYSTEMTIME layout: year, month, day of week, day,
// hour, minute, second, milliseconds.
using SystemTime = platform::SystemTime;

constexpr int kPlanNameSize = 32;
constexpr int kPlanSubDirSize = 260;

// One day of the old (lunisolar) calendar.
struct KyurekiDate {
  int32_t Year;
  int32_t Leap;       // 1 for a leap month
  int32_t Month;      // 1-12
  int32_t Day;        // 1 = the day of the new moon
  int32_t MonthDays;  // days of this lunar month; 0 when not known
  int32_t Rokuyo;     // 0-5
};

// Bits of a schedule record's first word.
enum : uint32_t {
  PlanKindMask = 0xFF,
  PlanMark = 0x100,
  PlanPrevDayTime = 0x400,
  PlanCategory = 0xF00000,
  PlanFromS = 0x01000000,
  PlanFromE = 0x02000000,
  PlanFromA = 0x04000000,
  PlanFromMain = 0x08000000,
  PlanNoMark = 0x40000000,
};

// Repeat rules (the low byte of the first word).
enum : uint32_t {
  PlanOnDate = 0x00,
  PlanYearly = 0x10,
  PlanYearlyNthWeekday = 0x12,
  PlanMonthly = 0x20,
  PlanMonthlyFromEnd = 0x21,
  PlanMonthlyNthWeekday = 0x22,
  PlanWeekly = 0x30,
  PlanEveryNWeeks = 0x31,  // 0x31-0x3F: every 2 to 16 weeks
  PlanDaily = 0x40,
  PlanEveryNDays = 0x41,   // 0x41-0x4F: every 2 to 16 days
  PlanSubstituteHoliday = 0x50,
  PlanVernalEquinox = 0x51,
  PlanAutumnalEquinox = 0x52,
  PlanBridgeHoliday = 0x53,
};

// One schedule entry.
struct PlanRec {
  uint32_t Kind = 0;
  SystemTime Date{};
  int32_t Value[3] = {};
  char Name[kPlanNameSize] = {};
  bool HasText = false;  // false: the record has no text
  std::string Text;
};

// One day: its matched records (indexes into the record array, by time of day).
struct PlanDay {
  SystemTime Date{};
  int32_t Rokuyo = 0;
  uint32_t Category = 0;
  int32_t Count = 0;
  std::vector<int32_t> List;
  int32_t Marked = 0;
  int32_t Reserved = 0;
};

struct PlanCal {
  int32_t Loaded = 0;
  std::vector<PlanRec> Recs;
  PlanDay Today;
  int32_t ViewDays = 0;
  std::vector<PlanDay> View;  // View[0] is the view's day
};

struct State {
  PlanCal Cal;
  char PlanSubDir[kPlanSubDirSize] = {};
  KyurekiDate PlanLunar{};
};

}  // namespace tavo::calendar
