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

// ---- Event tables and queues ------------------------------------------------

constexpr int kEvtNameSize = 32;
constexpr int kEvtIconMax = 16;
constexpr int kEvtPlaceMax = 128;
constexpr int kEvtEventMax = 256;
constexpr int kEvtQueueCount = 5;
constexpr int kEvtQueueSlots = 16;    // the last slot always stays free
constexpr int kEvtQueueCapacity = 15;
constexpr int kEvtIconIds = 64;       // icon ids counted per queue
constexpr int kEvtMapEntryMax = 64;

struct EvtAnimFrame {
  int32_t Cell;
  int32_t Ticks;
};

struct EvtIcon {
  int32_t Id;
  char Name[kEvtNameSize];
  EvtAnimFrame Anim[2][16];  // row 0 normal, row 1 highlighted
};
static_assert(sizeof(EvtIcon) == 292);

struct EvtPlace {
  int32_t Id;  // also the number of its map picture
  char Name[kEvtNameSize];
  int32_t X, Y, Z, X2, Y2;
  int32_t Unused;
  int32_t DivR, KeyR, DivG, KeyG, DivB, KeyB;  // colour tests of the hit picture
};
static_assert(sizeof(EvtPlace) == 84);

struct EvtEvent {
  char Name[kEvtNameSize];
  int32_t Id;
  int32_t FlagReg;     // register whose low byte (signed) above 0 enables the event
  int32_t Queue;       // low byte: the queue it joins
  int32_t Priority;
  int32_t PlaceId;
  int32_t IconId;
  int32_t MaxPerIcon;
  int32_t Duration;    // 0 or less: never runs out
  int32_t Aux;
  int32_t Chance;      // percent
  int32_t MapLimit;
  int32_t Weight[3];   // outcome weights
};
static_assert(sizeof(EvtEvent) == 88);

// One entry of the map screen: kind, event, icon, place, object, substate,
// step, row, lastRow, frame, ticks.
struct EvtMapEntry {
  int32_t Kind, Event, Icon, Place, Object, Substate, Step, Row, LastRow, Frame, Ticks;
};
static_assert(sizeof(EvtMapEntry) == 44);

// The event state that the save block keeps, in the block's own layout.
struct EvtSaved {
  int32_t QueueEvent[kEvtQueueCount][kEvtQueueSlots];  // EvtEvent index per slot
  int32_t QueueLen[kEvtQueueCount];
  int32_t IconCount[kEvtQueueCount][kEvtIconIds];
  int32_t QueueTime[kEvtQueueCount][kEvtQueueSlots];   // remaining time per slot
  EvtMapEntry MapEntry[kEvtMapEntryMax];
  int32_t MapCount;
};
static_assert(sizeof(EvtSaved) == 4760);

// The definitions (script data, not saved) and the saved queues.
struct EvtState {
  EvtIcon Icons[kEvtIconMax];
  int32_t IconNum;
  EvtPlace Places[kEvtPlaceMax];
  int32_t PlaceNum;
  EvtEvent Events[kEvtEventMax];
  int32_t EventNum;
  EvtSaved Saved;
  int32_t MapDelay[kEvtMapEntryMax];  // not saved
};

// ---- end of event tables and queues ------------------------------------------

struct State {
  PlanCal Cal;
  char PlanSubDir[kPlanSubDirSize] = {};
  KyurekiDate PlanLunar{};
  EvtState Evt{};
};

}  // namespace tavo::calendar
