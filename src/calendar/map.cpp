// The map screen: the map picture, a hidden hit picture, two panels (one
// growing out of the place under the pointer, one shrinking back) and one
// animated marker per place at which an event of queue 2 waits. Everything
// kept between frames is in the saved map entries, so a loaded game reopens
// the map as it was; every index read from them is checked, since a save may
// hold anything.
#include "calendar/map.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "base/random.h"
#include "calendar/state.h"
#include "display/cells.h"
#include "display/ext_prm.h"
#include "display/picture.h"
#include "display/surface.h"
#include "engine.h"
#include "input/state.h"
#include "saves/global_data.h"
#include "saves/pages.h"
#include "script/registers.h"
#include "sound/pcm.h"
#include "sprite/object_threads.h"
#include "sprite/objects.h"

namespace tavo::calendar {

namespace {

// The low byte of a marker's kind is its number, 0x2100 to 0x2109, so code that wants any marker
// must mask the kind with 0xFF00 first.
enum : int32_t {
  KindMap = 0x1100,
  KindHit = 0x1200,
  KindRising = 0x1300,
  KindFalling = 0x1400,
  KindMarker = 0x2100,
};

// PanelRising and PanelRisen belong to the rising entry and PanelFalling to the falling one;
// PanelIdle is shared and means hidden.
enum : int32_t { PanelIdle = 0, PanelRising = 0x100, PanelRisen = 0x200, PanelFalling = 0x300 };

enum : uint32_t {
  VisMap = 0x1,         // the map picture and the risen panel
  VisMarkers = 0x1000,  // the markers
  VisPanels = 0x4000,   // the rising and the falling panel
};

// The map and the hit picture use the same number for their object and their surface; the panels
// and markers do not.
constexpr int kMapObj = 502, kHitObj = 503, kRisingObj = 515, kFallingObj = 516, kMarkerObj = 520;
constexpr int kMarkerSurf = 500, kMaskSurf = 501, kRisingSurf = 510, kFallingSurf = 511;
// Markers take the object ids 520 to 529 and the map entries 4 to 13, after the four fixed
// entries, so raising this needs room in both.
constexpr int kMarkerMax = 10;
constexpr int kMapAnimValue = 5;  // global value: below 1 cuts the timed phases short
constexpr int kAnimFrames = 16;

const EvtPlace kNoPlace{};
const EvtIcon kNoIcon{};

EvtSaved& Saved(Engine& e) { return e.calendar.Evt.Saved; }

// The count comes from the save, so it is forced into the table's range before a loop uses it.
int32_t EntryCount(Engine& e) {
  const int32_t n = Saved(e).MapCount;
  return n < 0 ? 0 : n > kEvtMapEntryMax ? kEvtMapEntryMax : n;
}

// Place and icon of an entry; an index outside the table reads as an empty
// record (a full table answers its size for an id it does not hold).
const EvtPlace& PlaceOf(Engine& e, int32_t i) {
  return i >= 0 && i < kEvtPlaceMax ? e.calendar.Evt.Places[i] : kNoPlace;
}
const EvtIcon& IconOf(Engine& e, int32_t i) { return i >= 0 && i < kEvtIconMax ? e.calendar.Evt.Icons[i] : kNoIcon; }
int32_t AuxOf(Engine& e, int32_t ev) { return ev >= 0 && ev < kEvtEventMax ? e.calendar.Evt.Events[ev].Aux : 0; }

// Row and Frame turn a saved value into a valid index of an icon's Anim table: whatever is out of
// range reads as 0.
int Row(const EvtMapEntry& m) { return m.Row == 1 ? 1 : 0; }
int Frame(const EvtMapEntry& m) { return m.Frame >= 0 && m.Frame < kAnimFrames ? m.Frame : 0; }

// The number is padded to three digits, so 7 loads "mppos007"; the buffer also holds the longest
// 32-bit value with its sign.
void LoadMapPicture(Engine& e, int surface, int32_t n, int32_t /*aux*/) {
  char name[24];
  std::snprintf(name, sizeof name, "mppos%03d", n);
  display::DXGLloadSurf(e, static_cast<uint32_t>(surface), name, 0);
}

// True while skipping is active, when the global value is below 1 or when a key was just pressed;
// NextPhase then leaves a timed phase at once.
bool FastForward(Engine& e) {
  return (e.core.SysState & core::SysSkipActive) != 0 || saves::GblValueGet(e, kMapAnimValue) < 1 ||
         e.input.KeyMasks.Current[input::KmPressed] != 0;
}

// A surface that does not exist counts as 0 by 0, which leaves a panel empty instead of failing.
void SurfSize(Engine& e, int surface, int32_t& w, int32_t& h) {
  const display::SurfRec* s = display::SurfGet(e, surface);
  w = s ? s->Width : 0;
  h = s ? s->Height : 0;
}

// Source rectangle and anchor from the whole of a panel surface.
void PanelSource(Engine& e, sprite::Obj* o, int surface) {
  int32_t w, h;
  SurfSize(e, surface, w, h);
  o->SrcX = o->SrcY = 0;
  o->SrcW = w;
  o->SrcH = h;
  // With the anchor in the middle, the panel grows and shrinks around its centre while Placement
  // moves it.
  o->AnchorX = w / 2;
  o->AnchorY = h / 2;
}

sprite::Obj* MakeObj(Engine& e, int id, uint32_t inval, uint32_t redraw, int surf, int32_t w, int32_t h,
                     int32_t ax, int32_t ay, int32_t priority) {
  sprite::Obj* o = sprite::ObjAlloc(e, id);
  if (!o) return nullptr;
  o->InvalGroups = inval;
  o->RedrawGroups = redraw;
  o->SrcSurf = surf;
  o->SrcX = o->SrcY = 0;
  o->SrcW = w;
  o->SrcH = h;
  o->PosX = o->PosY = 0;
  o->AnchorX = ax;
  o->AnchorY = ay;
  o->Priority = priority;
  return o;
}

// Sets Show from one bit of the visibility word and marks the object dirty only when the state
// really changes.
void ShowFollows(sprite::Obj* o, uint32_t vis, uint32_t bit) {
  if (!o) return;
  const bool want = (vis & bit) != 0;
  if (want && !o->Show) {
    o->Show = 1;
    o->Dirty = 1;
  } else if (!want && o->Show) {
    o->Show = 0;
    o->Dirty = 1;
  }
}

void Hide(sprite::Obj* o) {
  if (o && o->Show) {
    o->Show = 0;
    o->Dirty = 1;
  }
}

// Goes from a at step 0 to b at step 8. From 100 to 200, step 2 gives (600 + 400) / 8 = 125.
int32_t Lerp8(int32_t a, int32_t b, int32_t s) {
  // In 64 bits, so far-off places cannot wrap.
  return static_cast<int32_t>((int64_t{a} * (8 - s) + int64_t{b} * s) / 8);
}

void Placement(Engine& e, sprite::Obj* o, const EvtMapEntry& m, int32_t s) {
  if (!o) return;
  const EvtPlace& p = PlaceOf(e, m.Place);
  o->PosX = Lerp8(p.X, p.X2, s);
  o->PosY = Lerp8(p.Y, p.Y2, s);
  o->ZoomX = o->ZoomY = s * 65536 / 8;
  o->Dirty = 1;
}

// Compares the full kind, so it suits the fixed entries. The result is null when a loaded table
// lacks the entry, and callers have to test for that.
EvtMapEntry* FirstOfKind(Engine& e, int32_t kind) {
  const int32_t n = EntryCount(e);
  for (int32_t i = 0; i < n; ++i)
    if (Saved(e).MapEntry[i].Kind == kind) return &Saved(e).MapEntry[i];
  return nullptr;
}

// The falling panel takes over from where the rising one stands.
void HandOver(Engine& e) {
  EvtMapEntry* h = FirstOfKind(e, KindRising);
  EvtMapEntry* f = FirstOfKind(e, KindFalling);
  if (!h || !f) return;
  f->Substate = PanelFalling;
  f->Event = h->Event;
  f->Place = h->Place;
  // A panel caught while still rising shrinks from the step it had reached, for example 3, so it
  // does not jump; a risen one starts from 8. The rising entry must therefore still hold its old
  // state here, and callers change it only afterwards.
  f->Step = h->Substate == PanelRising ? h->Step : 8;
}

// The object id an entry of this kind is made with, -1 for none.
int32_t OwnObject(const EvtMapEntry& m) {
  switch (m.Kind) {
    case KindMap: return kMapObj;
    case KindHit: return kHitObj;
    case KindRising: return kRisingObj;
    case KindFalling: return kFallingObj;
    default:
      return m.Kind >= KindMarker && m.Kind < KindMarker + kMarkerMax ? kMarkerObj + (m.Kind - KindMarker) : -1;
  }
}

// The visibility word of a phase; the markers show over a shown map from the
// choosing phases on, where their rising, sinking and chosen shapes are made.
uint32_t Visibility(uint32_t phase) {
  // Phases that are not listed give 0, which hides the map, the panels and the markers together.
  uint32_t vis = 0;
  switch (phase) {
    case 0x100: case 0x101: case 0x102: case 0x104:
    case 0x200: case 0x203: case 0x204: case 0x205:
    case 0x300: case 0x301: case 0x302: case 0x304:
    case 0x400:
      vis = VisMap;
      break;
    // Only these two phases show moving panels; a panel that has finished rising follows the whole
    // word instead, see UpdateRising.
    case 0x201: case 0x202: vis = VisMap | VisPanels; break;
    default: break;
  }
  if ((vis & VisMap) && phase >= 0x200) vis |= VisMarkers;
  return vis;
}

void UpdateMap(Engine& e, const EvtMapEntry& m, uint32_t vis, uint32_t phase, uint32_t counter) {
  sprite::Obj* o = sprite::ObjGet(e, m.Object);
  if (!o) return;
  ShowFollows(o, vis, VisMap);
  // The fade-in: fully transparent for 30 updates, then 45 updates of rising alpha, then opaque
  // until NextPhase ends the phase. The high priority lasts only as long as this phase; the others
  // put it back to 0.
  if (phase == 0x100) {
    const int32_t d = static_cast<int32_t>(counter) - 30;
    o->Priority = 999999;
    if (d < 0) {
      o->AlphaMode = 1;
      o->Alpha = 0;
    } else if (d < 45) {
      o->AlphaMode = 1;
      // The square makes the fade start slowly: d = 30 gives 900 * 255 / 2025 = 113, and the last
      // step, d = 44, gives 243.
      o->Alpha = d * d * 255 / 2025;
      // Position and anchor are the same point, the middle of the 800 by 600 picture, so at full
      // size the picture still starts at 0, 0. The later phases can leave both as they are.
      o->PosX = o->AnchorX = 400;
      o->PosY = o->AnchorY = 300;
      o->ZoomX = o->ZoomY = 0x10000;
    } else {
      o->AlphaMode = 0;
      o->Alpha = 255;
      o->ZoomX = o->ZoomY = 0x10000;
    }
  } else {
    o->AlphaMode = 0;
    o->Alpha = 255;
    o->ZoomX = o->ZoomY = 0x10000;
    o->Priority = 0;
  }
  o->Dirty = 1;
}

void UpdateRising(Engine& e, EvtMapEntry& m, uint32_t vis) {
  sprite::Obj* o = sprite::ObjGet(e, m.Object);
  if (m.Substate == PanelRising) {
    ShowFollows(o, vis, VisPanels);
    // Step 0 is how EvtMapInput asks for a new panel. The picture is loaded here, once per
    // opening, and the source rectangle is taken again because its size may differ.
    if (m.Step <= 0) {
      m.Step = 0;
      LoadMapPicture(e, kRisingSurf, PlaceOf(e, m.Place).Id, AuxOf(e, m.Event));
      if (o) PanelSource(e, o, kRisingSurf);
    }
    // The clamp keeps a saved step in range. Counting from 0, the eighth update reaches step 8 and
    // the panel stands at X2, Y2 in full size.
    m.Step = (m.Step > 7 ? 7 : m.Step) + 1;
    if (m.Step > 7) {
      const EvtPlace& p = PlaceOf(e, m.Place);
      if (o) {
        o->PosX = p.X2;
        o->PosY = p.Y2;
        o->ZoomX = o->ZoomY = 0x10000;
        o->Dirty = 1;
      }
      m.Substate = PanelRisen;
    } else {
      Placement(e, o, m, m.Step);
    }
  } else if (m.Substate == PanelRisen) {
    // A risen panel stays up in every phase that shows anything, so the word is reduced to a
    // single bit instead of testing VisPanels.
    ShowFollows(o, vis != 0 ? 1u : 0u, 1u);
  } else {
    Hide(o);
  }
}

void UpdateFalling(Engine& e, EvtMapEntry& m, uint32_t vis) {
  sprite::Obj* o = sprite::ObjGet(e, m.Object);
  if (m.Substate != PanelFalling) {
    Hide(o);
    return;
  }
  ShowFollows(o, vis, VisPanels);
  // Shrinks two steps per update, twice as fast as the rise: from 8 it shows steps 6, 4 and 2 and
  // is hidden on the fourth update. An odd start such as 3 shows step 1 and then ends below 1.
  m.Step = (m.Step > 8 ? 8 : m.Step < 0 ? 0 : m.Step) - 2;
  if (m.Step < 1) {
    Hide(o);
    m.Substate = PanelIdle;
    return;
  }
  if (o) PanelSource(e, o, kFallingSurf);
  Placement(e, o, m, m.Step);
}

// Runs the marker's animation; a frame time of 0 counts as 1 and a row that
// runs past its last frame starts again, so the loop always ends inside the row.
void Animate(Engine& e, EvtMapEntry& m) {
  // EvtMapInput only sets Row; the change is noticed here, and the new row starts from its first
  // frame.
  if (m.Row != m.LastRow) {
    m.Frame = 0;
    m.Ticks = 0;
    m.LastRow = m.Row;
  }
  const EvtIcon& icon = IconOf(e, m.Icon);
  const int row = Row(m);
  m.Frame = Frame(m);
  // The maximum is reset as well, because adding 1 to it would overflow.
  if (m.Ticks < 0 || m.Ticks == INT32_MAX) m.Ticks = 0;
  m.Ticks += 1;
  // The time is read once, from the frame shown on entry, and a negative one counts by its size.
  // INT32_MIN has no positive counterpart, so it is replaced before abs.
  const int32_t time = icon.Anim[row][m.Frame].Ticks;
  const int32_t t = time == 0 ? 1 : time == INT32_MIN ? INT32_MAX : std::abs(time);
  // One pass over the row at most per update: a save may hold a huge count.
  for (int guard = 0; m.Ticks >= t; ++guard) {
    if (guard == kAnimFrames) {
      m.Ticks = 0;
      break;
    }
    m.Ticks -= t;
    m.Frame = m.Frame + 1 < kAnimFrames ? m.Frame + 1 : 0;
    const int32_t cell = icon.Anim[row][m.Frame].Cell;
    // A negative cell is a jump back by that many frames, not a picture: -5 in frame 5 leads to
    // frame 0, and a jump past the start also ends there. If the target holds a negative cell too,
    // the object keeps the cell it has.
    if (cell < 0) {
      const int32_t to = m.Frame + cell;
      m.Frame = to >= 0 ? to : 0;
    }
    if (icon.Anim[row][m.Frame].Cell >= 0) sprite::ObjSetCell(e, m.Object, icon.Anim[row][m.Frame].Cell, -1);
  }
}

// Sinks a marker into the ground by part / whole of its height; a negative part hides all of it,
// and part 0 none. With a height of 60, 5 of 15 takes 20 rows off the source and moves the object
// 20 down, so at full size its lower edge stays in place.
void Cut(Engine& e, const EvtMapEntry& m, int32_t y, int32_t part, int32_t whole) {
  sprite::Obj* o = sprite::ObjGet(e, m.Object);
  if (!o) return;
  // The cell is set again first, since SrcH is reduced in place below and the cut must not add up
  // from one update to the next.
  const int32_t cell = IconOf(e, m.Icon).Anim[Row(m)][Frame(m)].Cell;
  if (cell >= 0) sprite::ObjSetCell(e, m.Object, cell, -1);
  int32_t c = 0;
  if (part < 0) {
    c = o->SrcH;
  } else if (whole > 0) {
    c = static_cast<int32_t>(int64_t{o->SrcH} * part / whole);
  }
  o->SrcH -= c;
  o->PosY = y + c;
  o->Dirty = 1;
}

// chosen is an index into the map entries, not a marker number: the first marker is entry 4.
void UpdateMarker(Engine& e, int32_t index, EvtMapEntry& m, uint32_t vis, uint32_t phase, uint32_t counter,
                  int32_t chosen) {
  Animate(e, m);
  sprite::Obj* o = sprite::ObjGet(e, m.Object);
  ShowFollows(o, vis, VisMarkers);
  const int32_t y = PlaceOf(e, m.Place).Y;
  const int32_t c = static_cast<int32_t>(counter);
  constexpr int32_t kWhole = -1;
  if (phase == 0x200) {
    // Rolled once, in the phase's first update, so the markers come up at different moments. A
    // delay of 10 leaves a marker hidden up to counter 9, four fifths hidden at 13 and whole from
    // 25.
    int32_t& delay = e.calendar.Evt.MapDelay[index];
    if (counter == 0) delay = static_cast<int32_t>(base::Random(e.script.RandomState, 6)) * 5;
    const int32_t d = c - delay;
    if (d < 0) {
      Cut(e, m, y, kWhole, 0);
    } else if (d < 15) {
      Cut(e, m, y, 15 - d, 15);
    } else {
      Cut(e, m, y, 0, 1);
    }
  } else if (phase == 0x202) {
    // After a choice the chosen marker stays and the others sink within 8 updates; at counter 2 a
    // quarter of each is gone.
    if (index == chosen) {
      Cut(e, m, y, 0, 1);
    } else if (c < 8) {
      Cut(e, m, y, c, 8);
    } else {
      Cut(e, m, y, kWhole, 0);
    }
  } else if (phase == 0x203 || phase == 0x204 || (phase >= 0x300 && phase <= 0x304) ||
             (phase >= 0x400 && phase <= 0x404)) {
    // In the phases after the choice only the chosen marker has any height left.
    Cut(e, m, y, index == chosen ? 0 : kWhole, index == chosen ? 1 : 0);
  } else {
    Cut(e, m, y, 0, 1);
  }
}

// The phase the update moves to, or the phase itself for none.
uint32_t NextPhase(Engine& e, uint32_t phase, uint32_t counter) {
  switch (phase) {
    case 0: return 1;
    case 2: case 4: return 3;
    // The counter starts at 0, so this phase lasts 90 updates, and the two other timed ones last
    // 30 and 10.
    case 0x100: return counter + 1 >= 90 || FastForward(e) ? 0x101 : phase;
    case 0x102: case 0x104: return 0x103;
    case 0x200: return counter + 1 >= 30 || FastForward(e) ? 0x201 : phase;
    case 0x202: return counter + 1 >= 10 || FastForward(e) ? 0x203 : phase;
    case 0x204: case 0x205: return 0x203;
    case 0x300: return 0x301;
    case 0x302: case 0x304: return 0x303;
    case 0x400: return 0x401;
    case 0x402: case 0x404: return 0x403;
    // Phases such as 0x101 or 0x201 rest here until the state register is given another phase from
    // outside.
    default: return phase;
  }
}

// The rectangle as drawn, with right and bottom edges outside. Position 400, anchor 50, width 100
// and half zoom cover 375 to 424. A marker cut to height 0 cannot be hit, as its top and bottom
// coincide.
bool InRect(const sprite::Obj& o, int32_t px, int32_t py) {
  const int64_t left = o.PosX - int64_t{o.AnchorX} * o.ZoomX / 65536;
  const int64_t right = o.PosX + (int64_t{o.SrcW} - o.AnchorX) * o.ZoomX / 65536;
  const int64_t top = o.PosY - int64_t{o.AnchorY} * o.ZoomY / 65536;
  const int64_t bottom = o.PosY + (int64_t{o.SrcH} - o.AnchorY) * o.ZoomY / 65536;
  return left <= px && px < right && top <= py && py < bottom;
}

// A colour test: a key below 0 is off, and a divisor of 0 matches nothing.
bool ColourMatch(uint32_t channel, int32_t div, int32_t key) {
  // The division puts a band of channel values under one key: with divisor 50, key 4 matches 200
  // to 249.
  return key >= 0 && div != 0 && static_cast<int64_t>(channel) / div == key;
}

}  // namespace

void EvtMapBuild(Engine& e) {
  EvtSaved& s = Saved(e);
  // Only the objects the screen made are freed: an entry of a damaged save
  // must not take the main context or a script's object with it.
  for (int32_t i = 0; i < EntryCount(e); ++i)
    if (s.MapEntry[i].Object == OwnObject(s.MapEntry[i])) sprite::ObjFree(e, s.MapEntry[i].Object);
  for (EvtMapEntry& m : s.MapEntry) m = EvtMapEntry{};
  s.MapCount = 0;

  s.MapEntry[0] = {KindMap, 0, 0, 0, kMapObj, 0, 0, 0, 0, 0, 0};
  MakeObj(e, kMapObj, 0x12, 0x10, kMapObj, 800, 600, 0, 0, 0);
  // The hit picture has no redraw groups and EvtMapUpdate skips its kind; it serves only the pixel
  // lookup in EvtMapInput.
  s.MapEntry[1] = {KindHit, 0, 0, 0, kHitObj, 0, 0, 0, 0, 0, 0};
  MakeObj(e, kHitObj, 0, 0, kHitObj, 800, 600, 0, 0, 0);
  const struct {
    int32_t kind;
    int obj, surf;
    int32_t priority;
  } panels[2] = {{KindRising, kRisingObj, kRisingSurf, 951}, {KindFalling, kFallingObj, kFallingSurf, 950}};
  for (int k = 0; k < 2; ++k) {
    s.MapEntry[2 + k] = {panels[k].kind, 0, 0, -1, panels[k].obj, PanelIdle, 0, 0, 0, 0, 0};
    // Picture 999 is loaded before the size is read, so the panel objects start with its
    // measurements; the real pictures come later.
    LoadMapPicture(e, panels[k].surf, 999, 0);
    int32_t w, h;
    SurfSize(e, panels[k].surf, w, h);
    MakeObj(e, panels[k].obj, 0x12, 0x10, panels[k].surf, w, h, w / 2, h / 2, panels[k].priority);
  }
  s.MapCount = 4;

  const EvtState& ev = e.calendar.Evt;
  const int32_t qlen = s.QueueLen[2] < 0 ? 0 : s.QueueLen[2] > kEvtQueueSlots ? kEvtQueueSlots : s.QueueLen[2];
  int32_t budget = kMarkerMax;
  int32_t n = 0;
  for (int32_t slot = 0; slot < qlen && budget > 0; ++slot) {
    const int32_t evIndex = s.QueueEvent[2][slot];
    if (evIndex < 0 || evIndex >= kEvtEventMax) continue;
    const EvtEvent& event = ev.Events[evIndex];
    bool taken = false;
    // One marker per place: the first event in the queue wins and later ones for the same place
    // are passed over.
    for (int32_t i = 4; i < s.MapCount && !taken; ++i)
      taken = PlaceOf(e, s.MapEntry[i].Place).Id == event.PlaceId;
    if (taken) continue;

    const int32_t iconNum = ev.IconNum < 0 ? 0 : ev.IconNum > kEvtIconMax ? kEvtIconMax : ev.IconNum;
    const int32_t placeNum = ev.PlaceNum < 0 ? 0 : ev.PlaceNum > kEvtPlaceMax ? kEvtPlaceMax : ev.PlaceNum;
    // An id that is not found keeps the number of records as its index, which PlaceOf and IconOf
    // can take even when the table is full.
    int32_t icon = iconNum, place = placeNum;
    for (int32_t i = 0; i < iconNum; ++i)
      if (ev.Icons[i].Id == event.IconId) {
        icon = i;
        break;
      }
    for (int32_t i = 0; i < placeNum; ++i)
      if (ev.Places[i].Id == event.PlaceId) {
        place = i;
        break;
      }
    EvtMapEntry& m = s.MapEntry[4 + n];
    m = EvtMapEntry{};
    m.Kind = KindMarker + n;
    m.Event = evIndex;
    m.Icon = icon;
    m.Place = place;
    m.Object = kMarkerObj + n;
    // Raised inside the loop, so the search for a taken place sees this marker on the next pass.
    s.MapCount = 5 + n;
    // An event's limit counts its own marker. With 10 left, a limit of 3 leaves room for two more;
    // a limit of 1 or less makes this marker the last.
    budget = (event.MapLimit < budget ? (event.MapLimit < 0 ? 0 : event.MapLimit) : budget) - 1;

    // An icon past a full table has no frames to show.
    if (icon > 0 && icon < kEvtIconMax) {
      const EvtPlace& p = PlaceOf(e, place);
      sprite::Obj* o = MakeObj(e, m.Object, 0x12, 0x10, kMarkerSurf, 0, 0, 0, 0, 0);
      if (o) {
        sprite::ObjSetCell(e, m.Object, ev.Icons[icon].Anim[0][0].Cell, kMarkerSurf);
        o->PosX = p.X;
        o->PosY = p.Y;
        o->Priority = p.Z;
        o->ExtPrmRec = display::ExtPrmAlloc(e, static_cast<uint32_t>(m.Object));
        o->ExtMode = 3;
        const int32_t prm[5] = {kMaskSurf, 1, 0, 0, 0};
        for (int k = 0; k < 5; ++k) display::ExtPrmCalc(e, o->ExtPrmRec, k, prm[k], 0);
      }
    }
    ++n;
  }
}

void EvtMapUpdate(Engine& e, int32_t regState, int32_t, int32_t, int32_t, int32_t chosen) {
  // The register holds the phase in its upper and the counter in its lower 16 bits: 0x02020003 is
  // update 3 of phase 0x202. Without a register the phase is 0, so everything is hidden and
  // nothing is written back.
  const uint32_t word = regState >= 0 ? static_cast<uint32_t>(script::RegGet(e, regState)) : 0;
  const uint32_t phase = word >> 16;
  uint32_t counter = word & 0xFFFF;
  const uint32_t vis = Visibility(phase);

  const int32_t n = EntryCount(e);
  for (int32_t i = 0; i < n; ++i) {
    EvtMapEntry& m = Saved(e).MapEntry[i];
    switch (m.Kind & 0xFF00) {
      case KindMap: UpdateMap(e, m, vis, phase, counter); break;
      case KindRising: UpdateRising(e, m, vis); break;
      case KindFalling: UpdateFalling(e, m, vis); break;
      case KindMarker: UpdateMarker(e, i, m, vis, phase, counter, chosen); break;
      default: break;
    }
  }

  // The choice closes the open panel. This runs after the entries were updated, so the falling
  // panel makes its first step in the next update.
  if (phase == 0x202 && counter == 0) {
    EvtMapEntry* h = FirstOfKind(e, KindRising);
    if (h && h->Place >= 0) {
      HandOver(e);
      h->Substate = PanelIdle;
      h->Step = 0;
      h->Place = -1;
    }
  }
  const uint32_t next = NextPhase(e, phase, counter);
  // Each phase must begin at 0, because the marker delays and the panel's closing are both tied to
  // that value. Outside the timed phases the counter stands still.
  if (next != phase) {
    counter = 0;
  } else if (phase == 0x100 || phase == 0x200 || phase == 0x202) {
    counter += 1;
  }
  if (regState >= 0) script::RegSet(e, regState, static_cast<int32_t>((counter & 0xFFFF) | (next << 16)));
}

void EvtMapInput(Engine& e, const int32_t regs[6]) {
  const int32_t mode = regs[0] >= 0 ? script::RegGet(e, regs[0]) : -1;
  int32_t kind = -1, event = -1, entry = -1, x = -1, y = -1;
  EvtSaved& s = Saved(e);
  const int32_t n = EntryCount(e);
  const int32_t px = e.input.PointerPos.x, py = e.input.PointerPos.y;

  int32_t best = -1;
  int64_t bestScore = 0;
  // A mode with anything in its top byte turns the pointer test off. That includes the -1 used
  // without a register, and then every marker goes back to row 0.
  if ((static_cast<uint32_t>(mode) >> 24) == 0) {
    // The raw pixel of the hit picture under the pointer, 0 for none.
    uint32_t pix = sprite::ObjPixelAtMouse(e, kHitObj);
    if (const sprite::Obj* hit = sprite::ObjGet(e, kHitObj); hit && hit->ColourKey != 0 && pix != 0)
      pix += hit->ColourKey;
    for (int32_t i = 0; i < n; ++i) {
      const EvtMapEntry& m = s.MapEntry[i];
      if ((m.Kind & 0xFF00) != KindMarker) continue;
      int64_t score = 0;
      const sprite::Obj* o = sprite::ObjGet(e, m.Object);
      if (o && InRect(*o, px, py)) {
        // The marker's own rectangle outranks the colours under the pointer, which score 1 to 3,
        // for any priority above -97. Overlapping markers are decided by priority.
        score = int64_t{o->Priority} + 100;
      } else {
        const EvtPlace& p = PlaceOf(e, m.Place);
        if (ColourMatch((pix >> 16) & 0xFF, p.DivR, p.KeyR)) {
          score = 3;
        } else if (ColourMatch((pix >> 8) & 0xFF, p.DivG, p.KeyG)) {
          score = 2;
        } else if (ColourMatch(pix & 0xFF, p.DivB, p.KeyB)) {
          score = 1;
        }
      }
      // Equal scores keep the earlier entry, and a score of 0 or less selects nothing.
      if (score > bestScore) {
        bestScore = score;
        best = i;
      }
    }
  }

  for (int32_t i = 0; i < n; ++i) {
    EvtMapEntry& m = s.MapEntry[i];
    if ((m.Kind & 0xFF00) != KindMarker) continue;
    EvtMapEntry* h = FirstOfKind(e, KindRising);
    if (i == best) {
      m.Row = 1;
      // Only a change of place opens a panel, so resting on a marker neither restarts the rise nor
      // repeats the sound.
      if (h && h->Place != m.Place) {
        if (h->Place >= 0) {
          // The old panel's picture and state must move to the falling side before the rising
          // entry is overwritten below.
          LoadMapPicture(e, kFallingSurf, PlaceOf(e, h->Place).Id, AuxOf(e, h->Event));
          HandOver(e);
        }
        h->Substate = PanelRising;
        h->Step = 0;
        h->Event = m.Event;
        h->Place = m.Place;
        sound::PcmPlayLoaded(e, "SEcmove", 31, -1, -1, 100, 100);
      }
    } else {
      m.Row = 0;
      // The pointer has left the place whose panel is open. Setting Place to -1 also keeps a newly
      // hit marker later in this loop from handing the same panel over twice; if that marker came
      // earlier, Place has already changed and this branch is not taken.
      if (h && h->Place == m.Place) {
        LoadMapPicture(e, kFallingSurf, PlaceOf(e, m.Place).Id, AuxOf(e, h->Event));
        HandOver(e);
        h->Substate = PanelIdle;
        h->Place = -1;
        h->Event = m.Event;
      }
    }
  }

  // A choice is reported only in this mode and on the release; Row was set just above, so it is
  // the marker under the pointer now.
  if (mode == 0x100 && (e.input.KeyMasks.Current[input::KmReleased] & (1u << 4)) != 0) {
    for (int32_t i = 0; i < n; ++i) {
      const EvtMapEntry& m = s.MapEntry[i];
      if ((m.Kind & 0xFF00) != KindMarker || m.Row != 1) continue;
      kind = m.Kind;
      event = m.Event;
      if (const sprite::Obj* o = sprite::ObjGet(e, m.Object)) {
        // The index that EvtMapUpdate compares with chosen. Without an object it stays -1 together
        // with the position, though kind and event are still given.
        entry = i;
        x = o->PosX;
        y = o->PosY;
      }
    }
  }

  // The mode goes back unchanged, and results without a choice are -1; a negative register number
  // leaves that result out.
  const int32_t out[6] = {mode, kind, event, entry, x, y};
  for (int k = 0; k < 6; ++k)
    if (regs[k] >= 0) script::RegSet(e, regs[k], out[k]);
}

}  // namespace tavo::calendar
