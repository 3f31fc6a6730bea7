// The four working arrays, each built from one table: slots 1-15 from the
// base rows, slots 32 on from the effect rows below, every other slot the
// plain copy. The 16-bit arrays draw nothing.
#include "kernels/dispatch.h"

#include <array>
#include <utility>

#include "display/layer.h"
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

namespace tavo::kernels {

using display::BltFunc;

namespace {

// The kernels of one effect mode in the plain 24, plain 32, MMX 24 and MMX
// 32-bit arrays; the plain copy where a mode has none (or is beyond the array).
// (No null entries: a sanitizer build cannot test a function's address for
// null in a constant expression.)
struct EffectRow {
  BltFunc Kernel[kBaseArrays] = {&display::BltCopy, &display::BltCopy, &display::BltCopy, &display::BltCopy};
};

constexpr int kEffectModes = display::kBltSlotMax - display::BltSlotExt;

constexpr std::array<EffectRow, kEffectModes> MakeEffects() {
  std::array<EffectRow, kEffectModes> t{};
  t[0] = {{Ext24Overlay, Ext32Overlay, Ext24MOverlay, Ext32MOverlay}};
  t[1] = {{Ext24Wave, Ext32Wave, Ext24MWave, Ext32MWave}};
  t[2] = {{Ext24MaskBlend, Ext32MaskBlend, Ext24MMaskBlend, Ext32MMaskBlend}};
  t[3] = {{Ext24Rotate, Ext32Rotate, Ext24MRotate, Ext32MRotate}};
  t[4] = {{Ext24MapWarp, Ext32MapWarp, Ext24MMapWarp, Ext32MMapWarp}};
  t[5] = {{Ext24MapWarp2, Ext32MapWarp2, Ext24MMapWarp2, Ext32MMapWarp2}};
  t[6] = {{Ext24Line, Ext32Line, Ext24MLine, Ext32MLine}};
  t[7] = {{ExtLineList, ExtLineList, ExtLineList, ExtLineList}};
  t[8] = {{Ext24FloorTile, Ext32FloorTile, Ext24MFloorTile, Ext32MFloorTile}};
  t[9] = {{Ext24Floor, Ext32Floor, Ext24MFloor, Ext32MFloor}};
  // Modes 10-16: the copy.
  t[17] = {{Ext24Half, Ext32Half, Ext24MHalf, Ext32MHalf}};
  t[18] = {{Ext24IndexWarp, Ext32IndexWarp, Ext24MIndexWarp, Ext32MIndexWarp}};
  t[19] = {{Ext24Lut, Ext32Lut, Ext24MLut, Ext32MLut}};
  // The mosaic has one form: the plain member serves the MMX arrays.
  t[20] = {{Ext24Mosaic, Ext32Mosaic, Ext24Mosaic, Ext32Mosaic}};
  t[21] = {{Ext24GridWarp, Ext32GridWarp, Ext24MGridWarp, Ext32MGridWarp}};
  t[22] = {{Ext24RowShift, Ext32RowShift, Ext24MRowShift, Ext32MRowShift}};
  t[23] = {{Ext24Blur, Ext32Blur, Ext24MBlur, Ext32MBlur}};
  // Only the MMX 32-bit array reaches past mode 23.
  t[24].Kernel[3] = Ext32MMapBlend;
  t[34].Kernel[3] = Ext32MMaskRange;
  return t;
}
constexpr std::array<EffectRow, kEffectModes> kEffects = MakeEffects();

// Index of a working array among the base and effect rows.
constexpr int kRowOf[display::BltArrCount] = {-1, 0, 1, -1, 2, 3};

template <int A, size_t... S>
constexpr std::array<BltFunc, display::kBltSlotMax> MakeArray(std::index_sequence<S...>) {
  std::array<BltFunc, display::kBltSlotMax> a{};
  for (BltFunc& f : a) f = &display::BltCopy;
  ((a[S + 1] = &BaseKernel<kBaseRows[A][S + 1]>), ...);
  for (int m = 0; m < kEffectModes; ++m) a[display::BltSlotExt + m] = kEffects[m].Kernel[A];
  return a;
}

template <int Array>
constexpr std::array<BltFunc, display::kBltSlotMax> kArray =
    MakeArray<kRowOf[Array]>(std::make_index_sequence<kBaseSlots - 1>{});

constexpr std::array<BltFunc, display::kBltSlotMax> MakeNone() {
  std::array<BltFunc, display::kBltSlotMax> a{};
  for (BltFunc& f : a) f = &display::BltNone;
  return a;
}
constexpr std::array<BltFunc, display::kBltSlotMax> kNoneArray = MakeNone();

// No effect kernel lies beyond its array's slot count.
template <int Array>
constexpr bool FitsItsArray() {
  for (int s = display::kBltSlotCount[Array]; s < display::kBltSlotMax; ++s)
    if (kArray<Array>[s] != &display::BltCopy) return false;
  return true;
}
static_assert(FitsItsArray<display::BltArr24>() && FitsItsArray<display::BltArr32>() &&
              FitsItsArray<display::BltArrM24>() && FitsItsArray<display::BltArrM32>());

constexpr const BltFunc* kArrays[display::BltArrCount] = {
    kNoneArray.data(), kArray<display::BltArr24>.data(), kArray<display::BltArr32>.data(),
    kNoneArray.data(), kArray<display::BltArrM24>.data(), kArray<display::BltArrM32>.data()};

void UseArray(display::State& d, int array) {
  d.BltTableIndex = array;
  d.BltTable = kArrays[array];
  d.BltTableSlots = display::kBltSlotCount[array];
}

}  // namespace

const BltFunc* BltArrayTable(int array) {
  if (array < 0 || array >= display::BltArrCount) return nullptr;
  return kArrays[array];
}

int BltArrayFor(int bits, int mmx) {
  using namespace display;
  if (mmx) return bits == 16 ? BltArrM16 : bits == 24 ? BltArrM24 : BltArrM32;
  return bits == 16 ? BltArr16 : bits == 24 ? BltArr24 : BltArr32;
}

void BltSelectTable(display::Layer& e, int mmx) {
  display::State& d = e.display;
  if (d.BltTableChosen) return;
  UseArray(d, BltArrayFor(d.ScreenBits, mmx));
  d.BltTableChosen = 1;
}

void BltUseStartArray(display::Layer& e) { UseArray(e.display, display::BltArrM32); }

}  // namespace tavo::kernels
