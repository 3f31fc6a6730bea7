#include "display/blit.h"

#include <cstdio>
#include <iterator>

#include "display/ddraw.h"
#include "engine.h"
#include "kernels/base_kernels.h"
#include "kernels/floor.h"
#include "kernels/grid_warp.h"
#include "kernels/lines.h"
#include "kernels/map_warp.h"
#include "kernels/mask_blend.h"
#include "kernels/mosaic_blur.h"
#include "kernels/palette_lookup.h"
#include "kernels/rotate.h"
#include "kernels/small_effects.h"
#include "platform/system.h"

namespace tavo::display {

uint32_t BltNone(Engine&, const BltRequest&) { return 0; }

namespace {

const char* const kArrayNames[BltArrCount] = {"16-bit", "plain 24-bit", "plain 32-bit", "MMX 16-bit", "MMX 24-bit", "MMX 32-bit"};

// A slot whose kernel is not built into this engine yet: draws nothing and,
// in debug builds, says so once per slot.
template <int Arr, int Slot>
uint32_t BltAbsent(Engine& e, const BltRequest&) {
#ifndef NDEBUG
  if (!e.display.AbsentWarned[Arr][Slot]) {
    e.display.AbsentWarned[Arr][Slot] = 1;
    std::fprintf(stderr, "tavo: slot %d of the %s blit array has no kernel yet; nothing drawn\n", Slot, kArrayNames[Arr]);
  }
#endif
  return 1;
}

#define ABSENT(arr, slot) &BltAbsent<arr, slot>

constexpr BltFunc kArr16[53] = {
    BltNone, BltNone, BltNone, BltNone, BltNone, BltNone, BltNone, BltNone, BltNone, BltNone, BltNone,
    BltNone, BltNone, BltNone, BltNone, BltNone, BltNone, BltNone, BltNone, BltNone, BltNone, BltNone,
    BltNone, BltNone, BltNone, BltNone, BltNone, BltNone, BltNone, BltNone, BltNone, BltNone, BltNone,
    BltNone, BltNone, BltNone, BltNone, BltNone, BltNone, BltNone, BltNone, BltNone, BltNone, BltNone,
    BltNone, BltNone, BltNone, BltNone, BltNone, BltNone, BltNone, BltNone, BltNone,
};
static_assert(std::size(kArr16) == kBltSlotCount[BltArr16]);

// Each entry names the kernel the slot holds once it is built.
constexpr BltFunc kArr24[56] = {
    BltCopy,                //  0 copy
    kernels::Blt24Key,      //  1 Blt24Key
    kernels::Blt24Alpha,    //  2 Blt24Alpha
    kernels::Blt24AlphaKey, //  3 Blt24AlphaKey
    kernels::Blt24Tone,     //  4 Blt24Tone
    kernels::Blt24ToneKey,  //  5 Blt24ToneKey
    kernels::Blt24Alpha,    //  6 Blt24Alpha
    kernels::Blt24AlphaKey, //  7 Blt24AlphaKey
    kernels::Blt24Zoom,     //  8 Blt24Zoom
    kernels::Blt24ZoomKey,  //  9 Blt24ZoomKey
    kernels::Blt24ZoomAlpha, // 10 Blt24ZoomAlpha
    kernels::Blt24ZoomAlphaKey, // 11 Blt24ZoomAlphaKey
    kernels::Blt24ZoomTone, // 12 Blt24ZoomTone
    kernels::Blt24ZoomToneKey, // 13 Blt24ZoomToneKey
    kernels::Blt24ZoomAlpha, // 14 Blt24ZoomAlpha
    kernels::Blt24ZoomAlphaKey, // 15 Blt24ZoomAlphaKey
    BltCopy,                // 16 copy
    BltCopy,                // 17 copy
    BltCopy,                // 18 copy
    BltCopy,                // 19 copy
    BltCopy,                // 20 copy
    BltCopy,                // 21 copy
    BltCopy,                // 22 copy
    BltCopy,                // 23 copy
    BltCopy,                // 24 copy
    BltCopy,                // 25 copy
    BltCopy,                // 26 copy
    BltCopy,                // 27 copy
    BltCopy,                // 28 copy
    BltCopy,                // 29 copy
    BltCopy,                // 30 copy
    BltCopy,                // 31 copy
    kernels::Ext24Overlay,  // 32 mode 0: Ext24Overlay
    kernels::Ext24Wave,     // 33 mode 1: Ext24Wave
    kernels::Ext24MaskBlend, // 34 mode 2: Ext24MaskBlend
    kernels::Ext24Rotate,   // 35 mode 3: Ext24Rotate
    kernels::Ext24MapWarp,  // 36 mode 4: Ext24MapWarp
    kernels::Ext24MapWarp2, // 37 mode 5: Ext24MapWarp2
    kernels::Ext24Line,   // 38 mode 6: Ext24Line
    kernels::ExtLineList,   // 39 mode 7: ExtLineList
    kernels::Ext24FloorTile,   // 40 mode 8: Ext24FloorTile
    kernels::Ext24Floor,   // 41 mode 9: Ext24Floor
    BltCopy,                // 42 mode 10: copy
    BltCopy,                // 43 mode 11: copy
    BltCopy,                // 44 mode 12: copy
    BltCopy,                // 45 mode 13: copy
    BltCopy,                // 46 mode 14: copy
    BltCopy,                // 47 mode 15: copy
    BltCopy,                // 48 mode 16: copy
    kernels::Ext24Half,     // 49 mode 17: Ext24Half
    kernels::Ext24IndexWarp, // 50 mode 18: Ext24IndexWarp
    kernels::Ext24Lut,      // 51 mode 19: Ext24Lut
    kernels::Ext24Mosaic,   // 52 mode 20: Ext24Mosaic
    kernels::Ext24GridWarp, // 53 mode 21: Ext24GridWarp
    kernels::Ext24RowShift, // 54 mode 22: Ext24RowShift
    kernels::Ext24Blur,     // 55 mode 23: Ext24Blur
};
static_assert(std::size(kArr24) == kBltSlotCount[BltArr24]);

constexpr BltFunc kArr32[56] = {
    BltCopy,                //  0 copy
    kernels::Blt32Key,      //  1 Blt32Key
    kernels::Blt32Alpha,    //  2 Blt32Alpha
    kernels::Blt32AlphaKey, //  3 Blt32AlphaKey
    kernels::Blt32Tone,     //  4 Blt32Tone
    kernels::Blt32ToneKey,  //  5 Blt32ToneKey
    kernels::Blt32Alpha,    //  6 Blt32Alpha
    kernels::Blt32AlphaKey, //  7 Blt32AlphaKey
    kernels::Blt24Zoom,     //  8 Blt24Zoom
    kernels::Blt32ZoomKey,  //  9 Blt32ZoomKey
    kernels::Blt32ZoomAlpha, // 10 Blt32ZoomAlpha
    kernels::Blt32ZoomAlphaKey, // 11 Blt32ZoomAlphaKey
    kernels::Blt32ZoomTone, // 12 Blt32ZoomTone
    kernels::Blt32ZoomToneKey, // 13 Blt32ZoomToneKey
    kernels::Blt32ZoomAlpha, // 14 Blt32ZoomAlpha
    kernels::Blt32ZoomAlphaKey, // 15 Blt32ZoomAlphaKey
    BltCopy,                // 16 copy
    BltCopy,                // 17 copy
    BltCopy,                // 18 copy
    BltCopy,                // 19 copy
    BltCopy,                // 20 copy
    BltCopy,                // 21 copy
    BltCopy,                // 22 copy
    BltCopy,                // 23 copy
    BltCopy,                // 24 copy
    BltCopy,                // 25 copy
    BltCopy,                // 26 copy
    BltCopy,                // 27 copy
    BltCopy,                // 28 copy
    BltCopy,                // 29 copy
    BltCopy,                // 30 copy
    BltCopy,                // 31 copy
    kernels::Ext32Overlay,  // 32 mode 0: Ext32Overlay
    kernels::Ext32Wave,     // 33 mode 1: Ext32Wave
    kernels::Ext32MaskBlend, // 34 mode 2: Ext32MaskBlend
    kernels::Ext32Rotate,   // 35 mode 3: Ext32Rotate
    kernels::Ext32MapWarp,  // 36 mode 4: Ext32MapWarp
    kernels::Ext32MapWarp2, // 37 mode 5: Ext32MapWarp2
    kernels::Ext32Line,   // 38 mode 6: Ext32Line
    kernels::ExtLineList,   // 39 mode 7: ExtLineList
    kernels::Ext32FloorTile,   // 40 mode 8: Ext32FloorTile
    kernels::Ext32Floor,   // 41 mode 9: Ext32Floor
    BltCopy,                // 42 mode 10: copy
    BltCopy,                // 43 mode 11: copy
    BltCopy,                // 44 mode 12: copy
    BltCopy,                // 45 mode 13: copy
    BltCopy,                // 46 mode 14: copy
    BltCopy,                // 47 mode 15: copy
    BltCopy,                // 48 mode 16: copy
    kernels::Ext32Half,     // 49 mode 17: Ext32Half
    kernels::Ext32IndexWarp, // 50 mode 18: Ext32IndexWarp
    kernels::Ext32Lut,      // 51 mode 19: Ext32Lut
    kernels::Ext32Mosaic,   // 52 mode 20: Ext32Mosaic
    kernels::Ext32GridWarp, // 53 mode 21: Ext32GridWarp
    kernels::Ext32RowShift, // 54 mode 22: Ext32RowShift
    kernels::Ext32Blur,     // 55 mode 23: Ext32Blur
};
static_assert(std::size(kArr32) == kBltSlotCount[BltArr32]);

constexpr BltFunc kArrM24[56] = {
    BltCopy,                //  0 copy
    kernels::Blt24Key,      //  1 Blt24Key
    kernels::Blt24MAlpha,   //  2 Blt24MAlpha
    kernels::Blt24MAlphaKey, //  3 Blt24MAlphaKey
    kernels::Blt24MTone,    //  4 Blt24MTone
    kernels::Blt24MToneKey, //  5 Blt24MToneKey
    kernels::Blt24MAlpha,   //  6 Blt24MAlpha
    kernels::Blt24MAlphaKey, //  7 Blt24MAlphaKey
    kernels::Blt24Zoom,     //  8 Blt24Zoom
    kernels::Blt24ZoomKey,  //  9 Blt24ZoomKey
    kernels::Blt24MZoomAlpha, // 10 Blt24MZoomAlpha
    kernels::Blt24MZoomAlphaKey, // 11 Blt24MZoomAlphaKey
    kernels::Blt24MZoomTone, // 12 Blt24MZoomTone
    kernels::Blt24MZoomToneKey, // 13 Blt24MZoomToneKey
    kernels::Blt24MZoomAlpha, // 14 Blt24MZoomAlpha
    kernels::Blt24MZoomAlphaKey, // 15 Blt24MZoomAlphaKey
    BltCopy,                // 16 copy
    BltCopy,                // 17 copy
    BltCopy,                // 18 copy
    BltCopy,                // 19 copy
    BltCopy,                // 20 copy
    BltCopy,                // 21 copy
    BltCopy,                // 22 copy
    BltCopy,                // 23 copy
    BltCopy,                // 24 copy
    BltCopy,                // 25 copy
    BltCopy,                // 26 copy
    BltCopy,                // 27 copy
    BltCopy,                // 28 copy
    BltCopy,                // 29 copy
    BltCopy,                // 30 copy
    BltCopy,                // 31 copy
    kernels::Ext24MOverlay, // 32 mode 0: Ext24MOverlay
    kernels::Ext24MWave,    // 33 mode 1: Ext24MWave
    kernels::Ext24MMaskBlend, // 34 mode 2: Ext24MMaskBlend
    kernels::Ext24MRotate,  // 35 mode 3: Ext24MRotate
    kernels::Ext24MMapWarp, // 36 mode 4: Ext24MMapWarp
    kernels::Ext24MMapWarp2, // 37 mode 5: Ext24MMapWarp2
    kernels::Ext24MLine,  // 38 mode 6: Ext24MLine
    kernels::ExtLineList,  // 39 mode 7: ExtLineList
    kernels::Ext24MFloorTile,  // 40 mode 8: Ext24MFloorTile
    kernels::Ext24MFloor,  // 41 mode 9: Ext24MFloor
    BltCopy,                // 42 mode 10: copy
    BltCopy,                // 43 mode 11: copy
    BltCopy,                // 44 mode 12: copy
    BltCopy,                // 45 mode 13: copy
    BltCopy,                // 46 mode 14: copy
    BltCopy,                // 47 mode 15: copy
    BltCopy,                // 48 mode 16: copy
    kernels::Ext24MHalf,    // 49 mode 17: Ext24MHalf
    kernels::Ext24MIndexWarp, // 50 mode 18: Ext24MIndexWarp
    kernels::Ext24MLut,     // 51 mode 19: Ext24MLut
    kernels::Ext24Mosaic,   // 52 mode 20: Ext24Mosaic
    kernels::Ext24MGridWarp, // 53 mode 21: Ext24MGridWarp
    kernels::Ext24MRowShift, // 54 mode 22: Ext24MRowShift
    kernels::Ext24MBlur,    // 55 mode 23: Ext24MBlur
};
static_assert(std::size(kArrM24) == kBltSlotCount[BltArrM24]);

constexpr BltFunc kArrM32[72] = {
    BltCopy,                //  0 copy
    kernels::Blt32Key,      //  1 Blt32Key
    kernels::Blt32MAlpha,   //  2 Blt32MAlpha
    kernels::Blt32MAlphaKey, //  3 Blt32MAlphaKey
    kernels::Blt32MTone,    //  4 Blt32MTone
    kernels::Blt32MToneKey, //  5 Blt32MToneKey
    kernels::Blt32MAlpha,   //  6 Blt32MAlpha
    kernels::Blt32MAlphaKey, //  7 Blt32MAlphaKey
    kernels::Blt24Zoom,     //  8 Blt24Zoom
    kernels::Blt32ZoomKey,  //  9 Blt32ZoomKey
    kernels::Blt32MZoomAlpha, // 10 Blt32MZoomAlpha
    kernels::Blt32MZoomAlphaKey, // 11 Blt32MZoomAlphaKey
    kernels::Blt32MZoomTone, // 12 Blt32MZoomTone
    kernels::Blt32MZoomToneKey, // 13 Blt32MZoomToneKey
    kernels::Blt32MZoomAlpha, // 14 Blt32MZoomAlpha
    kernels::Blt32MZoomAlphaKey, // 15 Blt32MZoomAlphaKey
    BltCopy,                // 16 copy
    BltCopy,                // 17 copy
    BltCopy,                // 18 copy
    BltCopy,                // 19 copy
    BltCopy,                // 20 copy
    BltCopy,                // 21 copy
    BltCopy,                // 22 copy
    BltCopy,                // 23 copy
    BltCopy,                // 24 copy
    BltCopy,                // 25 copy
    BltCopy,                // 26 copy
    BltCopy,                // 27 copy
    BltCopy,                // 28 copy
    BltCopy,                // 29 copy
    BltCopy,                // 30 copy
    BltCopy,                // 31 copy
    kernels::Ext32MOverlay, // 32 mode 0: Ext32MOverlay
    kernels::Ext32MWave,    // 33 mode 1: Ext32MWave
    kernels::Ext32MMaskBlend, // 34 mode 2: Ext32MMaskBlend
    kernels::Ext32MRotate,  // 35 mode 3: Ext32MRotate
    kernels::Ext32MMapWarp, // 36 mode 4: Ext32MMapWarp
    kernels::Ext32MMapWarp2, // 37 mode 5: Ext32MMapWarp2
    kernels::Ext32MLine,  // 38 mode 6: Ext32MLine
    kernels::ExtLineList,  // 39 mode 7: ExtLineList
    kernels::Ext32MFloorTile,  // 40 mode 8: Ext32MFloorTile
    kernels::Ext32MFloor,  // 41 mode 9: Ext32MFloor
    BltCopy,                // 42 mode 10: copy
    BltCopy,                // 43 mode 11: copy
    BltCopy,                // 44 mode 12: copy
    BltCopy,                // 45 mode 13: copy
    BltCopy,                // 46 mode 14: copy
    BltCopy,                // 47 mode 15: copy
    BltCopy,                // 48 mode 16: copy
    kernels::Ext32MHalf,    // 49 mode 17: Ext32MHalf
    kernels::Ext32MIndexWarp, // 50 mode 18: Ext32MIndexWarp
    kernels::Ext32MLut,     // 51 mode 19: Ext32MLut
    kernels::Ext32Mosaic,   // 52 mode 20: Ext32Mosaic
    kernels::Ext32MGridWarp, // 53 mode 21: Ext32MGridWarp
    kernels::Ext32MRowShift, // 54 mode 22: Ext32MRowShift
    kernels::Ext32MBlur,    // 55 mode 23: Ext32MBlur
    kernels::Ext32MMapBlend, // 56 mode 24: Ext32MMapBlend
    BltCopy,                // 57 mode 25: copy
    BltCopy,                // 58 mode 26: copy
    BltCopy,                // 59 mode 27: copy
    BltCopy,                // 60 mode 28: copy
    BltCopy,                // 61 mode 29: copy
    BltCopy,                // 62 mode 30: copy
    BltCopy,                // 63 mode 31: copy
    BltCopy,                // 64 mode 32: copy
    BltCopy,                // 65 mode 33: copy
    kernels::Ext32MMaskRange, // 66 mode 34: Ext32MMaskRange
    BltCopy,                // 67 mode 35: copy
    BltCopy,                // 68 mode 36: copy
    BltCopy,                // 69 mode 37: copy
    BltCopy,                // 70 mode 38: copy
    BltCopy,                // 71 mode 39: copy
};
static_assert(std::size(kArrM32) == kBltSlotCount[BltArrM32]);
#undef ABSENT

constexpr const BltFunc* kArrays[BltArrCount] = {kArr16, kArr24, kArr32, kArr16, kArrM24, kArrM32};

}  // namespace

const BltFunc* BltArrayTable(int array) {
  if (array < 0 || array >= BltArrCount) return nullptr;
  return kArrays[array];
}

int BltArrayFor(int bits, int mmx) {
  if (mmx) return bits == 16 ? BltArrM16 : bits == 24 ? BltArrM24 : BltArrM32;
  return bits == 16 ? BltArr16 : bits == 24 ? BltArr24 : BltArr32;
}

void BltSelectTable(Engine& e) {
  State& d = e.display;
  if (d.BltTableChosen) return;
  d.BltTableIndex = BltArrayFor(d.ScreenBits, platform::CpuHasMmx() ? 1 : 0);
  d.BltTable = kArrays[d.BltTableIndex];
  d.BltTableSlots = kBltSlotCount[d.BltTableIndex];
  d.BltTableChosen = 1;
}

uint32_t BltCall(Layer& e, int slot, const BltRequest& r) {
  const State& d = e.display;
  if (slot < 0 || slot >= d.BltTableSlots || !d.BltTable) return 0;
  // Every display layer is the base of an engine, and the kernels still take
  // the whole engine.
  return d.BltTable[slot](static_cast<Engine&>(e), r);
}

uint32_t BltCopy(Engine& e, const BltRequest& r) {
  Rect s = r.SrcRect;
  Rect d{r.DstRect.left, r.DstRect.top,
         static_cast<int32_t>(static_cast<uint32_t>(r.DstRect.left) + static_cast<uint32_t>(s.right) - static_cast<uint32_t>(s.left)),
         static_cast<int32_t>(static_cast<uint32_t>(r.DstRect.top) + static_cast<uint32_t>(s.bottom) - static_cast<uint32_t>(s.top))};
  if (r.SrcClip && !ClipRectPair(e, d, s, r.SrcClip)) return 1;
  if (r.DstClip && !ClipRectPair(e, s, d, r.DstClip)) return 1;
  SurfRec* src = SurfGet(e, r.SrcSurf);
  SurfRec* dst = SurfGet(e, r.DstSurf);
  if (!src || !dst || !src->DDSurf || !dst->DDSurf) return 1;
  DXGLlock(e, r.SrcSurf, 0);
  DXGLlock(e, r.DstSurf, 0);
  // Refused (nothing copied) when a rectangle is not wholly inside its surface.
  DDBltFast(*dst->DDSurf, d.left, d.top, *src->DDSurf, s);
  return 1;
}

void DdaInit(DdaStep& step, int32_t num, int32_t den) {
  step = DdaStep{0, 0, 0, 0};
  if (den <= 0 || num == 0) return;
  step.Sign = num < 0 ? -1 : 1;
  const uint32_t a = num < 0 ? 0u - static_cast<uint32_t>(num) : static_cast<uint32_t>(num);
  const uint32_t ud = static_cast<uint32_t>(den);
  // |INT_MIN| does not fit an i32: the quotient is formed unsigned, then signed.
  step.Step = static_cast<int32_t>((a / ud) * static_cast<uint32_t>(step.Sign));
  // In 64 bits: for more than 65536 steps the 32-bit product would wrap and
  // give a wrong fraction; below that the result is the same.
  step.Frac = static_cast<uint32_t>((uint64_t{a % ud} * 65536u + ud - 1u) / ud);
  step.Acc = 0;
}

}  // namespace tavo::display
