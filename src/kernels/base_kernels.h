// The base kernels: slots 1-15 of the 24-bpp and 32-bpp dispatch arrays.
// Each is one instantiation of the unscaled or the stretch template over
// pixel size, arithmetic, form, key test and byte-3 rule, and every one is a
// row of kBaseRows: the table is the only place a member is described.
//
// The keyed copies and the stretched copies stand in for blits the display
// hardware layer did itself: they end with both surfaces unlocked. The keyed
// ones compare colours (byte 3 ignored) while the primary has the working
// pixel format, and use their row's own key test otherwise.
#pragma once

#include <cstdint>

#include "display/blit.h"
#include "display/layer.h"
#include "kernels/frame.h"
#include "kernels/span.h"

namespace tavo::display {
struct Layer;
}

namespace tavo::kernels {

// How a member stands in for the hardware layer's blit.
enum class Hw {
  kNone,       // a software kernel throughout
  kKeyedCopy,  // while the primary has the working format: the colour test, ending as the hardware blit
  kCopy,       // the stretched copy: always ends as the hardware blit, at the destination's depth
};

// One base slot of one array.
struct BaseRow {
  Px Pixel;
  Op Operation;
  Form Shape;
  Key Test;            // kWord: the whole 32-bit word against the key, byte 3 included
  bool SrcByte3Zero;   // the source's byte 3 enters the MMX lanes as 0
  bool Zoom;           // the clip walk (slots 8-15) rather than the clipped frame
  Hw Hardware;
};

namespace rows {
constexpr BaseRow Row(Px p, Op o, Form f, Key k, bool zoom, bool b3 = false, Hw hw = Hw::kNone) {
  return BaseRow{p, o, f, k, b3, zoom, hw};
}
constexpr Px k24 = Px::k24, k32 = Px::k32;
constexpr Op Copy = Op::kCopy, Tone = Op::kTone, Blend = Op::kBlend;
constexpr Form Plain = Form::kPlain, Mmx = Form::kMmx;
constexpr Key None = Key::kNone, Colour = Key::kColour, Word = Key::kWord;
constexpr bool Flat = false, Zoom = true, B3Zero = true, B3 = false;

// Rows per array (plain 24, plain 32, MMX 24, MMX 32) and slot (1-15; row 0
// is unused: slot 0 is the plain copy). Slots 6, 7, 14 and 15 repeat 2, 3,
// 10 and 11. The copies (1, 8, 9) are the same member in the plain and the
// MMX array; slot 8 serves all four arrays.
inline constexpr BaseRow kTable[4][16] = {
    {
        // plain 24-bit
        {},
        Row(k24, Copy, Mmx, Colour, Flat, B3, Hw::kKeyedCopy),  // 1 Blt24Key
        Row(k24, Blend, Plain, None, Flat),   // 2 Blt24Alpha
        Row(k24, Blend, Plain, Colour, Flat), // 3 Blt24AlphaKey
        Row(k24, Tone, Plain, None, Flat),    // 4 Blt24Tone
        Row(k24, Tone, Plain, Colour, Flat),  // 5 Blt24ToneKey
        Row(k24, Blend, Plain, None, Flat),   // 6 Blt24Alpha
        Row(k24, Blend, Plain, Colour, Flat), // 7 Blt24AlphaKey
        Row(k24, Copy, Plain, None, Zoom, B3, Hw::kCopy),        // 8 Blt24Zoom
        Row(k24, Copy, Plain, Colour, Zoom, B3, Hw::kKeyedCopy), // 9 Blt24ZoomKey
        Row(k24, Blend, Plain, None, Zoom),   // 10 Blt24ZoomAlpha
        Row(k24, Blend, Plain, Colour, Zoom), // 11 Blt24ZoomAlphaKey
        Row(k24, Tone, Plain, None, Zoom),    // 12 Blt24ZoomTone
        Row(k24, Tone, Plain, Colour, Zoom),  // 13 Blt24ZoomToneKey
        Row(k24, Blend, Plain, None, Zoom),   // 14 Blt24ZoomAlpha
        Row(k24, Blend, Plain, Colour, Zoom), // 15 Blt24ZoomAlphaKey
    },
    {
        // plain 32-bit
        {},
        Row(k32, Copy, Mmx, Word, Flat, B3, Hw::kKeyedCopy),    // 1 Blt32Key (word test)
        Row(k32, Blend, Plain, None, Flat),   // 2 Blt32Alpha
        Row(k32, Blend, Plain, Colour, Flat), // 3 Blt32AlphaKey
        Row(k32, Tone, Plain, None, Flat),    // 4 Blt32Tone
        Row(k32, Tone, Plain, Colour, Flat),  // 5 Blt32ToneKey
        Row(k32, Blend, Plain, None, Flat),   // 6 Blt32Alpha
        Row(k32, Blend, Plain, Colour, Flat), // 7 Blt32AlphaKey
        Row(k24, Copy, Plain, None, Zoom, B3, Hw::kCopy),        // 8 Blt24Zoom
        Row(k32, Copy, Plain, Word, Zoom, B3, Hw::kKeyedCopy),   // 9 Blt32ZoomKey (word test)
        Row(k32, Blend, Plain, None, Zoom),   // 10 Blt32ZoomAlpha
        Row(k32, Blend, Plain, Colour, Zoom), // 11 Blt32ZoomAlphaKey
        Row(k32, Tone, Plain, None, Zoom),    // 12 Blt32ZoomTone
        Row(k32, Tone, Plain, Colour, Zoom),  // 13 Blt32ZoomToneKey
        Row(k32, Blend, Plain, None, Zoom),   // 14 Blt32ZoomAlpha
        Row(k32, Blend, Plain, Colour, Zoom), // 15 Blt32ZoomAlphaKey
    },
    {
        // MMX 24-bit
        {},
        Row(k24, Copy, Mmx, Colour, Flat, B3, Hw::kKeyedCopy),  // 1 Blt24Key
        Row(k24, Blend, Mmx, None, Flat),     // 2 Blt24MAlpha
        Row(k24, Blend, Mmx, Colour, Flat),   // 3 Blt24MAlphaKey
        Row(k24, Tone, Mmx, None, Flat),      // 4 Blt24MTone
        Row(k24, Tone, Mmx, Colour, Flat),    // 5 Blt24MToneKey
        Row(k24, Blend, Mmx, None, Flat),     // 6 Blt24MAlpha
        Row(k24, Blend, Mmx, Colour, Flat),   // 7 Blt24MAlphaKey
        Row(k24, Copy, Plain, None, Zoom, B3, Hw::kCopy),        // 8 Blt24Zoom
        Row(k24, Copy, Plain, Colour, Zoom, B3, Hw::kKeyedCopy), // 9 Blt24ZoomKey
        Row(k24, Blend, Mmx, None, Zoom),     // 10 Blt24MZoomAlpha
        Row(k24, Blend, Mmx, Colour, Zoom),   // 11 Blt24MZoomAlphaKey
        Row(k24, Tone, Mmx, None, Zoom),      // 12 Blt24MZoomTone
        Row(k24, Tone, Mmx, Colour, Zoom),    // 13 Blt24MZoomToneKey
        Row(k24, Blend, Mmx, None, Zoom),     // 14 Blt24MZoomAlpha
        Row(k24, Blend, Mmx, Colour, Zoom),   // 15 Blt24MZoomAlphaKey
    },
    {
        // MMX 32-bit: the unscaled keyed members test the whole word, the
        // stretched ones take the source's byte 3 as 0.
        {},
        Row(k32, Copy, Mmx, Word, Flat, B3, Hw::kKeyedCopy),    // 1 Blt32Key (word test)
        Row(k32, Blend, Mmx, None, Flat),     // 2 Blt32MAlpha
        Row(k32, Blend, Mmx, Word, Flat),     // 3 Blt32MAlphaKey (word test)
        Row(k32, Tone, Mmx, None, Flat),      // 4 Blt32MTone
        Row(k32, Tone, Mmx, Word, Flat),      // 5 Blt32MToneKey (word test)
        Row(k32, Blend, Mmx, None, Flat),     // 6 Blt32MAlpha
        Row(k32, Blend, Mmx, Word, Flat),     // 7 Blt32MAlphaKey (word test)
        Row(k24, Copy, Plain, None, Zoom, B3, Hw::kCopy),        // 8 Blt24Zoom
        Row(k32, Copy, Plain, Word, Zoom, B3, Hw::kKeyedCopy),   // 9 Blt32ZoomKey (word test)
        Row(k32, Blend, Mmx, None, Zoom, B3Zero),   // 10 Blt32MZoomAlpha
        Row(k32, Blend, Mmx, Colour, Zoom, B3Zero), // 11 Blt32MZoomAlphaKey
        Row(k32, Tone, Mmx, None, Zoom, B3Zero),    // 12 Blt32MZoomTone
        Row(k32, Tone, Mmx, Colour, Zoom, B3Zero),  // 13 Blt32MZoomToneKey
        Row(k32, Blend, Mmx, None, Zoom, B3Zero),   // 14 Blt32MZoomAlpha
        Row(k32, Blend, Mmx, Colour, Zoom, B3Zero), // 15 Blt32MZoomAlphaKey
    },
};

}  // namespace rows

constexpr int kBaseArrays = 4;
constexpr int kBaseSlots = 16;
inline constexpr const auto& kBaseRows = rows::kTable;


namespace detail {

// `asHardware`: the member stands in for a hardware-layer blit and ends
// with both surfaces unlocked.
template <Px P, Op O, Form F, Key K>
uint32_t Unscaled(display::Layer& e, const display::BltRequest& r, bool asHardware) {
  display::SurfRec* cur = e.display.CurSurf;
  FrameSpans f;
  if (!ClippedFrame(e, r, static_cast<int>(P), f)) return 1;
  const PixelParams k = RequestParams(r, false);
  DrawRows<P, O, F, K>(f.Dst, f.DstPitch, f.Src, f.SrcPitch, f.Width, f.Height, k);
  if (asHardware) EndAsDirectDraw(e, r, cur);
  return 1;
}

template <Px P, Op O, Form F, Key K, bool SrcByte3Zero>
uint32_t Stretched(display::Layer& e, const display::BltRequest& r, bool asHardware) {
  display::SurfRec* cur = e.display.CurSurf;
  ZoomSpans z;
  if (ZoomFrame(e, r, static_cast<int>(P), z)) {
    const PixelParams k = RequestParams(r, SrcByte3Zero);
    ZoomRows<P, O, F, K>(z.Dst, z.DstPitch, z.Width, z.Height, z.Src, z.SrcPitch, z.SrcBytes, z.Col, z.Row, k);
  }
  // The hardware-layer blit unlocks both surfaces whenever the destination
  // rectangle is not empty, drawn or clipped away.
  const display::Rect& d = r.DstRect;
  if (asHardware && d.right > d.left && d.bottom > d.top) EndAsDirectDraw(e, r, cur);
  return 1;
}

template <Px P, Key K, BaseRow R>
uint32_t Member(display::Layer& e, const display::BltRequest& r, bool asHardware) {
  if constexpr (R.Zoom) {
    return Stretched<P, R.Operation, R.Shape, K, R.SrcByte3Zero>(e, r, asHardware);
  } else {
    return Unscaled<P, R.Operation, R.Shape, K>(e, r, asHardware);
  }
}

}  // namespace detail

// The member of one row.
template <BaseRow R>
uint32_t BaseKernel(display::Layer& e, const display::BltRequest& r) {
  if constexpr (R.Hardware == Hw::kCopy) {
    const display::SurfRec* dst = display::SurfGet(e, r.DstSurf);
    if (dst && dst->BytesPerPixel == 4) return detail::Member<Px::k32, R.Test, R>(e, r, true);
    return detail::Member<Px::k24, R.Test, R>(e, r, true);
  } else if constexpr (R.Hardware == Hw::kKeyedCopy) {
    if (e.display.PrimaryFormatDiffers == 0) return detail::Member<R.Pixel, Key::kColour, R>(e, r, true);
    return detail::Member<R.Pixel, R.Test, R>(e, r, false);
  } else {
    return detail::Member<R.Pixel, R.Test, R>(e, r, false);
  }
}

// The keyed copies by name, for the effects that hand a request on to them.
inline constexpr display::BltFunc Blt24Key = &BaseKernel<kBaseRows[0][display::BltBitKey]>;
inline constexpr display::BltFunc Blt32Key = &BaseKernel<kBaseRows[1][display::BltBitKey]>;

}  // namespace tavo::kernels
