#include "calendar/event_commands.h"

#include <cstring>

#include "calendar/events.h"
#include "calendar/map.h"
#include "calendar/plan.h"
#include "engine.h"
#include "script/args.h"
#include "script/executor.h"
#include "script/random.h"
#include "script/registers.h"

namespace tavo::calendar {

namespace {

// Sub-codes of EvtCtrl.
enum : int32_t {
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

void Name(Engine& e, const char*& p, char (&buf)[kEvtNameSize]) {
  std::memset(buf, 0, sizeof buf);
  p = script::GetStrArg(e, p, buf, sizeof buf);
}

void CopyName(char (&dst)[kEvtNameSize], const char (&src)[kEvtNameSize]) { std::memcpy(dst, src, sizeof dst); }

bool AddToQueue(Engine& e, int32_t q, int32_t pos, int32_t index) {
  if (index < 0) return false;
  return EvtQueueInsert(e, q, pos, index);
}

}  // namespace

void CmdEvtCtrl(Engine& e, const char* args) {
  int32_t sub = 0;
  const char* p = script::Calc(e, args, sub);
  if (script::ReplayGuard(e)) return;
  EvtState& s = e.calendar.Evt;
  switch (sub) {
    case SubReset: EvtReset(e); break;
    case SubIconName: {
      int32_t id = 0;
      char name[kEvtNameSize];
      p = script::Calc(e, p, id);
      Name(e, p, name);
      if (EvtIcon* icon = EvtIconFindOrAdd(e, id)) CopyName(icon->Name, name);
      break;
    }
    case SubIconAnim: {
      int32_t head[2] = {0, 0}, v[32] = {};
      p = script::CalcArgs(e, p, {head, 2});
      script::CalcArgs(e, p, {v, 32});
      if (head[1] != 0 && head[1] != 1) break;
      if (EvtIcon* icon = EvtIconFindOrAdd(e, head[0])) {
        for (int k = 0; k < 16; ++k) icon->Anim[head[1]][k] = {v[2 * k], v[2 * k + 1]};
      }
      break;
    }
    case SubPlaceDef: {
      int32_t id = 0, v[12] = {};
      char name[kEvtNameSize];
      p = script::Calc(e, p, id);
      Name(e, p, name);
      script::CalcArgs(e, p, {v, 12});
      if (EvtPlace* pl = EvtPlaceFindOrAdd(e, id)) {
        CopyName(pl->Name, name);
        int32_t* const f[12] = {&pl->X,    &pl->Y,    &pl->Z,    &pl->X2,   &pl->Y2,   &pl->Unused,
                                &pl->DivR, &pl->KeyR, &pl->DivG, &pl->KeyG, &pl->DivB, &pl->KeyB};
        for (int k = 0; k < 12; ++k) *f[k] = v[k];
      }
      break;
    }
    case SubEventDef: {
      int32_t id = 0, v[13] = {};
      char name[kEvtNameSize];
      Name(e, p, name);
      p = script::Calc(e, p, id);
      script::CalcArgs(e, p, {v, 13});
      if (EvtEvent* ev = EvtEventFindOrAdd(e, id)) {
        CopyName(ev->Name, name);
        int32_t* const f[13] = {&ev->FlagReg, &ev->Queue,  &ev->Priority, &ev->PlaceId,   &ev->IconId,
                                &ev->MaxPerIcon, &ev->Duration, &ev->Aux, &ev->Chance, &ev->MapLimit,
                                &ev->Weight[0], &ev->Weight[1], &ev->Weight[2]};
        for (int k = 0; k < 13; ++k) *f[k] = v[k];
      }
      break;
    }
    case SubQueueClear: {
      int32_t q = 0;
      script::Calc(e, p, q);
      EvtQueueClear(e, q);
      break;
    }
    case SubQueueRemove: {
      int32_t v[2] = {-1, -1};
      script::CalcArgs(e, p, {v, 2});
      EvtQueueRemove(e, v[0], v[1]);
      break;
    }
    case SubQueueRemoveIdx:
    case SubQueueRemoveId: {
      int32_t key = 0;
      script::Calc(e, p, key);
      if (sub == SubQueueRemoveIdx) {
        EvtQueueRemoveIdx(e, key);
      } else {
        EvtQueueRemoveId(e, key);
      }
      break;
    }
    case SubQueueGet: {
      int32_t v[3] = {-1, -1, -1};
      script::CalcArgs(e, p, {v, 3});
      if (v[0] < 0 || v[1] < 0 || v[1] >= kEvtQueueCount || v[2] < 0 || v[2] >= kEvtQueueSlots) break;
      script::RegSet(e, v[0], s.Saved.QueueEvent[v[1]][v[2]]);
      break;
    }
    case SubQueueFindIdx:
    case SubQueueFindId: {
      int32_t v[3] = {-1, -1, 0};
      script::CalcArgs(e, p, {v, 3});
      if (v[2] < 1) break;
      EvtQueueFind(e, v[0], v[1], v[2], sub == SubQueueFindId);
      break;
    }
    case SubQueueAddIdx:
    case SubQueueAddId: {
      int32_t v[2] = {-1, -1};
      script::CalcArgs(e, p, {v, 2});
      if (sub == SubQueueAddIdx) {
        if (v[1] >= 1) AddToQueue(e, v[0], kEvtQueueSlots - 1, v[1]);
      } else if (v[1] >= 0) {
        AddToQueue(e, v[0], kEvtQueueSlots - 1, EvtEventFirstWithId(e, v[1]));
      }
      break;
    }
    case SubQueueInsIdx:
    case SubQueueInsId: {
      int32_t v[3] = {-1, -1, -1};
      script::CalcArgs(e, p, {v, 3});
      if (sub == SubQueueInsIdx) {
        if (v[2] >= 1) AddToQueue(e, v[0], v[1], v[2]);
      } else if (v[2] >= 0) {
        AddToQueue(e, v[0], v[1], EvtEventFirstWithId(e, v[2]));
      }
      break;
    }
    case SubPlanFree: PlanFree(e); break;
    case SubRandState: {
      int32_t v[2] = {-1, 0};
      script::CalcArgs(e, p, {v, 2});
      if (v[1] != 0) script::RandomSeedTime(e);
      if (v[0] >= 0) script::RegSet(e, v[0], static_cast<int32_t>(e.script.RandomState));
      break;
    }
    case SubEventGet: {
      Regs<14> r;
      script::CalcArgs(e, p, {r.R, 14});
      EvtEventGet(e, r.R);
      break;
    }
    case SubEventSet: {
      int32_t index = -1;
      Regs<11> r;
      p = script::Calc(e, p, index);
      script::CalcArgs(e, p, {r.R, 11});
      EvtEventSet(e, index, r.R);
      break;
    }
    case SubPackBytes:
    case SubUnpackBytes:
    case SubEventPack:
    case SubEventUnpack: {
      int32_t first = -1;
      Regs<4> r;
      p = script::Calc(e, p, first);
      script::CalcArgs(e, p, {r.R, 4});
      if (sub == SubPackBytes) EvtPackBytes(e, first, r.R);
      if (sub == SubUnpackBytes) EvtUnpackBytes(e, first, r.R);
      if (sub == SubEventPack) EvtEventPack(e, first, r.R);
      if (sub == SubEventUnpack) EvtEventUnpack(e, first, r.R);
      break;
    }
    case SubEventFind: {
      Regs<2> r;
      script::CalcArgs(e, p, {r.R, 2});
      EvtEventFind(e, r.R[0], r.R[1]);
      break;
    }
    case SubAdvance: {
      int32_t v[2] = {-1, 0};
      script::CalcArgs(e, p, {v, 2});
      EvtAdvance(e, v[0], v[1]);
      break;
    }
    case SubQueueSort: EvtQueueSort(e); break;
    case SubQueueHead: {
      int32_t v[2] = {-1, -1};
      script::CalcArgs(e, p, {v, 2});
      if (v[0] < 0 || v[1] < 0 || v[1] >= kEvtQueueCount) break;
      script::RegSet(e, v[0], s.Saved.QueueLen[v[1]] > 0 ? s.Saved.QueueEvent[v[1]][0] : -1);
      break;
    }
    case SubQueuePop: {
      int32_t q = -1;
      script::Calc(e, p, q);
      EvtQueueRemove(e, q, 0);
      break;
    }
    case SubDateMove: {
      int32_t v[5] = {-1, 0, 0, 0, 0};
      script::CalcArgs(e, p, {v, 5});
      EvtDateMove(e, v[0], static_cast<uint32_t>(v[1]), v[2], v[3], v[4]);
      break;
    }
    case SubDateSet:
    case SubDateGet: {
      int32_t v[2] = {-1, 0};
      script::CalcArgs(e, p, {v, 2});
      if (sub == SubDateSet) {
        EvtDateSet(e, v[0], static_cast<uint32_t>(v[1]));
      } else {
        EvtDateGet(e, v[0], static_cast<uint32_t>(v[1]));
      }
      break;
    }
    case SubMapBuild: EvtMapBuild(e); break;
    case SubMapUpdate: {
      int32_t v[5] = {-1, 0, 0, 0, -1};
      script::CalcArgs(e, p, {v, 5});
      EvtMapUpdate(e, v[0], v[1], v[2], v[3], v[4]);
      break;
    }
    case SubMapInput: {
      Regs<6> r;
      script::CalcArgs(e, p, {r.R, 6});
      EvtMapInput(e, r.R);
      break;
    }
    case SubRank: {
      int32_t v[4] = {-1, -1, 0, 0};
      script::CalcArgs(e, p, {v, 4});
      EvtRank(e, v[0], v[1], v[2], static_cast<uint32_t>(v[3]));
      break;
    }
    default: break;
  }
}

std::span<const script::CmdEntry> EventCommands() {
  static const script::CmdEntry kTable[] = {{"EvtCtrl", CmdEvtCtrl}};
  return kTable;
}

}  // namespace tavo::calendar
