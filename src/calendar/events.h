// Event tables and queues: the icons, places and events the scripts define,
// the five queues of pending events that fill by chance and count down, and
// the in-game date fields the scripts move and read. Every random draw here
// can run on a state the scripts keep in a register, so the queues a saved
// game holds can be refilled the same way.
#pragma once

#include <cstdint>

#include "calendar/state.h"

namespace tavo {
struct Engine;
}

namespace tavo::calendar {

// The records of the definition tables found by id, or appended (the count
// grows) when none has it; nullptr when the table is full.
EvtIcon* EvtIconFindOrAdd(Engine& e, int32_t id);
EvtPlace* EvtPlaceFindOrAdd(Engine& e, int32_t id);
EvtEvent* EvtEventFindOrAdd(Engine& e, int32_t id);
// The defined event of an index, nullptr outside 0 .. EventNum - 1.
const EvtEvent* EvtEventAt(const Engine& e, int32_t index);
// Index of the first defined event with the id, -1 when none.
int32_t EvtEventFirstWithId(const Engine& e, int32_t id);

// Clears the definitions and starts the calendar at its fixed first date.
void EvtReset(Engine& e);

// Empties queue q (0-4), or all five when q < 0.
void EvtQueueClear(Engine& e, int32_t q);
// Removes slot s of queue q (nothing when s is not in use).
void EvtQueueRemove(Engine& e, int32_t q, int32_t s);
// Removes every slot holding the event index / an event with the id.
void EvtQueueRemoveIdx(Engine& e, int32_t index);
void EvtQueueRemoveId(Engine& e, int32_t id);
// Puts event `index` at pos of queue q (pos at or past the length appends)
// with its duration. False when q is not 0-4, the queue is full, pos is not
// 0-15 or the index is outside the table.
bool EvtQueueInsert(Engine& e, int32_t q, int32_t pos, int32_t index);
// Whether the slots in use of queue q hold the event index.
bool EvtQueueHolds(const Engine& e, int32_t q, int32_t index);
// The next slot after the registers' queue and slot that holds the index
// (byId false) or an event with the id (byId true); both registers get -1
// when there is none.
void EvtQueueFind(Engine& e, int32_t regQ, int32_t regSlot, int32_t key, bool byId);
// Counts the slots down (tick != 0) and queues enabled events by chance.
void EvtAdvance(Engine& e, int32_t regRand, int32_t tick);
// Every queue by priority (higher first), then by event index.
void EvtQueueSort(Engine& e);

// Reads event register rIndex into the registers (rName, rId, rFlagReg,
// rQueue, rPriority, rPlace, rIcon, rAux, rW0, rW1, rW2, rOutcome, rIndex,
// rRand) and draws an outcome by the weights.
void EvtEventGet(Engine& e, const int32_t regs[14]);
// Writes the fields of event `index` from the registers (rName .. rW2) whose
// numbers are 0 or more.
void EvtEventSet(Engine& e, int32_t index, const int32_t regs[11]);
// Completes an id / index pair held in two registers.
void EvtEventFind(Engine& e, int32_t regId, int32_t regIndex);
// Byte k of register dst = the low byte of register r[k] (r[k] >= 0).
void EvtPackBytes(Engine& e, int32_t dst, const int32_t r[4]);
// Register r[k] = byte k of register src, sign-extended (r[k] >= 0).
void EvtUnpackBytes(Engine& e, int32_t src, const int32_t r[4]);
void EvtEventPack(Engine& e, int32_t id, const int32_t r[4]);
void EvtEventUnpack(Engine& e, int32_t id, const int32_t r[4]);
// Ranks registers src .. src + n - 1 (n cut to 8) into dst .. dst + n - 1.
void EvtRank(Engine& e, int32_t dst, int32_t src, int32_t n, uint32_t mask);

// The date fields of today (or of the view's day with mask bit 31).
enum : uint32_t { EvtDateView = 0x80000000u };
void EvtDateMove(Engine& e, int32_t reg, uint32_t mask, int32_t viewDays, int32_t todayDays, int32_t todayMinutes);
void EvtDateSet(Engine& e, int32_t reg, uint32_t mask);
void EvtDateGet(Engine& e, int32_t reg, uint32_t mask);
// Moves a date by days and minutes and normalises it; sums of any size carry
// (years end at the ends of the calendar).
void DateShift(SystemTime& date, int64_t days, int64_t minutes);

}  // namespace tavo::calendar
