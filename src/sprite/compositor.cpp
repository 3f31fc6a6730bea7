#include "sprite/compositor.h"

#include <algorithm>

#include "display/blit.h"
#include "display/display.h"
#include "display/ext_prm.h"
#include "engine.h"
#include "movie/movie.h"
#include "sprite/objects.h"

namespace tavo::sprite {

using display::Rect;
using display::Weight4;

namespace {

constexpr int32_t kZoom1 = 0x10000;

int32_t Add(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
int32_t Sub(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
// v * z / 65536 formed in 64 bits, truncating toward zero.
int32_t Scale(int32_t v, int32_t z) { return static_cast<int32_t>(int64_t{v} * z / 65536); }

bool CountsPlain(const State& s, const Obj& o) { return o.Kind == 0 || (o.Kind == 2 && s.OverlayOff); }

// One axis of the rectangles.
void Axis(int32_t src, int32_t size, int32_t anchor, int32_t pos, int32_t zoom, bool zoomed, int32_t& sl, int32_t& sr,
          int32_t& dl, int32_t& dr) {
  if (!zoomed) {
    sl = src;
    sr = Add(src, size);
    dl = Sub(pos, anchor);
    dr = Add(dl, size);
  } else if (zoom >= 0) {
    sl = src;
    sr = Add(src, size);
    dl = Sub(pos, Scale(anchor, zoom));
    dr = Add(dl, Scale(size, zoom));
  } else {
    // Mirrored: a reversed source rectangle that the zoom kernels walk backwards.
    sl = Sub(Add(src, size), 1);
    sr = Sub(sl, size);
    dl = Sub(Add(Scale(Sub(size, anchor), zoom), pos), 1);
    dr = Sub(dl, Scale(size, zoom));
  }
}

// The widest weight and offset the 16-bit lanes of the MMX form take exactly:
// 256 halves to 128 and 255 x 128 still fits, and an offset of +-511 is past
// every sum a lane can reach, so bounding it changes no result.
constexpr int32_t kWeightBound = 256;
constexpr int32_t kOffsetBound = 511;

// Parameters of an effect whose object has no record: value 0 and zeros.
constexpr int32_t kNoParams[display::kExtPrmValues] = {};

}  // namespace

display::BltObject BltObjectOf(const Obj& o) {
  return display::BltObject{o.SrcX, o.SrcY, o.SrcW, o.SrcH, o.PosX, o.PosY, o.ZoomX, o.ZoomY, o.Alpha, o.AlphaMode, o.Tone};
}

void ObjDraw(Engine& e, int dst, int id, const Rect* clip) {
  Obj* o = ObjGet(e, id);
  if (!o || !o->Show || !o->Alpha) return;
  display::SurfRec* d = display::SurfGet(e, dst);
  if (!d) return;
  State& s = e.sprite;

  // Destination clip, narrowed to the object's shared clip rectangle. An
  // index outside the table (only a damaged save can hold one) draws nothing.
  if (o->ClipIndex < 0 || o->ClipIndex >= kClipRectCount) return;
  Rect dclip = clip ? *clip : Rect{0, 0, d->Width, d->Height};
  const Rect& cr = s.ObjClipRects[o->ClipIndex];
  dclip.left = std::max(dclip.left, cr.left);
  dclip.top = std::max(dclip.top, cr.top);
  dclip.right = std::min(dclip.right, cr.right);
  dclip.bottom = std::min(dclip.bottom, cr.bottom);

  Rect sclip{};
  const display::SurfRec* src = o->SrcSurf >= 0 ? display::SurfGet(e, o->SrcSurf) : nullptr;
  if (src) sclip = Rect{0, 0, src->Width, src->Height};

  const bool zoomed = o->ZoomX != kZoom1 || o->ZoomY != kZoom1;
  Rect sr, dr;
  Axis(o->SrcX, o->SrcW, o->AnchorX, o->PosX, o->ZoomX, zoomed, sr.left, sr.right, dr.left, dr.right);
  Axis(o->SrcY, o->SrcH, o->AnchorY, o->PosY, o->ZoomY, zoomed, sr.top, sr.bottom, dr.top, dr.bottom);

  Weight4 sw{255, 255, 255, 0}, dw{0, 0, 0, 0}, add{0, 0, 0, 0};
  int bits = zoomed ? display::BltBitZoom : 0;
  const int32_t a = o->Alpha;
  switch (o->AlphaMode) {
    case 1:
      if (a < 255) {
        // A script may give any alpha: 255 - a wraps as a 32-bit value.
        const int32_t rest = static_cast<int32_t>(255u - static_cast<uint32_t>(a));
        sw = {a, a, a, a};
        dw = {rest, rest, rest, rest};
        bits |= display::BltBitAlpha;
      } else if (zoomed) {
        sw = {255, 255, 255, 255};
        bits |= display::BltBitAlpha;
      }
      break;
    case 2:
      if (a <= 0) return;
      sw = {a, a, a, a};
      dw = {255, 255, 255, 255};
      bits |= display::BltBitAlpha;
      break;
    case 3: {
      if (a <= 0) return;
      const int32_t na = -a;  // a > 0, so this cannot overflow
      sw = {na, na, na, na};
      dw = {255, 255, 255, 255};
      bits |= display::BltBitAlpha;
      break;
    }
    default:
      break;
  }
  if (o->Tone != 255) {
    const int64_t t = o->Tone;
    bits |= display::BltBitTone;
    sw.Blue = static_cast<int32_t>(t * sw.Blue / 255);
    sw.Green = static_cast<int32_t>(t * sw.Green / 255);
    sw.Red = static_cast<int32_t>(t * sw.Red / 255);
    const int64_t rest = 255 - t;
    add.Blue = static_cast<int32_t>(int64_t{o->ToneColour & 0xFF} * rest / 255);
    add.Green = static_cast<int32_t>(int64_t{(o->ToneColour >> 8) & 0xFF} * rest / 255);
    add.Red = static_cast<int32_t>(int64_t{(o->ToneColour >> 16) & 0xFF} * rest / 255);
    add.Alpha = 0;
  }
  // Tone and alpha are script values without a range, but the MMX form keeps
  // each product in a 16-bit lane, where a weight beyond 256 wraps (white
  // turns black). Bounding the weights here gives both forms the same picture
  // for every value, and changes nothing inside -256..256.
  for (Weight4* w : {&sw, &dw}) {
    w->Blue = std::clamp(w->Blue, -kWeightBound, kWeightBound);
    w->Green = std::clamp(w->Green, -kWeightBound, kWeightBound);
    w->Red = std::clamp(w->Red, -kWeightBound, kWeightBound);
    w->Alpha = std::clamp(w->Alpha, -kWeightBound, kWeightBound);
  }
  // The tone colour's offsets likewise, so that they fit a lane unchanged.
  for (int32_t* v : {&add.Blue, &add.Green, &add.Red}) *v = std::clamp(*v, -kOffsetBound, kOffsetBound);
  if (o->ColourKey != 0xFFFFFFFFu) bits |= display::BltBitKey;

  display::BltRequest q{};
  q.DstSurf = dst;
  q.DstRect = dr;
  q.DstClip = &dclip;
  q.DstWeights = &dw;
  q.SrcSurf = o->SrcSurf;
  q.SrcRect = sr;
  q.SrcClip = src ? &sclip : nullptr;
  q.SrcWeights = &sw;
  q.AddOffsets = &add;
  q.ColourKey = o->ColourKey;
  int slot = bits;
  if (o->ExtMode != 0) {
    // Effect mode m = ExtMode - 1 lives in slot 32 + m. A mode without an
    // effect slot in the array in use draws nothing: it never reaches a base
    // slot or a kernel of another pixel format.
    const int64_t wide = int64_t{o->ExtMode} + 31;
    if (wide < display::BltSlotExt || wide >= e.display.BltTableSlots) return;
    slot = static_cast<int>(wide);
    const display::ExtPrm* p = display::ExtPrmGet(e, o->ExtPrmRec);
    q.ExtValue0 = p ? p->Value[0] : 0;
    q.Params = p ? &p->Value[1] : &kNoParams[1];
  }
  const display::BltObject view = BltObjectOf(*o);
  q.Obj = &view;
  q.SmoothingOff = e.text.MsgSmoothSwitch.Current != 0 ? 1 : 0;
  movie::MovieLockGuard lock(e, movie::MovieSlotForSurface(e, o->SrcSurf));
  display::BltCall(e, slot, q);
}

void LayerListBuild(Engine& e) {
  State& s = e.sprite;
  if (s.NoDrawFlag) return;
  s.LayerGroupMask = 0;
  for (int id = 0; id < kLayerMax; ++id) {
    const Obj* o = s.ObjTable[id].get();
    if (o && CountsPlain(s, *o) && (s.ForceRedraw || o->Dirty)) s.LayerGroupMask |= o->InvalGroups;
  }
  s.LayerOvlCount = s.LayerListCount = 0;
  for (int id = 0; id < kLayerMax; ++id) {
    const Obj* o = s.ObjTable[id].get();
    if (!o) continue;
    if (!s.OverlayOff && (o->Kind == 2 || o->Kind == 3)) {
      s.LayerList[s.LayerListCount++] = id;
      ++s.LayerOvlCount;
    } else if (CountsPlain(s, *o) && (s.ForceRedraw || o->Dirty || (o->RedrawGroups & s.LayerGroupMask))) {
      s.LayerList[s.LayerListCount++] = id;
    }
  }
}

void LayerListSort(Engine& e) {
  State& s = e.sprite;
  if (s.NoDrawFlag) return;
  const int n = s.LayerListCount;
  int32_t* list = s.LayerList;
  auto after = [&](int32_t a, int32_t b) {  // a sorts after b
    const int32_t pa = s.ObjTable[a]->Priority, pb = s.ObjTable[b]->Priority;
    return pa > pb || (pa == pb && a > b);
  };
  const int t = n / 3;
  int g = 1;
  if (t > 1) {
    while (g < t) g = 3 * g + 1;
  }
  for (; g >= 1; g /= 3) {
    for (int i = g; i < n; ++i) {
      const int32_t v = list[i];
      int j = i - g;
      for (; j >= 0 && after(list[j], v); j -= g) list[j + g] = list[j];
      list[j + g] = v;
    }
  }
}

int LayerDrawPlain(Engine& e) {
  State& s = e.sprite;
  if (s.NoDrawFlag) return 0;
  if (s.LayerListCount - s.LayerOvlCount < 1) return 0;
  LayerDrawKinds(e, 1);
  return 1;
}

void LayerDrawKinds(Engine& e, uint32_t kindMask) {
  State& s = e.sprite;
  for (int i = 0; i < s.LayerListCount; ++i) {
    const int id = s.LayerList[i];
    const Obj* o = ObjGet(e, id);
    if (!o) continue;
    const uint32_t bit = static_cast<uint32_t>(o->Kind) & 31u;
    if (((kindMask >> bit) & 1u) || (s.OverlayOff && o->Kind == 2)) ObjDraw(e, o->TargetSurf, id, nullptr);
  }
}

int LayerDrawOverlay(Engine& e, uint32_t plainDrawn) {
  State& s = e.sprite;
  if (s.NoDrawFlag || s.OverlayOff) return 0;
  if (s.ForceRedraw) plainDrawn = 1;
  int drawn = 0;
  if (!plainDrawn) {
    for (int i = 0; i < s.LayerListCount; ++i) {
      const Obj* o = ObjGet(e, s.LayerList[i]);
      if (o && o->Kind == 2 && o->Dirty) drawn = 1;
    }
    // Restore pass: put the saved background back where each capture was.
    for (int i = 0; i < s.LayerListCount; ++i) {
      const int id = s.LayerList[i];
      const Obj* o = ObjGet(e, id);
      if (!o || o->Kind != 3) continue;
      if (drawn || (o->Dirty == 0 ? 1 : 0) != o->Show) {
        ObjDraw(e, o->TargetSurf, id, nullptr);
        drawn = 1;
      }
    }
  } else {
    drawn = 1;
  }
  // Capture pass: follow the leader and keep the back buffer under it.
  for (int i = 0; i < s.LayerListCount; ++i) {
    const int id = s.LayerList[i];
    Obj* o = ObjGet(e, id);
    if (!o || o->Kind != 3) continue;
    const Obj* lead = ObjGet(e, o->Leader);
    if (!lead) continue;
    o->PosX = lead->PosX;
    o->PosY = lead->PosY;
    o->Dirty = o->Show == 0 ? 1 : (lead->Dirty ? 1 : 0);
    o->Show = lead->Show;
    if (o->Show == 0 || (o->Dirty == 0 && !s.ForceRedraw && !plainDrawn)) continue;
    s.OvlSave = *o;
    const Obj& k = s.OvlSave;
    o->SrcSurf = display::BackSurf;
    o->SrcX = Sub(k.PosX, k.AnchorX);
    o->SrcY = Sub(k.PosY, k.AnchorY);
    o->AnchorX = o->AnchorY = 0;
    o->PosX = k.SrcX;
    o->PosY = k.SrcY;
    o->ZoomX = o->ZoomY = kZoom1;
    o->Tone = 255;
    o->ToneColour = 0;
    o->Alpha = 255;
    o->AlphaMode = 0;
    o->ColourKey = 0xFFFFFFFFu;
    o->Show = o->Dirty = 1;
    ObjDraw(e, k.SrcSurf, id, nullptr);
    *o = s.OvlSave;
  }
  // Overlay pass.
  for (int i = 0; i < s.LayerListCount; ++i) {
    const int id = s.LayerList[i];
    const Obj* o = ObjGet(e, id);
    if (!o || o->Kind != 2 || !o->Show) continue;
    if (o->Dirty || drawn) {
      ObjDraw(e, o->TargetSurf, id, nullptr);
      drawn = 1;
    }
  }
  return drawn;
}

void LayerClearDirty(Engine& e) {
  State& s = e.sprite;
  if (s.NoDrawFlag) return;
  for (int i = 0; i < s.LayerListCount; ++i) {
    Obj* o = ObjGet(e, s.LayerList[i]);
    if (o && o->Kind != 3) o->Dirty = 0;  // a capture's flag carries its state on
  }
}

bool LayerCompose(Engine& e) {
  State& s = e.sprite;
  s.BackBufIndex = 0;
  LayerListBuild(e);
  LayerListSort(e);
  s.ForceRedraw |= movie::MovieUpdate(e) ? 1u : 0u;
  const int p = LayerDrawPlain(e);
  const int o = LayerDrawOverlay(e, p ? 0x80000000u : 0u);
  const int c = CursorDraw(e);
  LayerClearDirty(e);
  return p || o || c;
}

int PresentFrame(Engine& e, int index) {
  // While drawing is stopped the screen keeps what it shows (a movie's frame).
  if (e.sprite.NoDrawFlag) return 0;
  return display::DXGLpresent(e, index);
}

void ComposeAndPresent(Engine& e) {
  State& s = e.sprite;
  if (LayerCompose(e)) PresentFrame(e, static_cast<int>(s.BackBufIndex));
  movie::MoviePresent(e);  // the shown movies over the window's picture
  s.FramePresented = 1;
  s.ForceRedraw = s.CursorRedrawAsked ? 1 : 0;
}

}  // namespace tavo::sprite
