/*
 * Decodes the script command EvtCtrl, whose first argument selects one of many operations on
 * events, icons, places, queues, dates and the map. CmdEvtCtrl evaluates that sub-code, looks it
 * up in kSubs and hands the handler the text behind it. A handler sets defaults in locals, reads
 * its arguments over them, and then calls the event functions or works on the engine's state
 * directly. Results go back to the script through registers whose numbers it passed as arguments.
 */
#include "calendar/event_commands.h"

#include <cstring>

#include "base/random.h"
#include "calendar/events.h"
#include "calendar/map.h"
#include "calendar/plan.h"
#include "engine.h"
#include "script/args.h"
#include "script/executor.h"
#include "script/registers.h"

namespace tavo::calendar {

namespace {

// Sub-codes of EvtCtrl.
enum : int32_t {
  // Scripts pass these numbers, so a value must not change once in use. Gaps such as 0x14 have no
  // row in kSubs and do nothing.
  SubReset = 0x00,
  SubIconName = 0x01,
  SubIconAnim = 0x02,
  SubPlaceDef = 0x03,
  SubEventDef = 0x04,
  SubQueueClear = 0x10,
  SubQueueRemove = 0x11,
  SubQueueRemoveIdx = 0x12,
  SubQueueRemoveId = 0x13,
  SubQueueGet = 0x15,
  SubQueueFindIdx = 0x16,
  SubQueueFindId = 0x17,
  SubQueueAddIdx = 0x18,
  SubQueueAddId = 0x19,
  SubQueueInsIdx = 0x1C,
  SubQueueInsId = 0x1D,
  SubPlanFree = 0x1F,
  SubRandState = 0x20,
  SubEventGet = 0x21,
  SubEventSet = 0x22,
  SubPackBytes = 0x23,
  SubUnpackBytes = 0x24,
  SubEventPack = 0x25,
  SubEventUnpack = 0x26,
  SubEventFind = 0x27,
  SubAdvance = 0x30,
  SubQueueSort = 0x31,
  SubQueueHead = 0x32,
  SubQueuePop = 0x33,
  SubDateMove = 0x40,
  SubDateSet = 0x41,
  SubDateGet = 0x42,
  SubMapBuild = 0xF0,
  SubMapUpdate = 0xF1,
  SubMapInput = 0xF2,
  SubRank = 0xF8,
};

// Register-number arguments: an omitted one names no register.
template <int N>
struct Regs {
  int32_t R[N];
  Regs() {
    for (int32_t& r : R) r = -1;
  }
};

// Clears the whole buffer first, because CopyName later copies all its bytes, including those
// behind the terminator. p is taken by reference and moves on to the next argument.
void Name(Engine& e, const char*& p, char (&buf)[kEvtNameSize]) {
  std::memset(buf, 0, sizeof buf);
  p = script::GetStrArg(e, p, buf, sizeof buf);
}

void CopyName(char (&dst)[kEvtNameSize], const char (&src)[kEvtNameSize]) { std::memcpy(dst, src, sizeof dst); }

// Index 0 passes this test, so the handlers that take an index from the script check for 1 or more
// themselves.
bool AddToQueue(Engine& e, int32_t q, int32_t pos, int32_t index) {
  if (index < 0) return false;
  return EvtQueueInsert(e, q, pos, index);
}

// --- the sub-codes ----------------------------------------------------------
// Each reads its own arguments behind the sub-code.

void Reset(Engine& e, const char*) { EvtReset(e); }

void IconName(Engine& e, const char* p) {
  int32_t id = 0;
  char name[kEvtNameSize];
  p = script::Calc(e, p, id);
  Name(e, p, name);
  // The icon is created if the id is new; a null answer drops the name that was read.
  if (EvtIcon* icon = EvtIconFindOrAdd(e, id)) CopyName(icon->Name, name);
}

void IconAnim(Engine& e, const char* p) {
  // head takes the icon id and the row of Anim, v the 16 pairs. Pairs the script leaves out stay 0
  // and overwrite what the row held before.
  int32_t head[2] = {0, 0}, v[32] = {};
  p = script::CalcArgs(e, p, head);
  script::CalcArgs(e, p, v);
  // Tested before EvtIconFindOrAdd, so a bad row number neither writes outside the two rows nor
  // adds an icon.
  if (head[1] != 0 && head[1] != 1) return;
  if (EvtIcon* icon = EvtIconFindOrAdd(e, head[0])) {
    for (int k = 0; k < 16; ++k) icon->Anim[head[1]][k] = {v[2 * k], v[2 * k + 1]};
  }
}

void PlaceDef(Engine& e, const char* p) {
  int32_t id = 0, v[12] = {};
  char name[kEvtNameSize];
  p = script::Calc(e, p, id);
  Name(e, p, name);
  script::CalcArgs(e, p, v);
  if (EvtPlace* pl = EvtPlaceFindOrAdd(e, id)) {
    CopyName(pl->Name, name);
    // Maps the argument order to the fields: v[6] goes to DivR and v[7] to KeyR, for instance.
    // This list, not the layout of EvtPlace, fixes what scripts must pass, so reordering it
    // changes the meaning of their arguments.
    int32_t* const f[12] = {&pl->X,    &pl->Y,    &pl->Z,    &pl->X2,   &pl->Y2,   &pl->Unused,
                            &pl->DivR, &pl->KeyR, &pl->DivG, &pl->KeyG, &pl->DivB, &pl->KeyB};
    for (int k = 0; k < 12; ++k) *f[k] = v[k];
  }
}

// The name comes before the id here.
void EventDef(Engine& e, const char* p) {
  int32_t id = 0, v[13] = {};
  char name[kEvtNameSize];
  Name(e, p, name);
  p = script::Calc(e, p, id);
  script::CalcArgs(e, p, v);
  if (EvtEvent* ev = EvtEventFindOrAdd(e, id)) {
    CopyName(ev->Name, name);
    // As in PlaceDef, the position in this list is the position of the argument: v[0] is FlagReg,
    // v[9] is MapLimit and v[10] to v[12] are the weights. A repeated definition replaces all 13
    // fields, with 0 for omitted ones.
    int32_t* const f[13] = {&ev->FlagReg,    &ev->Queue,    &ev->Priority, &ev->PlaceId,  &ev->IconId,
                            &ev->MaxPerIcon, &ev->Duration, &ev->Aux,      &ev->Chance,   &ev->MapLimit,
                            &ev->Weight[0],  &ev->Weight[1], &ev->Weight[2]};
    for (int k = 0; k < 13; ++k) *f[k] = v[k];
  }
}

void QueueClear(Engine& e, const char* p) {
  int32_t q = 0;
  script::Calc(e, p, q);
  EvtQueueClear(e, q);
}

void QueueRemove(Engine& e, const char* p) {
  // The -1 defaults keep an omitted queue or place from being taken for number 0.
  int32_t v[2] = {-1, -1};
  script::CalcArgs(e, p, v);
  EvtQueueRemove(e, v[0], v[1]);
}

void QueueRemoveIdx(Engine& e, const char* p) {
  int32_t index = 0;
  script::Calc(e, p, index);
  EvtQueueRemoveIdx(e, index);
}

void QueueRemoveId(Engine& e, const char* p) {
  int32_t id = 0;
  script::Calc(e, p, id);
  EvtQueueRemoveId(e, id);
}

void QueueGet(Engine& e, const char* p) {
  int32_t v[3] = {-1, -1, -1};
  script::CalcArgs(e, p, v);
  // Out-of-range numbers leave the target register as it was, so the script gets no error value.
  // The slot is read without regard to QueueLen, unlike in QueueHead.
  if (v[0] < 0 || v[1] < 0 || v[1] >= kEvtQueueCount || v[2] < 0 || v[2] >= kEvtQueueSlots) return;
  script::RegSet(e, v[0], e.calendar.Evt.Saved.QueueEvent[v[1]][v[2]]);
}

void QueueFind(Engine& e, const char* p, bool byId) {
  int32_t v[3] = {-1, -1, 0};
  script::CalcArgs(e, p, v);
  // The third value starts at 0, so a call that omits it ends here.
  if (v[2] < 1) return;
  EvtQueueFind(e, v[0], v[1], v[2], byId);
}
void QueueFindIdx(Engine& e, const char* p) { QueueFind(e, p, false); }
void QueueFindId(Engine& e, const char* p) { QueueFind(e, p, true); }

// The add sub-codes append; the insert ones put the event at a place. The
// event is named by its index (from 1) or by the first event with an id.
void QueueAddIdx(Engine& e, const char* p) {
  int32_t v[2] = {-1, -1};
  script::CalcArgs(e, p, v);
  // Appending is expressed as an insertion at the last slot number, so adding and inserting share
  // EvtQueueInsert.
  if (v[1] >= 1) AddToQueue(e, v[0], kEvtQueueSlots - 1, v[1]);
}

void QueueAddId(Engine& e, const char* p) {
  int32_t v[2] = {-1, -1};
  script::CalcArgs(e, p, v);
  // An id may be 0, whereas an index starts at 1, hence the different lower bounds of the two add
  // handlers.
  if (v[1] >= 0) AddToQueue(e, v[0], kEvtQueueSlots - 1, EvtEventFirstWithId(e, v[1]));
}

void QueueInsIdx(Engine& e, const char* p) {
  int32_t v[3] = {-1, -1, -1};
  script::CalcArgs(e, p, v);
  if (v[2] >= 1) AddToQueue(e, v[0], v[1], v[2]);
}

void QueueInsId(Engine& e, const char* p) {
  int32_t v[3] = {-1, -1, -1};
  script::CalcArgs(e, p, v);
  if (v[2] >= 0) AddToQueue(e, v[0], v[1], EvtEventFirstWithId(e, v[2]));
}

void PlanFreeSub(Engine& e, const char*) { PlanFree(e); }

void RandState(Engine& e, const char* p) {
  int32_t v[2] = {-1, 0};
  script::CalcArgs(e, p, v);
  // Reseeding comes before the read, so a call with both arguments returns the new seed. Arguments
  // 5, 0 just copy the state to register 5, and -1, 1 reseeds without reporting.
  if (v[1] != 0) e.script.RandomState = base::ClockSeed(e.sys);
  if (v[0] >= 0) script::RegSet(e, v[0], static_cast<int32_t>(e.script.RandomState));
}

void EventGet(Engine& e, const char* p) {
  Regs<14> r;
  script::CalcArgs(e, p, r.R);
  EvtEventGet(e, r.R);
}

void EventSet(Engine& e, const char* p) {
  int32_t index = -1;
  Regs<11> r;
  // The event index is read on its own so that r.R holds nothing but register numbers, as
  // EvtEventSet receives them.
  p = script::Calc(e, p, index);
  script::CalcArgs(e, p, r.R);
  EvtEventSet(e, index, r.R);
}

// The packing sub-codes: a first register, then four register numbers.
template <void (*Op)(Engine&, int32_t, const int32_t*)>
void Packing(Engine& e, const char* p) {
  // Op is a template argument so that each instance is a plain function with the signature kSubs
  // stores.
  int32_t first = -1;
  Regs<4> r;
  p = script::Calc(e, p, first);
  script::CalcArgs(e, p, r.R);
  Op(e, first, r.R);
}

void EventFind(Engine& e, const char* p) {
  Regs<2> r;
  script::CalcArgs(e, p, r.R);
  EvtEventFind(e, r.R[0], r.R[1]);
}

void Advance(Engine& e, const char* p) {
  int32_t v[2] = {-1, 0};
  script::CalcArgs(e, p, v);
  EvtAdvance(e, v[0], v[1]);
}

void QueueSort(Engine& e, const char*) { EvtQueueSort(e); }

void QueueHead(Engine& e, const char* p) {
  int32_t v[2] = {-1, -1};
  script::CalcArgs(e, p, v);
  if (v[0] < 0 || v[1] < 0 || v[1] >= kEvtQueueCount) return;
  const EvtSaved& s = e.calendar.Evt.Saved;
  // An empty queue answers -1, while a bad queue number leaves the register untouched.
  script::RegSet(e, v[0], s.QueueLen[v[1]] > 0 ? s.QueueEvent[v[1]][0] : -1);
}

void QueuePop(Engine& e, const char* p) {
  int32_t q = -1;
  script::Calc(e, p, q);
  // Removes place 0, the slot QueueHead reads. Nothing is reported, so a script that needs the
  // event must fetch it before popping.
  EvtQueueRemove(e, q, 0);
}

void DateMove(Engine& e, const char* p) {
  int32_t v[5] = {-1, 0, 0, 0, 0};
  script::CalcArgs(e, p, v);
  // The cast keeps the bit pattern, so a script's -1 arrives as 0xFFFFFFFF.
  EvtDateMove(e, v[0], static_cast<uint32_t>(v[1]), v[2], v[3], v[4]);
}

void DateSet(Engine& e, const char* p) {
  int32_t v[2] = {-1, 0};
  script::CalcArgs(e, p, v);
  EvtDateSet(e, v[0], static_cast<uint32_t>(v[1]));
}

void DateGet(Engine& e, const char* p) {
  int32_t v[2] = {-1, 0};
  script::CalcArgs(e, p, v);
  EvtDateGet(e, v[0], static_cast<uint32_t>(v[1]));
}

void MapBuild(Engine& e, const char*) { EvtMapBuild(e); }

void MapUpdate(Engine& e, const char* p) {
  // The first and last values default to -1 and the middle three to 0, so omitting an argument
  // differs by position.
  int32_t v[5] = {-1, 0, 0, 0, -1};
  script::CalcArgs(e, p, v);
  EvtMapUpdate(e, v[0], v[1], v[2], v[3], v[4]);
}

void MapInput(Engine& e, const char* p) {
  Regs<6> r;
  script::CalcArgs(e, p, r.R);
  EvtMapInput(e, r.R);
}

void Rank(Engine& e, const char* p) {
  int32_t v[4] = {-1, -1, 0, 0};
  script::CalcArgs(e, p, v);
  EvtRank(e, v[0], v[1], v[2], static_cast<uint32_t>(v[3]));
}

struct SubEntry {
  int32_t Code;
  script::CmdHandler Handler;
};

// The search compares codes, so the order of rows is free, but with a repeated code the first row
// wins. A new sub-code needs both a constant above and a row here.
constexpr SubEntry kSubs[] = {
    {SubReset, Reset},
    {SubIconName, IconName},
    {SubIconAnim, IconAnim},
    {SubPlaceDef, PlaceDef},
    {SubEventDef, EventDef},
    {SubQueueClear, QueueClear},
    {SubQueueRemove, QueueRemove},
    {SubQueueRemoveIdx, QueueRemoveIdx},
    {SubQueueRemoveId, QueueRemoveId},
    {SubQueueGet, QueueGet},
    {SubQueueFindIdx, QueueFindIdx},
    {SubQueueFindId, QueueFindId},
    {SubQueueAddIdx, QueueAddIdx},
    {SubQueueAddId, QueueAddId},
    {SubQueueInsIdx, QueueInsIdx},
    {SubQueueInsId, QueueInsId},
    {SubPlanFree, PlanFreeSub},
    {SubRandState, RandState},
    {SubEventGet, EventGet},
    {SubEventSet, EventSet},
    {SubPackBytes, Packing<EvtPackBytes>},
    {SubUnpackBytes, Packing<EvtUnpackBytes>},
    {SubEventPack, Packing<EvtEventPack>},
    {SubEventUnpack, Packing<EvtEventUnpack>},
    {SubEventFind, EventFind},
    {SubAdvance, Advance},
    {SubQueueSort, QueueSort},
    {SubQueueHead, QueueHead},
    {SubQueuePop, QueuePop},
    {SubDateMove, DateMove},
    {SubDateSet, DateSet},
    {SubDateGet, DateGet},
    {SubMapBuild, MapBuild},
    {SubMapUpdate, MapUpdate},
    {SubMapInput, MapInput},
    {SubRank, Rank},
};

}  // namespace

// EvtCtrl sub, ...: the replay guard holds after the sub-code is read; an
// unknown sub-code does nothing.
void CmdEvtCtrl(Engine& e, const char* args) {
  int32_t sub = 0;
  const char* p = script::Calc(e, args, sub);
  // When the guard answers true, the remaining arguments are not evaluated and no handler runs.
  if (script::ReplayGuard(e)) return;
  for (const SubEntry& s : kSubs) {
    if (s.Code == sub) return s.Handler(e, p);
  }
}

std::span<const script::CmdEntry> EventCommands() {
  // Static because the returned span merely points at the table, which must outlive the call.
  static const script::CmdEntry kTable[] = {{"EvtCtrl", CmdEvtCtrl}};
  return kTable;
}

}  // namespace tavo::calendar
