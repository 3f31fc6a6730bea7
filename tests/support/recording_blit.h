// A dispatch array that records every kernel call instead of drawing, so a
// test can see which slot a caller chose and what it put in the request.
#pragma once

#include <array>
#include <utility>
#include <vector>

#include "display/blit.h"
#include "engine.h"

namespace tavo::test {

struct RecordedBlt {
  int slot;
  display::BltRequest req;
  display::Rect dstClip, srcClip;
  bool hasDstClip, hasSrcClip;
  display::Weight4 sw, dw, add;
  bool hasWeights;
  int32_t params[18];
  bool hasParams;
  display::BltObject obj;
  bool hasObj;
};

inline std::vector<RecordedBlt>& RecordedBlts() {
  static std::vector<RecordedBlt> calls;
  return calls;
}

template <int Slot>
uint32_t RecordBlt(display::Layer&, const display::BltRequest& r) {
  RecordedBlt c{};
  c.slot = Slot;
  c.req = r;
  if ((c.hasDstClip = r.DstClip != nullptr)) c.dstClip = *r.DstClip;
  if ((c.hasSrcClip = r.SrcClip != nullptr)) c.srcClip = *r.SrcClip;
  if ((c.hasWeights = r.SrcWeights && r.DstWeights && r.AddOffsets)) {
    c.sw = *r.SrcWeights;
    c.dw = *r.DstWeights;
    c.add = *r.AddOffsets;
  }
  if ((c.hasParams = r.Params != nullptr))
    for (int i = 0; i < 18; ++i) c.params[i] = r.Params[i];
  c.req.DstClip = c.req.SrcClip = nullptr;
  c.req.SrcWeights = c.req.DstWeights = c.req.AddOffsets = nullptr;
  if ((c.hasObj = r.Obj != nullptr)) c.obj = *r.Obj;
  c.req.Params = nullptr;
  c.req.Obj = nullptr;
  RecordedBlts().push_back(c);
  return 1;
}

template <size_t... I>
constexpr auto MakeRecordingArray(std::index_sequence<I...>) {
  return std::array<display::BltFunc, sizeof...(I)>{&RecordBlt<static_cast<int>(I)>...};
}
inline const std::array<display::BltFunc, display::kBltSlotMax> kRecordingArray =
    MakeRecordingArray(std::make_index_sequence<display::kBltSlotMax>{});

// Points the engine's dispatch at the recording array with `slots` slots.
inline void UseRecordingBlt(Engine& e, int slots = display::kBltSlotMax) {
  RecordedBlts().clear();
  e.display.BltTable = kRecordingArray.data();
  e.display.BltTableSlots = slots;
}

}  // namespace tavo::test
