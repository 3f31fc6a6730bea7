/*
 * Turns a slot number into a typed view that points straight into the slot's block. Nothing is
 * copied, so a view is good only while the slot keeps that block. Palette, line, raster and PrmMap
 * views take their count from the byte size alone; grid and axis-map views first pass a header
 * check.
 */
#include "kernels/fx_tables.h"

#include <cstring>

namespace tavo::kernels {

const FxSlot* FxSlotAt(const FxSlot* slots, int32_t slot) {
  return slots && slot >= 0 && slot < display::kFxSlotCount ? &slots[slot] : nullptr;
}

// Leaves w and h untouched on failure. The product is taken in 64 bits because two 16-bit sizes
// times four can exceed 32 bits.
bool FxGridSize(const FxSlot* s, uint32_t& w, uint32_t& h) {
  if (!s || !s->Data || s->ByteSize < kPDiv16Header) return false;
  uint16_t hdr[2];
  std::memcpy(hdr, s->Data.get(), sizeof hdr);
  if (uint64_t{4} * hdr[0] * hdr[1] + kPDiv16Header > s->ByteSize) return false;
  w = hdr[0];
  h = hdr[1];
  return true;
}

bool FxAxisMapHeaderOf(const FxSlot* s, AxisMapHeader& h) {
  if (!s || !s->Data || s->ByteSize < sizeof(AxisMapHeader)) return false;
  std::memcpy(&h, s->Data.get(), sizeof h);
  // Must precede the size test: widened to unsigned, -2 by -3 would wrap to 6 pairs and pass.
  if (h.Width < 0 || h.Height < 0 || h.CountU < 0 || h.CountV < 0) return false;
  auto fits = [&](uint32_t offset, uint64_t pairs) {
    // Even offsets suit the int16_t reads. A 10 by 4 map at offset 20 needs 160 bytes, so ByteSize
    // must reach 180.
    return offset % 2 == 0 && offset >= sizeof(AxisMapHeader) && offset + 4 * pairs <= s->ByteSize;
  };
  return fits(h.MapOffset, uint64_t(h.Width) * uint64_t(h.Height)) && fits(h.UOffset, uint64_t(h.CountU)) &&
         fits(h.VOffset, uint64_t(h.CountV));
}

bool FxPalette(const FxSlot* slots, int32_t slot, PalView& out) {
  const FxSlot* s = FxSlotAt(slots, slot);
  if (!s || !s->Data) return false;
  out.Entries = reinterpret_cast<const uint32_t*>(s->Data.get());
  // A trailing partial entry is dropped; under four bytes the view succeeds with Count 0.
  out.Count = s->ByteSize / 4;
  return true;
}

bool FxLineTable(const FxSlot* slots, int32_t slot, LTblView& out) {
  const FxSlot* s = FxSlotAt(slots, slot);
  if (!s || !s->Data) return false;
  out.Values = reinterpret_cast<const int32_t*>(s->Data.get());
  out.Rows = s->ByteSize / kLTblRow;
  return true;
}

bool FxGrid(const FxSlot* slots, int32_t slot, PDiv16View& out) {
  const FxSlot* s = FxSlotAt(slots, slot);
  if (!FxGridSize(s, out.Width, out.Height)) return false;
  out.Nodes = reinterpret_cast<const int16_t*>(s->Data.get() + kPDiv16Header);
  return true;
}

bool FxRaster(const FxSlot* slots, int32_t slot, RstExView& out) {
  const FxSlot* s = FxSlotAt(slots, slot);
  if (!s || !s->Data) return false;
  out.Values = reinterpret_cast<const int16_t*>(s->Data.get());
  // 20 bytes give 3 lines, the last two bytes ignored.
  out.Lines = s->ByteSize / kRstExLine;
  return true;
}

bool FxAxisMap(const FxSlot* slots, int32_t slot, AxisMapView& out) {
  const FxSlot* s = FxSlotAt(slots, slot);
  AxisMapHeader h;
  if (!FxAxisMapHeaderOf(s, h)) return false;
  const uint8_t* d = s->Data.get();
  out.Width = h.Width;
  out.Height = h.Height;
  out.CountU = h.CountU;
  out.CountV = h.CountV;
  out.Map = reinterpret_cast<const int16_t*>(d + h.MapOffset);
  out.U = reinterpret_cast<const int16_t*>(d + h.UOffset);
  out.V = reinterpret_cast<const int16_t*>(d + h.VOffset);
  return true;
}

bool FxPrmMap(const FxSlot* slots, int32_t slot, PrmMapView& out) {
  const FxSlot* s = FxSlotAt(slots, slot);
  if (!s || !s->Data) return false;
  out.Entries = s->Data.get();
  out.Count = s->ByteSize / kPrmMapEntry;
  return true;
}

}  // namespace tavo::kernels
