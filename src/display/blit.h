// The kernel contract: the one request every pixel kernel takes, the kernel
// function type, the slot numbers of the dispatch arrays (built in
// kernels/dispatch.cpp) and the step set-up of the scaling kernels.
#pragma once

#include <cstdint>

#include "display/fx_slot.h"
#include "display/surface.h"

namespace tavo::display {
struct Layer;

// A four-value weight or offset block, in pixel byte order.
struct Weight4 {
  int32_t Blue, Green, Red, Alpha;
};

// What an effect kernel needs of the object it draws: its source rectangle
// (left, top, width, height), position, zoom (16.16), alpha, alpha mode and tone.
struct BltObject {
  int32_t SrcX, SrcY, SrcW, SrcH;
  int32_t PosX, PosY;
  int32_t ZoomX, ZoomY;
  int32_t Alpha, AlphaMode, Tone;
};

// The fixed fifteen-argument request, in call order, and what the kernels
// need of the drawing beyond it. Pointers may be null where the comment says
// so; a kernel never writes through them (a kernel that must change a
// rectangle works on its own copy).
struct BltRequest {
  int32_t DstSurf;              // 1  destination surface id
  Rect DstRect;                 // 2  clipped-frame kernels read only left and top
  const Rect* DstClip;          // 3  or null
  const Weight4* DstWeights;    // 4  or null (the copies pass none)
  int32_t SrcSurf;              // 5  source surface id
  Rect SrcRect;                 // 6  reversed = mirrored in the zoom kernels
  const Rect* SrcClip;          // 7  or null
  const Weight4* SrcWeights;    // 8  signed; or null
  int32_t ExtValue0;            // 9  value 0 of the object's effect record (base slots: 0)
  uint32_t Unused10;            // 10 always 0
  uint32_t Unused11;            // 11 always 0
  const int32_t* Params;        // 12 value 1 of the effect record on: k0, k1... (base slots: null)
  const Weight4* AddOffsets;    // 13 added after the shift; or null
  uint32_t Unused14;            // 14 always 0
  uint32_t ColourKey;           // 15 0x00RRGGBB, 0xFFFFFFFF = none
  const BltObject* Obj;         // the object drawn (the compositor's requests), or null
  uint32_t SmoothingOff;        // message smoothing switched off: text sits at normal size
};

// What the kernels read of the rest of the engine, wired once when the
// engine is made: the effect-table slots and the state of the small random
// generator, which the mosaic advances as scripts see it.
struct KernelView {
  const FxSlot* FxSlots = nullptr;  // kFxSlotCount slots
  uint32_t* RandomState = nullptr;
};

// Every kernel: 1 when it has finished (drawn or not); 0 only from BltNone and
// from kernels whose work buffer cannot be had.
using BltFunc = uint32_t (*)(Layer& e, const BltRequest& r);

// Slot numbers: 0 copy; 1-15 base kernels by the bits below; 16-31 copy;
// 32 + m the kernel of effect mode m.
enum : int {
  BltBitKey = 1,
  BltBitAlpha = 6,  // bits 2 and 4 together
  BltBitTone = 4,
  BltBitZoom = 8,
  BltSlotExt = 32,
  BltSlotLine = 38,
  BltSlotLineList = 39,
};

// The six arrays: index and slot count.
enum BltArray : int {
  BltArr16 = 0,     // every slot BltNone
  BltArr24 = 1,     // plain 24-bit
  BltArr32 = 2,     // plain 32-bit
  BltArrM16 = 3,    // every slot BltNone
  BltArrM24 = 4,    // MMX 24-bit
  BltArrM32 = 5,    // MMX 32-bit
  BltArrCount = 6,
};
constexpr int kBltSlotMax = 72;
constexpr int kBltSlotCount[BltArrCount] = {53, 56, 56, 53, 56, 72};

uint32_t BltNone(Layer& e, const BltRequest& r);
uint32_t BltCopy(Layer& e, const BltRequest& r);

// Calls slot `slot` of the array in use. A slot beyond the array draws
// nothing and answers 0: a mode of another depth's array is never reached.
uint32_t BltCall(Layer& e, int slot, const BltRequest& r);

// The step of a scaling kernel along one axis.
struct DdaStep {
  int32_t Sign;   // +1 or -1
  int32_t Step;   // integer step, signed
  uint32_t Frac;  // 16-bit fraction 0-65535
  uint32_t Acc;   // accumulator, starts at 0
};
static_assert(sizeof(DdaStep) == 16);

// Moving num units over den steps; all fields 0 when den <= 0 or num == 0.
void DdaInit(DdaStep& step, int32_t num, int32_t den);

}  // namespace tavo::display
