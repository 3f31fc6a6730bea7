#include "sprite/particles.h"

#include <algorithm>
#include <cstring>

#include "base/random.h"
#include "base/trig.h"
#include "display/cells.h"
#include "display/ext_prm.h"
#include "display/surface.h"
#include "engine.h"
#include "script/args.h"
#include "script/executor.h"
#include "script/registers.h"
#include "sprite/objects.h"
#include "sprite/particle_math.h"

namespace tavo::sprite {

namespace {

// Chips draw with objects 0-1499: 1500 is the main context, which must never
// be taken over or freed by a chip whatever its range says.
constexpr int kChipObjLimit = kMainContextId;

Obj* ChipObj(Engine& e, int64_t id) {
  return id >= 0 && id < kChipObjLimit ? ObjGet(e, static_cast<int>(id)) : nullptr;
}
void ChipObjFree(Engine& e, int64_t id) {
  if (id >= 0 && id < kChipObjLimit) ObjFree(e, static_cast<int>(id));
}

bool InUse(const Chip& c) { return c.OwnerId > 0; }

bool AnyInUse(const Engine& e) {
  for (int id = 1; id < ChipIdEnd(e); ++id)
    if (InUse(e.sprite.ChipTable[id])) return true;
  return false;
}
bool IsEmitter(const Chip& c, int id) { return c.OwnerId == id; }

// The emitter a particle reads its child fields from; a zero record when its
// owner id names nothing.
const Chip& OwnerOf(Engine& e, const Chip& c) {
  static constexpr Chip kNone = {};
  const Chip* o = ChipGet(e, c.OwnerId);
  return o ? *o : kNone;
}

uint32_t Rand(Engine& e, int32_t n) { return base::Random(e.script.RandomState, static_cast<uint32_t>(n)); }
// A jitter draw: nothing is drawn for an amplitude of 0.
int32_t Jitter(Engine& e, int32_t n) { return n ? static_cast<int32_t>(Rand(e, n)) : 0; }
uint32_t Abs32(int32_t v) { return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v); }
int32_t Low32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// While the hide mode is on, a chip object's new Show flag goes onto its show
// stack and the object is hidden.
void HidePush(Engine& e, Obj& o) {
  if (e.sprite.ChipHideMode != 1) return;
  if (o.ShowDepth >= 0 && o.ShowDepth < 3) o.ShowStack[o.ShowDepth++] = o.Show;
  o.Show = 0;
}

// The polar term of component k: the length shifted through the cosines and
// sines that byte k of the flags selects.
int32_t Polar(Engine& e, uint32_t flags, int k, const int32_t (&angles)[3], int32_t length) {
  const uint32_t bits = (flags >> (8 * k)) & 0xFF;
  if (!(bits & 0xFC)) return 0;
  int64_t t = length;
  for (int i = 0; i < 3; ++i) {
    if (bits & (4u << (2 * i))) t = (t * base::Cos16(angles[i])) >> 16;
    if (bits & (8u << (2 * i))) t = (t * base::Sin16(angles[i])) >> 16;
  }
  return Low32(t);
}

int32_t RangeDraw(Engine& e, const Chip& c, int k) {
  return WrapAdd(static_cast<int32_t>(Rand(e, WrapSub(c.StartMax[k], c.StartMin[k]))), c.StartMin[k]);
}

// (a x b) >> 16 with a 64-bit product.
int64_t Mul16(int64_t a, int64_t b) { return (a * b) >> 16; }

void StartPlace(Engine& e, Chip& c) {
  const int32_t mode = c.StartMode;
  int32_t* w = c.WorldPos;
  bool uniform[3] = {false, false, false};
  if (mode == 0x111) {  // sphere
    const int64_t rx = RangeDraw(e, c, 0), ry = RangeDraw(e, c, 1), rz = RangeDraw(e, c, 2);
    const int32_t a = static_cast<int32_t>(Rand(e, 65536)), b = static_cast<int32_t>(Rand(e, 65536));
    w[0] = Low32(Mul16(Mul16(base::Cos16(a), rx), base::Cos16(b)));
    w[1] = Low32(Mul16(base::Sin16(a), ry));
    w[2] = Low32(Mul16(base::Sin16(b), rz));
  } else if ((mode & 0xFF) == 0x11) {  // circle in x-y
    const int64_t rx = RangeDraw(e, c, 0), ry = RangeDraw(e, c, 1);
    const int32_t a = static_cast<int32_t>(Rand(e, 65536));
    w[0] = Low32(Mul16(base::Cos16(a), rx));
    w[1] = Low32(Mul16(base::Sin16(a), ry));
    uniform[2] = true;
  } else if ((mode & 0xFF0) == 0x110) {  // circle in y-z
    const int64_t ry = RangeDraw(e, c, 1), rz = RangeDraw(e, c, 2);
    const int32_t a = static_cast<int32_t>(Rand(e, 65536));
    w[1] = Low32(Mul16(base::Cos16(a), ry));
    w[2] = Low32(Mul16(base::Sin16(a), rz));
    uniform[0] = true;
  } else if ((mode & 0xF0F) == 0x101) {  // circle in x-z
    const int64_t rz = RangeDraw(e, c, 2), rx = RangeDraw(e, c, 0);
    const int32_t a = static_cast<int32_t>(Rand(e, 65536));
    w[2] = Low32(Mul16(base::Cos16(a), rz));
    w[0] = Low32(Mul16(base::Sin16(a), rx));
    uniform[1] = true;
  } else {
    uniform[0] = uniform[1] = uniform[2] = true;
  }
  for (int k = 0; k < 3; ++k)
    if (uniform[k]) w[k] = RangeDraw(e, c, k);
}

// The object every init kind starts with: one from the emitter's range, which
// becomes the particle's own range. -1 when the range has none left.
int InitObject(Engine& e, Chip& c) {
  const int o = ChipObjAlloc(e, c.OwnerId);
  c.ObjCursor = c.ObjFirst = o;
  c.ObjEnd = WrapAdd(c.ObjStep, o);
  if (o == -1) return -1;
  std::memcpy(c.DrawPos, c.WorldPos, sizeof c.DrawPos);
  return o;
}

// The picture of a sprite or twinkle: a cell of the sheet, or the whole
// surface anchored at its centre.
void InitPicture(Engine& e, Obj& o, int id, const Chip& c) {
  o.SrcSurf = c.SpriteSurf;
  if (const display::SurfRec* s = display::SurfGet(e, c.SpriteSurf)) {
    if (s->CellTable) {
      ObjSetCell(e, id, c.SpriteCell, -1);
    } else {
      o.SrcX = 0;
      o.SrcY = 0;
      o.SrcW = s->Width;
      o.SrcH = s->Height;
      o.AnchorX = s->Width / 2;
      o.AnchorY = s->Height / 2;
    }
  }
  o.AlphaMode = 2;  // additive
  o.Alpha = 255;
}

// Far sprites fade out over the last quarter of the depth range.
void DepthFade(Engine& e, Obj& o, int32_t d) {
  if (d > 65536) o.Show = 0;
  else if (d >= 49153) o.Alpha = (65536 - d) * 255 / 16384;
  else o.Alpha = 255;
  HidePush(e, o);
}

int KindNone(Engine&, Chip&) { return 0; }

int ChipSpawn(Engine& e, Chip& emitter);

int ChipInitSprite(Engine& e, Chip& c) {
  const int id = InitObject(e, c);
  if (id < 0) return 0;
  Obj* o = ChipObj(e, id);
  InitPicture(e, *o, id, c);
  c.Turn[2] = static_cast<int32_t>(Rand(e, 65536));
  const int32_t d = ChipProject(e, c);
  if (Obj* p = ChipObj(e, id)) DepthFade(e, *p, d);
  return 1;
}

int ChipInitTrail(Engine& e, Chip& c) {
  const int id = InitObject(e, c);
  if (id < 0) return 0;
  Obj* o = ChipObj(e, id);
  o->AlphaMode = 0;
  o->Alpha = 255;
  const int rec = display::ExtPrmAlloc(e, static_cast<uint32_t>(id));
  o->ExtPrmRec = rec;
  o->ExtMode = 7;
  display::ExtPrmCalc(e, rec, 1, 0x0FFFFF, 0);
  display::ExtPrmCalc(e, rec, 6, 1, 0);
  display::ExtPrmCalc(e, rec, 7, 0, 0);
  display::ExtPrmCalc(e, rec, 8, 0, 0);
  const int32_t a = static_cast<int32_t>(Rand(e, 65536));
  c.Turn[2] = a;
  const uint32_t v = Abs32(c.Velocity[1]);
  c.Velocity[0] = Low32(Mul16(int64_t{base::Random(e.script.RandomState, v)} >> 3, base::Cos16(a)));
  c.Velocity[2] = Low32(Mul16(int64_t{base::Random(e.script.RandomState, v)} >> 3, base::Sin16(a)));
  ChipProject(e, c);
  for (int k : {2, 4, 9, 11, 13}) {
    display::ExtPrmCalc(e, rec, k, o->PosX, 0);
    display::ExtPrmCalc(e, rec, k + 1, o->PosY, 0);
  }
  return 1;
}

int ChipInitTwinkle(Engine& e, Chip& c) {
  const int id = InitObject(e, c);
  if (id < 0) return 0;
  Obj* o = ChipObj(e, id);
  InitPicture(e, *o, id, c);
  const int32_t a = static_cast<int32_t>(Rand(e, 65536));
  const uint32_t v = Abs32(c.Velocity[1]);
  c.Velocity[0] = Low32((int64_t{base::Random(e.script.RandomState, v)} * base::Cos16(a) * 2) >> 16);
  c.Velocity[2] = Low32((int64_t{base::Sin16(a)} * base::Random(e.script.RandomState, v) * 2) >> 16);
  c.Turn[2] = static_cast<int32_t>(Rand(e, 65536));
  c.TwinklePhase = static_cast<int32_t>(Rand(e, 65536));
  ChipProject(e, c);
  return 1;
}

// Frees a particle that left the world, with its object: 0. Inside, it stays
// and is hidden while off the keep rectangle of the screen: 1.
int KeepTest(Engine& e, Chip& c, int id) {
  const int32_t* w = c.KeepWorld;
  bool inside = true;
  for (int k = 0; k < 3; ++k) inside = inside && c.WorldPos[k] >= w[2 * k] && c.WorldPos[k] <= w[2 * k + 1];
  if (!inside) {
    ChipObjFree(e, c.ObjCursor);
    ChipFree(e, id);
    return 0;
  }
  if (Obj* o = ChipObj(e, c.ObjCursor)) {
    const int32_t* s = c.KeepScreen;
    if (o->PosX < s[0] || o->PosX > s[1] || o->PosY < s[2] || o->PosY > s[3]) o->Show = 0;
    HidePush(e, *o);
  }
  return 1;
}

// The particle's object is gone (a script freed it): the particle goes too.
bool LostObject(Engine& e, int id) {
  Chip* c = ChipGet(e, id);
  if (ChipObj(e, c->ObjCursor)) return false;
  ChipFree(e, id);
  return true;
}

// About once in 100 frames a new heading.
void NewHeading(Engine& e, Chip& c) {
  if (Rand(e, 100) == 0) c.TurnRate[2] = static_cast<int32_t>(Rand(e, 65536));
}

int ChipUpdCamera(Engine& e, Chip& c) { return ChipCamera(e, c); }

int ChipUpdSprite(Engine& e, Chip& c) {
  const int id = static_cast<int>(&c - e.sprite.ChipTable);
  if (LostObject(e, id)) return 0;
  ChipMove(e, c);
  NewHeading(e, c);
  const int32_t d = ChipProject(e, c);
  if (Obj* o = ChipObj(e, c.ObjCursor)) DepthFade(e, *o, d);
  return KeepTest(e, c, id);
}

int ChipUpdTrail(Engine& e, Chip& c) {
  const int id = static_cast<int>(&c - e.sprite.ChipTable);
  if (LostObject(e, id)) return 0;
  ChipMove(e, c);
  ChipProject(e, c);
  Obj* o = ChipObj(e, c.ObjCursor);
  if (display::ExtPrm* r = display::ExtPrmGet(e, o->ExtPrmRec)) {
    int32_t* v = r->Value;
    // Each point takes the next one's place; the newest is where the particle is now.
    v[2] = v[9], v[3] = v[10];
    v[9] = v[11], v[10] = v[12];
    v[11] = v[13], v[12] = v[14];
    v[13] = v[4], v[14] = v[5];
    v[4] = o->PosX, v[5] = o->PosY;
  }
  return KeepTest(e, c, id);
}

int ChipUpdTwinkle(Engine& e, Chip& c) {
  const int id = static_cast<int>(&c - e.sprite.ChipTable);
  if (LostObject(e, id)) return 0;
  ChipMove(e, c);
  NewHeading(e, c);
  ChipProject(e, c);
  c.TwinklePhase = WrapAdd(c.TwinklePhase, static_cast<int32_t>(Rand(e, 512)));
  if (Obj* o = ChipObj(e, c.ObjCursor)) o->Alpha = 127 + (base::Sin16(c.TwinklePhase) >> 9);
  return KeepTest(e, c, id);
}

using KindFn = int (*)(Engine&, Chip&);
constexpr KindFn kSpawnRow[kChipKinds] = {KindNone, ChipSpawn, ChipInitSprite, ChipInitTrail, ChipInitTwinkle};
constexpr KindFn kUpdateRow[kChipKinds] = {KindNone, ChipUpdCamera, ChipUpdSprite, ChipUpdTrail, ChipUpdTwinkle};

// A kind number outside the table runs nothing.
int RunKind(Engine& e, const KindFn (&row)[kChipKinds], int32_t kind, Chip& c) {
  return kind >= 0 && kind < kChipKinds ? row[kind](e, c) : 0;
}

int ChipSpawn(Engine& e, Chip& emitter) {
  const int id = ChipNew(e, emitter.OwnerId);
  if (id < 1) return 0;
  Chip& c = e.sprite.ChipTable[id];
  c = emitter;
  c.ChipId = id;
  StartPlace(e, c);
  if (!RunKind(e, kSpawnRow, c.InitKind, c)) {
    ChipFree(e, id);
    return 0;
  }
  return 1;
}

void Preset(Chip& c, int kind, int32_t first, int32_t step, int32_t end, int32_t surface, int32_t size) {
  c.SpawnKind = 1;
  c.SpawnPeriod = 1;
  c.SpawnCount = kind == 1 ? 32 : 2;
  c.WarmUp = kind == 0 ? 250 : kind == 1 ? 100 : 400;
  c.InitKind = c.UpdateKind = kind + 2;
  c.SelfKind = 1;
  c.ObjFirst = first;
  c.ObjStep = step;
  c.ObjEnd = end;
  c.PrioMid = 70;
  c.PrioFar = 45;
  c.PrioNear = kind == 0 ? 95 : 90;
  const int32_t screen[4] = {-160, 960, -120, 720};
  std::memcpy(c.KeepScreen, screen, sizeof screen);
  const int32_t wide[6] = {-4608, 4608, -4608, 1536, -4608, 4608};
  const int32_t narrow[6] = {-1536, 1536, -4608, 1536, -1536, 1536};
  std::memcpy(c.KeepWorld, kind == 1 ? narrow : wide, sizeof wide);
  c.StartMode = 257;
  const int32_t minY = kind == 2 ? 1536 : -1536;
  c.StartMin[0] = 0, c.StartMin[1] = minY, c.StartMin[2] = 0;
  const int32_t maxXZ = kind == 0 ? 3072 : 1536;
  c.StartMax[0] = maxXZ, c.StartMax[1] = minY, c.StartMax[2] = maxXZ;
  c.Velocity[1] = kind == 0 ? 6 : kind == 1 ? 64 : -8;
  if (kind != 1) {
    c.Radius = 768;
    c.PosFlags = 0x880048;
    c.RadiusRate = 4;
    c.PosJitter[1] = kind == 0 ? 6 : 4;
    c.TurnAccel[0] = 256;
    c.TurnRateJitter[0] = 256;
    c.SpriteSurf = surface;
    c.SpriteSize = size;
  }
}

// Applies a register operation to a chip word; any other code reads the word
// into a register.
void WordOp(Engine& e, int32_t& w, int32_t value, int32_t op) {
  const uint32_t a = static_cast<uint32_t>(w), b = static_cast<uint32_t>(value);
  switch (static_cast<uint32_t>(op)) {
    case script::RegOpSet: w = value; break;
    case script::RegOpOr: w = static_cast<int32_t>(a | b); break;
    case script::RegOpAndNot: w = static_cast<int32_t>(a & ~b); break;
    case script::RegOpAnd: w = static_cast<int32_t>(a & b); break;
    case script::RegOpXor: w = static_cast<int32_t>(a ^ b); break;
    case script::RegOpAdd: w = static_cast<int32_t>(a + b); break;
    case script::RegOpSub: w = static_cast<int32_t>(a - b); break;
    case script::RegOpMul:
    case script::RegOpMulU: w = static_cast<int32_t>(a * b); break;
    case script::RegOpDiv: w = SafeDiv(w, value); break;
    case script::RegOpMod: w = SafeMod(w, value); break;
    case script::RegOpDivU: w = b == 0 ? 0 : static_cast<int32_t>(a / b); break;
    default:
      if (value >= 0) script::RegSet(e, value, w);
      break;
  }
}

// Reads n numeric arguments (each preset by the caller); false while the
// replay guard holds.
template <size_t N>
bool ReadArgs(Engine& e, const char* a, int32_t (&v)[N]) {
  script::CalcArgs(e, a, v);
  return !script::ReplayGuard(e);
}

void CmdChipMode(Engine& e, const char* args) {
  int32_t v[1] = {0};
  if (!ReadArgs(e, args, v)) return;
  e.sprite.ChipHideMode = v[0];
}

void CmdChipAlloc(Engine& e, const char* args) {
  int32_t v[7] = {0, -1, 0, 0, 0, 0, 0};  // reg, kind, first, step, end, surface, size
  if (!ReadArgs(e, args, v)) return;
  const int id = ChipNew(e, 0);
  if (id > 0) {
    Chip& c = e.sprite.ChipTable[id];
    c = Chip{};
    c.ChipId = c.OwnerId = id;
    c.ObjCursor = -1;
    if (v[1] >= 0 && v[1] <= 2) {
      Preset(c, v[1], v[2], v[3], v[4], v[5], v[6]);
      ChipView3D(e);
    }
  }
  if (v[0] >= 0) script::RegSet(e, v[0], id);
}

void CmdChipPrm(Engine& e, const char* args) {
  int32_t v[4] = {0, 0, 0, 0};  // id, word, value, op
  if (!ReadArgs(e, args, v)) return;
  Chip* c = ChipGet(e, v[0]);
  if (!c || !InUse(*c) || v[1] < 0 || v[1] >= kChipWords) return;
  int32_t w;
  char* at = reinterpret_cast<char*>(c) + 4 * v[1];
  std::memcpy(&w, at, 4);
  WordOp(e, w, v[2], v[3]);
  std::memcpy(at, &w, 4);
}

void CmdChipDel(Engine& e, const char* args) {
  int32_t v[1] = {0};
  if (!ReadArgs(e, args, v)) return;
  ChipFree(e, v[0]);
}

void CmdChipUpdate(Engine& e, const char* args) {
  int32_t v[1] = {0};
  if (!ReadArgs(e, args, v)) return;
  // Ten seconds of logic frames at most, and none once no chip is left: a
  // script's count of two billion must not hold the frame for minutes.
  const int32_t n = std::min(v[0], kChipUpdateMax);
  for (int32_t i = 0; i < n && AnyInUse(e); ++i) ChipUpdateAll(e);
}

}  // namespace

std::span<const script::CmdEntry> ChipCommands() {
  static const script::CmdEntry kTable[] = {
      {"ChipMode", CmdChipMode}, {"ChipAlloc", CmdChipAlloc},   {"ChipPrm", CmdChipPrm},
      {"ChipDel", CmdChipDel},   {"ChipUpdate", CmdChipUpdate},
  };
  return kTable;
}

int ChipIdEnd(const Engine& e) { return std::clamp(e.sprite.ChipUsedEnd, 1, kChipCount + 1); }

Chip* ChipGet(Engine& e, int id) { return id >= 1 && id <= kChipCount ? &e.sprite.ChipTable[id] : nullptr; }

int ChipNew(Engine& e, int owner) {
  State& s = e.sprite;
  const int id = s.ChipFreeHint;
  if (id < 1 || id > kChipCount) return 0;
  Chip& c = s.ChipTable[id];
  c.ChipId = id;
  c.OwnerId = owner ? owner : id;
  c.ObjCursor = -1;
  int next = id + 1;
  while (next <= kChipCount && InUse(s.ChipTable[next])) ++next;
  s.ChipFreeHint = next;
  s.ChipUsedEnd = std::max(s.ChipUsedEnd, id + 1);
  return id;
}

int ChipFree(Engine& e, int id) {
  State& s = e.sprite;
  if (id < 0 || id > kChipCount) return 0;
  if (id == 0 || IsEmitter(s.ChipTable[id], id)) {
    int freed = 0;
    const int end = ChipIdEnd(e);
    for (int i = 1; i < end; ++i) {
      Chip& c = s.ChipTable[i];
      if (!InUse(c) || (id != 0 && c.OwnerId != id)) continue;
      // An emitter's cursor names the object last given to one of its
      // particles: that one goes with its particle, and once the particle is
      // gone the id may belong to someone else, so it is left alone.
      if (!IsEmitter(c, i)) ChipObjFree(e, c.ObjCursor);
      s.ChipFreeHint = std::min(s.ChipFreeHint, i);
      c = Chip{};
      freed = 1;
    }
    if (id == 0) s.ChipUsedEnd = 1;
    return freed;
  }
  Chip& c = s.ChipTable[id];
  if (!InUse(c)) return 0;
  ChipObjFree(e, c.ObjCursor);
  s.ChipFreeHint = std::min(s.ChipFreeHint, id);
  c = Chip{};
  return 1;
}

int ChipObjAlloc(Engine& e, int emitterId) {
  Chip* em = ChipGet(e, emitterId);
  if (!em || !InUse(*em)) return -1;
  // 64-bit candidates: a range near the ends of the 32-bit numbers must not wrap.
  const int64_t first = em->ObjFirst, step = em->ObjStep, end = em->ObjEnd;
  const int64_t c = std::max<int64_t>(em->ObjCursor, first);
  auto take = [&](int64_t id) {
    if (id < 0 || id >= kChipObjLimit || !ObjAlloc(e, static_cast<int>(id))) return -1;
    em->ObjCursor = static_cast<int32_t>(id);
    return static_cast<int>(id);
  };
  if (!ChipObj(e, c)) return take(c);
  // Candidates at or past the object limit cannot be taken, which also bounds
  // the search; a step below 1 has no candidates.
  if (step < 1) return -1;
  for (int64_t id = c + step; id < end; id += step) {
    if (id >= kChipObjLimit) return -1;
    if (!ChipObj(e, id)) return take(id);
  }
  for (int64_t id = first; id < end && id < c; id += step) {
    if (id >= kChipObjLimit) return -1;
    if (!ChipObj(e, id)) return take(id);
  }
  return -1;
}

int ChipUpdateAll(Engine& e) {
  Chip* t = e.sprite.ChipTable;
  int result = 0;
  // Both walks may spawn chips past their place, which they then visit.
  for (int id = 1; id < ChipIdEnd(e); ++id)
    if (IsEmitter(t[id], id)) result |= RunKind(e, kUpdateRow, t[id].SelfKind, t[id]);
  for (int id = 1; id < ChipIdEnd(e); ++id) {
    Chip& c = t[id];
    if (!InUse(c)) continue;
    if (!IsEmitter(c, id)) {
      result |= RunKind(e, kUpdateRow, c.UpdateKind, c);
      continue;
    }
    if (c.SpawnTimer < c.SpawnPeriod) ++c.SpawnTimer;
    if (c.SpawnTimer >= c.SpawnPeriod) {
      // The table holds 4096 chips: more spawns than that in one go cannot add
      // any, so a script's huge count costs no more than a full table.
      const int32_t count = std::min(c.SpawnCount, kChipCount);
      for (int32_t i = 0; i < count; ++i) result |= RunKind(e, kSpawnRow, c.SpawnKind, c);
      c.SpawnTimer = 0;
    }
  }
  return result;
}

int ChipMove(Engine& e, Chip& c) {
  const Chip& E = OwnerOf(e, c);
  // Velocity stage.
  c.RadiusRate = WrapAdd(c.RadiusRate, WrapAdd(c.RadiusAccel, Jitter(e, c.RadiusRateJitter)));
  for (int k = 0; k < 3; ++k) {
    c.Velocity[k] = WrapAdd(c.Velocity[k], WrapAdd(WrapAdd(c.Accel[k], Jitter(e, c.VelJitter[k])), E.ChildForce[k]));
    c.TurnRate[k] = WrapAdd(c.TurnRate[k], WrapAdd(c.TurnAccel[k], Jitter(e, c.TurnRateJitter[k])));
    c.Velocity[k] = WrapAdd(c.Velocity[k], Polar(e, static_cast<uint32_t>(c.VelFlags), k, c.TurnAccel, c.RadiusAccel));
  }
  // Position stage.
  c.Radius = WrapAdd(c.Radius, WrapAdd(c.RadiusRate, Jitter(e, c.RadiusJitter)));
  for (int k = 0; k < 3; ++k) {
    c.WorldPos[k] = WrapAdd(c.WorldPos[k], WrapAdd(WrapAdd(c.Velocity[k], Jitter(e, c.PosJitter[k])), E.ChildDrift[k]));
    c.Turn[k] = WrapAdd(c.Turn[k], WrapAdd(c.TurnRate[k], Jitter(e, c.TurnJitter[k])));
    c.WorldPos[k] = WrapAdd(c.WorldPos[k], Polar(e, static_cast<uint32_t>(c.PosFlags), k, c.TurnRate, c.RadiusRate));
  }
  // The drawn place.
  for (int k = 0; k < 3; ++k)
    c.DrawPos[k] = WrapAdd(WrapAdd(c.WorldPos[k], E.ChildOffset[k]),
                           Polar(e, static_cast<uint32_t>(c.DrawFlags), k, c.Turn, c.Radius));
  return 1;
}

int32_t ChipProject(Engine& e, Chip& c) {
  const View3D& view = e.sprite.View;
  Vec3 v = {static_cast<float>(c.DrawPos[0]) / 256.0f, static_cast<float>(c.DrawPos[1]) / 256.0f,
            static_cast<float>(c.DrawPos[2]) / 256.0f};
  VecTransform(v, v, view.ViewMatrix);
  Vec3 q = {1.0f, 0.0f, v.z};
  VecProject(v, v, view.ProjMatrix);
  VecProject(q, q, view.ProjMatrix);
  const bool inDepth = v.z <= 1.0f && v.z >= -1.0f;
  int32_t x = 0, y = 0, prio = 0, zoom = 0;
  if (inDepth) {
    ScreenMap(e, v, x, y);
    const double vz = v.z;
    prio = vz >= 0.0 ? WrapAdd(c.PrioMid, FloatToInt32(static_cast<double>(WrapSub(c.PrioFar, c.PrioMid)) * vz))
                     : WrapSub(c.PrioMid, FloatToInt32(static_cast<double>(WrapSub(c.PrioNear, c.PrioMid)) * vz));
    zoom = FloatToInt32((static_cast<double>(view.ScreenScale3D[0]) * q.x * 800.0 + view.ScreenOrigin3D[0]) *
                                c.SpriteSize * static_cast<double>(1.9073486e-08f) * 65536.0);
  }
  int32_t result = INT32_MIN;
  bool first = true;
  // Only object ids 0-1499 can be a chip's.
  const int64_t from = std::max<int64_t>(c.ObjFirst, 0), to = std::min<int64_t>(c.ObjEnd, kChipObjLimit);
  for (int64_t id = from; id < to; ++id) {
    Obj* o = ChipObj(e, id);
    if (!o) continue;
    if (inDepth) {
      o->PosX = x;
      o->PosY = y;
      o->Priority = prio;
      o->ZoomX = o->ZoomY = zoom;
      o->Show = 1;
    } else {
      o->Show = 0;
    }
    o->Dirty = 1;
    HidePush(e, *o);
    if (first) result = FloatToInt32(static_cast<double>(v.z) * 65536.0);
    first = false;
  }
  return result;
}

}  // namespace tavo::sprite
