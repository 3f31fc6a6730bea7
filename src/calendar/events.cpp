/*
 * Keeps tables of event definitions, fills five queues from them by chance, and moves the
 * calendar's dates for the scripts. A queue slot holds an index into the event table, so id, icon
 * and priority are looked up at use, while the time left is stored beside it. Slots in use stay
 * packed at the front; insertion, removal and clearing keep the length and the icon counts in step
 * with them. EvtAdvance drives a round: it removes what has expired, then draws and inserts. Date
 * changes are written to the calendar, followed by a rebuild of the plan and a read back into the
 * registers.
 */
#include "calendar/events.h"

#include <cstring>
#include <string>

#include "base/random.h"
#include "calendar/dates.h"
#include "calendar/plan.h"
#include "engine.h"
#include "script/registers.h"

namespace tavo::calendar {

namespace {

// A register number a script computed as base + offset; -1 (nothing read or
// written) when it leaves the register bank.
int32_t RegAt(int64_t n) { return n >= 0 && n < script::kNumRegCount ? static_cast<int32_t>(n) : -1; }
int32_t Get(const Engine& e, int64_t n) { return script::RegGet(e, RegAt(n)); }
void Put(Engine& e, int64_t n, int32_t v) { script::RegSet(e, RegAt(n), v); }

bool ValidQueue(int32_t q) { return q >= 0 && q < kEvtQueueCount; }

// The event a queue slot names; indexes outside the table (a save block may
// hold any number) read as an empty record.
const EvtEvent& SlotEvent(const Engine& e, int32_t index) {
  static const EvtEvent kNone{};
  if (index < 0 || index >= kEvtEventMax) return kNone;
  return e.calendar.Evt.Events[index];
}

void CountIcon(Engine& e, int32_t q, int32_t iconId, int32_t delta) {
  if (iconId < 0 || iconId >= kEvtIconIds) return;
  int32_t& c = e.calendar.Evt.Saved.IconCount[q][iconId];
  c = static_cast<int32_t>(static_cast<uint32_t>(c) + static_cast<uint32_t>(delta));
}

// A queue's length, cut into the slots that exist (a loaded save block may hold any value).
int32_t QueueLen(const Engine& e, int32_t q) {
  int32_t n = e.calendar.Evt.Saved.QueueLen[q];
  if (n < 0) return 0;
  return n > kEvtQueueCapacity ? kEvtQueueCapacity : n;
}

// A draw of Random(n) on the state register regRand holds (the register gets
// the new state), or on the common state, which is put back either way.
uint32_t DrawWith(Engine& e, int32_t regRand, uint32_t n) {
  // With no register the common state comes back unchanged, so draws with the same n repeat their
  // number until other code moves that state. A register carries the sequence on from draw to
  // draw.
  const uint32_t saved = e.script.RandomState;
  if (regRand >= 0) e.script.RandomState = static_cast<uint32_t>(script::RegGet(e, regRand));
  const uint32_t r = base::Random(e.script.RandomState, n);
  if (regRand >= 0) script::RegSet(e, regRand, static_cast<int32_t>(e.script.RandomState));
  e.script.RandomState = saved;
  return r;
}

// Searches the used records in order, so the earliest of several equal ids wins. A new record is
// cleared before it gets its id.
template <typename T>
T* FindOrAdd(T* table, int32_t& count, int32_t max, int32_t id) {
  if (count < 0) count = 0;
  for (int32_t i = 0; i < count && i < max; ++i)
    if (table[i].Id == id) return &table[i];
  if (count >= max) return nullptr;
  T* rec = &table[count++];
  *rec = T{};
  rec->Id = id;
  return rec;
}

bool EventHasId(const Engine& e, int32_t index, int32_t id) { return SlotEvent(e, index).Id == id; }

// Removes, in every queue, each slot whose event the test picks (a position
// is tested again after a removal).
template <typename Pred>
void RemoveWhere(Engine& e, Pred pick) {
  EvtSaved& s = e.calendar.Evt.Saved;
  for (int32_t q = 0; q < kEvtQueueCount; ++q) {
    for (int32_t i = 0; i < QueueLen(e, q);) {
      if (pick(s.QueueEvent[q][i])) {
        EvtQueueRemove(e, q, i);
      } else {
        ++i;
      }
    }
  }
}

// Gives null until the plan is loaded, or when the view is wanted but has no day. The pointer
// leads into the calendar itself, so callers finish with it before PlanBuild.
SystemTime* SelectedDate(Engine& e, uint32_t mask) {
  PlanCal& cal = e.calendar.Cal;
  if (!cal.Loaded) return nullptr;
  if (mask & EvtDateView) return cal.View.empty() ? nullptr : &cal.View[0].Date;
  return &cal.Today.Date;
}

// The fields a script writes, in register order: year, month, day, hour,
// minute, second, milliseconds (mask bits 0, 1, 2, 4, 5, 6, 7).
void WriteFields(Engine& e, SystemTime& d, int32_t reg, uint32_t mask) {
  // Bit 3, the day of week, cannot be written and takes no register here, though ReadFields gives
  // it one. With mask 0x1C the hour is taken from reg + 1 but reported in reg + 2, after the day
  // and the day of week.
  uint16_t* const fields[8] = {&d.Year, &d.Month, &d.Day, nullptr, &d.Hour, &d.Minute, &d.Second, &d.Milliseconds};
  int64_t r = reg;
  for (int bit = 0; bit < 8; ++bit) {
    if (!fields[bit] || !(mask & (1u << bit))) continue;
    *fields[bit] = static_cast<uint16_t>(Get(e, r++));
  }
}

void ReadFields(Engine& e, int32_t reg, uint32_t mask) {
  PlanCal& cal = e.calendar.Cal;
  const bool view = (mask & EvtDateView) != 0;
  if (view && cal.View.empty()) return;
  const PlanDay& day = view ? cal.View[0] : cal.Today;
  const SystemTime& d = day.Date;
  int64_t r = reg;
  auto put = [&](int bit, int32_t v) {
    if (mask & (1u << bit)) Put(e, r++, v);
  };
  put(0, d.Year);
  put(1, d.Month);
  put(2, d.Day);
  put(3, d.DayOfWeek);
  put(4, d.Hour);
  put(5, d.Minute);
  put(6, d.Second);
  put(7, d.Milliseconds);
  put(8, day.Rokuyo);
  put(9, static_cast<int32_t>(day.Category));
  if (mask & (1u << 10)) {
    const char* name = WeekdayNames[d.DayOfWeek % 7];
    if (RegAt(r) >= 0) script::RegStrPut(e, RegAt(r), 1, name, std::strlen(name));
    ++r;
  }
  if (mask & (1u << 11)) {
    const int32_t k = day.Rokuyo >= 0 && day.Rokuyo < 6 ? day.Rokuyo : 0;
    if (RegAt(r) >= 0) script::RegStrPut(e, RegAt(r), 2, RokuyoNames[k], std::strlen(RokuyoNames[k]));
    r += 2;
  }
  // Days from the view's first day to today, whichever date the mask selects: 15 March against 31
  // March gives -16. An empty view counts as day number 0.
  if (mask & (1u << 13)) {
    const int32_t viewNo = cal.View.empty() ? 0 : DateDayNumber(cal.View[0].Date);
    put(13, static_cast<int32_t>(static_cast<uint32_t>(DateDayNumber(cal.Today.Date)) - static_cast<uint32_t>(viewNo)));
  }
}

}  // namespace

EvtIcon* EvtIconFindOrAdd(Engine& e, int32_t id) {
  EvtState& s = e.calendar.Evt;
  return FindOrAdd(s.Icons, s.IconNum, kEvtIconMax, id);
}

EvtPlace* EvtPlaceFindOrAdd(Engine& e, int32_t id) {
  EvtState& s = e.calendar.Evt;
  return FindOrAdd(s.Places, s.PlaceNum, kEvtPlaceMax, id);
}

EvtEvent* EvtEventFindOrAdd(Engine& e, int32_t id) {
  EvtState& s = e.calendar.Evt;
  return FindOrAdd(s.Events, s.EventNum, kEvtEventMax, id);
}

const EvtEvent* EvtEventAt(const Engine& e, int32_t index) {
  const EvtState& s = e.calendar.Evt;
  if (index < 0 || index >= s.EventNum || index >= kEvtEventMax) return nullptr;
  return &s.Events[index];
}

int32_t EvtEventFirstWithId(const Engine& e, int32_t id) {
  const EvtState& s = e.calendar.Evt;
  for (int32_t i = 0; i < s.EventNum && i < kEvtEventMax; ++i)
    if (s.Events[i].Id == id) return i;
  return -1;
}

// The queues in Saved are not touched; their slots name cleared records until the tables are
// filled again or EvtQueueClear is called.
void EvtReset(Engine& e) {
  EvtState& s = e.calendar.Evt;
  std::memset(s.Icons, 0, sizeof s.Icons);
  std::memset(s.Places, 0, sizeof s.Places);
  std::memset(s.Events, 0, sizeof s.Events);
  s.IconNum = s.PlaceNum = s.EventNum = 0;
  std::memset(e.calendar.PlanSubDir, 0, sizeof e.calendar.PlanSubDir);
  std::memcpy(e.calendar.PlanSubDir, "Dat", 3);
  SystemTime today{2005, 3, 0, 15, 0, 0, 0, 0};
  SystemTime view{2005, 3, 0, 31, 0, 0, 0, 0};
  PlanInit(e, &view, &today);
}

void EvtQueueClear(Engine& e, int32_t q) {
  EvtSaved& s = e.calendar.Evt.Saved;
  if (q >= kEvtQueueCount) return;
  const int32_t first = q < 0 ? 0 : q, last = q < 0 ? kEvtQueueCount - 1 : q;
  for (int32_t i = first; i <= last; ++i) {
    std::memset(s.QueueEvent[i], 0, sizeof s.QueueEvent[i]);
    std::memset(s.QueueTime[i], 0, sizeof s.QueueTime[i]);
    std::memset(s.IconCount[i], 0, sizeof s.IconCount[i]);
    s.QueueLen[i] = 0;
  }
}

void EvtQueueRemove(Engine& e, int32_t q, int32_t slot) {
  if (!ValidQueue(q)) return;
  EvtSaved& s = e.calendar.Evt.Saved;
  const int32_t len = QueueLen(e, q);
  if (slot < 0 || slot >= len) return;
  // Must come before the shift, which overwrites the slot. The icon is looked up now, so the count
  // stays right as long as an event keeps its IconId while queued.
  CountIcon(e, q, SlotEvent(e, s.QueueEvent[q][slot]).IconId, -1);
  for (int32_t i = slot; i + 1 < len; ++i) {
    s.QueueEvent[q][i] = s.QueueEvent[q][i + 1];
    s.QueueTime[q][i] = s.QueueTime[q][i + 1];
  }
  // Removing slot 1 from events 7, 4, 9 leaves 7, 9, 0 and length 2. Since 0 is also a valid
  // index, the length tells which slots are in use, not their contents.
  s.QueueLen[q] = len - 1;
  s.QueueEvent[q][len - 1] = 0;
  s.QueueTime[q][len - 1] = 0;
}

void EvtQueueRemoveIdx(Engine& e, int32_t index) {
  if (index < 1) return;
  RemoveWhere(e, [&](int32_t ev) { return ev == index; });
}

void EvtQueueRemoveId(Engine& e, int32_t id) {
  if (id < 1) return;
  RemoveWhere(e, [&](int32_t ev) { return EventHasId(e, ev, id); });
}

bool EvtQueueInsert(Engine& e, int32_t q, int32_t pos, int32_t index) {
  if (!ValidQueue(q) || pos < 0 || pos >= kEvtQueueSlots || index < 0 || index >= kEvtEventMax) return false;
  EvtSaved& s = e.calendar.Evt.Saved;
  const int32_t len = QueueLen(e, q);
  if (len >= kEvtQueueCapacity) return false;
  if (pos > len) pos = len;
  for (int32_t i = len; i > pos; --i) {
    s.QueueEvent[q][i] = s.QueueEvent[q][i - 1];
    s.QueueTime[q][i] = s.QueueTime[q][i - 1];
  }
  const EvtEvent& ev = e.calendar.Evt.Events[index];
  s.QueueEvent[q][pos] = index;
  // A copy, so later changes to Duration do not reach this slot. EvtAdvance does not count down a
  // time of 0 or less; such a slot stays until something else removes it.
  s.QueueTime[q][pos] = ev.Duration;
  s.QueueLen[q] = len + 1;
  CountIcon(e, q, ev.IconId, 1);
  return true;
}

bool EvtQueueHolds(const Engine& e, int32_t q, int32_t index) {
  if (!ValidQueue(q)) return false;
  for (int32_t i = 0; i < QueueLen(e, q); ++i)
    if (e.calendar.Evt.Saved.QueueEvent[q][i] == index) return true;
  return false;
}

// The two registers act as a cursor: start both at -1 and pass the results back in to visit the
// matches in queue and slot order. From slot 2 of a queue of length 3, the search goes on at slot
// 0 of the next queue.
void EvtQueueFind(Engine& e, int32_t regQ, int32_t regSlot, int32_t key, bool byId) {
  const int32_t q0 = regQ >= 0 ? script::RegGet(e, regQ) : -1;
  const int32_t s0 = regSlot >= 0 ? script::RegGet(e, regSlot) : -1;
  int64_t q = q0 < 0 ? 0 : q0;
  int64_t slot = 0;
  if (s0 >= 0) {
    slot = static_cast<int64_t>(s0) + 1;
    if (q < kEvtQueueCount && slot >= QueueLen(e, static_cast<int32_t>(q))) {
      ++q;
      slot = 0;
    }
  }
  const EvtSaved& s = e.calendar.Evt.Saved;
  for (; q < kEvtQueueCount; ++q, slot = 0) {
    const int32_t qi = static_cast<int32_t>(q);
    for (int64_t i = slot; i < QueueLen(e, qi); ++i) {
      const int32_t ev = s.QueueEvent[qi][i];
      if (byId ? EventHasId(e, ev, key) : ev == key) {
        if (regQ >= 0) script::RegSet(e, regQ, qi);
        if (regSlot >= 0) script::RegSet(e, regSlot, static_cast<int32_t>(i));
        return;
      }
    }
  }
  if (regQ >= 0) script::RegSet(e, regQ, -1);
  if (regSlot >= 0) script::RegSet(e, regSlot, -1);
}

// Expiry comes before filling, so a place freed in this call can be taken in it, even by the event
// that just expired.
void EvtAdvance(Engine& e, int32_t regRand, int32_t tick) {
  EvtState& st = e.calendar.Evt;
  EvtSaved& s = st.Saved;
  if (tick != 0) {
    for (int32_t q = 0; q < kEvtQueueCount; ++q) {
      for (int32_t i = 0; i < QueueLen(e, q);) {
        int32_t& t = s.QueueTime[q][i];
        // A time of 1 expires now. After a removal the next slot has moved to i, so i stays put
        // and that slot still gets its own countdown.
        if (t > 0 && --t == 0) {
          EvtQueueRemove(e, q, i);
        } else {
          ++i;
        }
      }
    }
  }
  for (int32_t i = 0; i < st.EventNum && i < kEvtEventMax; ++i) {
    const EvtEvent& ev = st.Events[i];
    if (ev.FlagReg < 0) continue;
    // The low byte is a signed switch: 1 to 127 enable the event, while 0 and 128 to 255 (read as
    // -128 to -1) do not.
    if (static_cast<int8_t>(script::RegGet(e, ev.FlagReg) & 0xFF) <= 0) continue;
    const int32_t q = ev.Queue & 0xFF;
    // The tests before the draw skip an event without using up a random number. Changing their
    // outcome therefore changes what later events draw from the same regRand.
    if (!ValidQueue(q) || EvtQueueHolds(e, q, i)) continue;
    if (QueueLen(e, q) >= kEvtQueueCapacity) continue;
    // A negative MaxPerIcon means no limit; otherwise events of this queue that share the icon
    // count together.
    if (ev.IconId >= 0 && ev.IconId < kEvtIconIds && ev.MaxPerIcon >= 0 && s.IconCount[q][ev.IconId] >= ev.MaxPerIcon)
      continue;
    const uint32_t r = DrawWith(e, regRand, 100);
    // Chance is a percentage: 30 accepts draws of 0 to 29. The last slot number as position makes
    // the insertion append.
    if (static_cast<int64_t>(r) < ev.Chance) EvtQueueInsert(e, q, kEvtQueueSlots - 1, i);
  }
}

// A selection sort that moves the time along with its event. Events 5, 2, 3 with priorities 1, 3,
// 3 end as 2, 3, 5.
void EvtQueueSort(Engine& e) {
  EvtSaved& s = e.calendar.Evt.Saved;
  for (int32_t q = 0; q < kEvtQueueCount; ++q) {
    const int32_t len = QueueLen(e, q);
    for (int32_t i = 0; i + 1 < len; ++i) {
      int32_t best = i;
      for (int32_t j = i + 1; j < len; ++j) {
        const int32_t a = s.QueueEvent[q][j], b = s.QueueEvent[q][best];
        const int32_t pa = SlotEvent(e, a).Priority, pb = SlotEvent(e, b).Priority;
        if (pa > pb || (pa == pb && a < b)) best = j;
      }
      if (best == i) continue;
      std::swap(s.QueueEvent[q][i], s.QueueEvent[q][best]);
      std::swap(s.QueueTime[q][i], s.QueueTime[q][best]);
    }
  }
}

// A script can walk the table by raising rIndex: a negative start reads event 0, and past the end
// rIndex becomes -1 while the other registers keep their values.
void EvtEventGet(Engine& e, const int32_t regs[14]) {
  const int32_t rOutcome = regs[11], rIndex = regs[12], rRand = regs[13];
  int32_t index = rIndex >= 0 ? script::RegGet(e, rIndex) : 0;
  if (index < 0) index = 0;
  const EvtEvent* ev = EvtEventAt(e, index);
  if (!ev) {
    if (rIndex >= 0) script::RegSet(e, rIndex, -1);
    return;
  }
  if (regs[0] >= 0) script::RegStrPut(e, regs[0], kEvtNameSize / 4, ev->Name, strnlen(ev->Name, kEvtNameSize));
  const int32_t values[10] = {ev->Id,     ev->FlagReg, ev->Queue,     ev->Priority,  ev->PlaceId,
                              ev->IconId, ev->Aux,     ev->Weight[0], ev->Weight[1], ev->Weight[2]};
  for (int k = 0; k < 10; ++k)
    if (regs[1 + k] >= 0) script::RegSet(e, regs[1 + k], values[k]);
  if (rOutcome >= 0) {
    const uint32_t n = static_cast<uint32_t>(ev->Weight[0]) + static_cast<uint32_t>(ev->Weight[1]) +
                       static_cast<uint32_t>(ev->Weight[2]);
    uint32_t rest = DrawWith(e, rRand, n);
    int32_t outcome = -1;
    // Takes the weights off the draw until it turns negative: weights 10, 30, 60 and a draw of 25
    // leave 15, then -15, so the outcome is 1.
    for (int k = 0; k < 3; ++k) {
      rest -= static_cast<uint32_t>(ev->Weight[k]);
      if (static_cast<int32_t>(rest) < 0) {
        outcome = k;
        break;
      }
    }
    script::RegSet(e, rOutcome, outcome);
  }
  if (rIndex >= 0) script::RegSet(e, rIndex, index);
}

void EvtEventSet(Engine& e, int32_t index, const int32_t regs[11]) {
  EvtState& s = e.calendar.Evt;
  if (index < 0 || index >= s.EventNum || index >= kEvtEventMax) return;
  EvtEvent& ev = s.Events[index];
  if (regs[0] >= 0) {
    const std::string name = script::RegStrGet(e, regs[0], kEvtNameSize - 1);
    std::memset(ev.Name, 0, sizeof ev.Name);
    std::memcpy(ev.Name, name.data(), name.size());
  }
  // Same order as in EvtEventGet, so one list of registers can read an event and write it back.
  int32_t* const fields[10] = {&ev.Id,     &ev.FlagReg, &ev.Queue,     &ev.Priority,  &ev.PlaceId,
                               &ev.IconId, &ev.Aux,     &ev.Weight[0], &ev.Weight[1], &ev.Weight[2]};
  for (int k = 0; k < 10; ++k)
    if (regs[1 + k] >= 0) *fields[k] = script::RegGet(e, regs[1 + k]);
}

// A negative value marks the unknown half: id 7 with index -1 gets the first index that has id 7.
// When both halves are given, they pass through unchecked.
void EvtEventFind(Engine& e, int32_t regId, int32_t regIndex) {
  int32_t id = regId >= 0 ? script::RegGet(e, regId) : -1;
  int32_t index = regIndex >= 0 ? script::RegGet(e, regIndex) : -1;
  if (id < 0) {
    if (const EvtEvent* ev = EvtEventAt(e, index)) id = ev->Id;
  }
  if (index < 0) index = EvtEventFirstWithId(e, id);
  if (regId >= 0) script::RegSet(e, regId, id);
  if (regIndex >= 0) script::RegSet(e, regIndex, index);
}

// Bytes with a negative r[k] keep their old value: dst at 0x11223344, with just r[1] given and
// holding 0x1FF, becomes 0x1122FF44.
void EvtPackBytes(Engine& e, int32_t dst, const int32_t r[4]) {
  if (dst < 0) return;
  uint32_t v = static_cast<uint32_t>(script::RegGet(e, dst));
  for (int k = 0; k < 4; ++k) {
    if (r[k] < 0) continue;
    const uint32_t b = static_cast<uint32_t>(script::RegGet(e, r[k])) & 0xFFu;
    v = (v & ~(0xFFu << (8 * k))) | (b << (8 * k));
  }
  script::RegSet(e, dst, static_cast<int32_t>(v));
}

void EvtUnpackBytes(Engine& e, int32_t src, const int32_t r[4]) {
  if (src < 0) return;
  const uint32_t v = static_cast<uint32_t>(script::RegGet(e, src));
  for (int k = 0; k < 4; ++k)
    if (r[k] >= 0) script::RegSet(e, r[k], static_cast<int8_t>((v >> (8 * k)) & 0xFFu));
}

// Reaches the flag registers of all events with the id, not just the first. Byte 0 is the switch
// EvtAdvance tests, so r[0] enables or disables them.
void EvtEventPack(Engine& e, int32_t id, const int32_t r[4]) {
  const EvtState& s = e.calendar.Evt;
  for (int32_t i = 0; i < s.EventNum && i < kEvtEventMax; ++i)
    if (s.Events[i].Id == id && s.Events[i].FlagReg >= 0) EvtPackBytes(e, s.Events[i].FlagReg, r);
}

void EvtEventUnpack(Engine& e, int32_t id, const int32_t r[4]) {
  const EvtState& s = e.calendar.Evt;
  for (int32_t i = 0; i < s.EventNum && i < kEvtEventMax; ++i)
    if (s.Events[i].Id == id && s.Events[i].FlagReg >= 0) EvtUnpackBytes(e, s.Events[i].FlagReg, r);
}

// Stores for each rank the offset of the largest value left, or -1 when none is. Bit 4j + 1 of
// mask takes source j out, so 32 bits serve 8 sources. Values 5, 9, 9 give 1, 2, 0; with mask 0x20
// they give 2, 0, -1. Sources are read again for each rank, so writing dst over them affects later
// ranks.
void EvtRank(Engine& e, int32_t dst, int32_t src, int32_t n, uint32_t mask) {
  if (n > 8) n = 8;
  for (int32_t i = 0; i < n; ++i) {
    int32_t best = -1, bestValue = -999999;
    for (int32_t j = 0; j < n; ++j) {
      if (mask & (2u << (4 * j))) continue;
      const int32_t v = Get(e, static_cast<int64_t>(src) + j);
      if (v > bestValue) {
        best = j;
        bestValue = v;
      }
    }
    Put(e, static_cast<int64_t>(dst) + i, best);
    if (best >= 0) mask |= 2u << (4 * best);
  }
}

void DateShift(SystemTime& date, int64_t days, int64_t minutes) {
  DateNormalize(date);
  // Carry the minutes into whole days first, so that no 16-bit field wraps.
  int64_t total = int64_t{date.Hour} * 60 + date.Minute + minutes;
  // Rounds down for negative totals too: 00:10 less 20 minutes is -10, which carries -1 day and
  // leaves 1430 minutes, or 23:50.
  int64_t carry = total >= 0 ? total / 1440 : -((-total + 1439) / 1440);
  total -= carry * 1440;
  date.Hour = static_cast<uint16_t>(total / 60);
  date.Minute = static_cast<uint16_t>(total % 60);
  days += carry;
  // Past about ten thousand years the date ends at a calendar end anyway.
  constexpr int64_t kFar = 4000000;
  if (days > kFar) days = kFar;
  if (days < -kFar) days = -kFar;
  DateAddDays(date, static_cast<int32_t>(days));
  DateNormalize(date);
}

// Both dates move whatever the mask says; bit 31 just chooses the one whose fields are written and
// read. Writing comes first, so the shift starts from the script's values, and the read comes last
// to report the rebuilt plan.
void EvtDateMove(Engine& e, int32_t reg, uint32_t mask, int32_t viewDays, int32_t todayDays, int32_t todayMinutes) {
  PlanCal& cal = e.calendar.Cal;
  SystemTime* d = SelectedDate(e, mask);
  if (!d || cal.View.empty()) return;
  if (reg >= 0) WriteFields(e, *d, reg, mask);
  DateShift(cal.View[0].Date, viewDays, 0);
  DateShift(cal.Today.Date, todayDays, todayMinutes);
  PlanBuild(e, 0);
  if (reg >= 0) ReadFields(e, reg, mask);
}

void EvtDateSet(Engine& e, int32_t reg, uint32_t mask) {
  SystemTime* d = SelectedDate(e, mask);
  if (!d || reg < 0) return;
  WriteFields(e, *d, reg, mask);
  // The day of week and out-of-range fields follow the written date.
  DateNormalize(*d);
  PlanBuild(e, 0);
  ReadFields(e, reg, mask);
}

void EvtDateGet(Engine& e, int32_t reg, uint32_t mask) {
  if (!SelectedDate(e, mask) || reg < 0) return;
  ReadFields(e, reg, mask);
}

}  // namespace tavo::calendar
