// The two set-ups every kernel starts with: the clipped frame (the picture
// keeps the source's size) and the clip walk (the source is mapped onto a
// destination rectangle). Both turn a request into spans for span.h.
//
// Beyond the request's clips, both bound every read by the source surface and
// every write by the destination surface, so a rectangle a script placed
// partly or wholly outside a surface never touches memory outside it. Inside
// the surfaces the mapping of source to destination pixels is unchanged.
#pragma once

#include <cstddef>
#include <cstdint>

#include "display/blit.h"
#include "kernels/span.h"

namespace tavo::display {
struct Layer;
}

namespace tavo::kernels {

struct FrameSpans {
  uint8_t* Dst;
  ptrdiff_t DstPitch;
  const uint8_t* Src;
  ptrdiff_t SrcPitch;
  int32_t Width, Height;
};

// Clipped frame: the destination rectangle is (dst left, dst top) plus the
// source rectangle's size; the source is cut to the source clip and surface,
// the destination to the destination clip and surface, each dragging the
// other along. When pixels remain, locks the source, then the destination
// (CurSurf after each) and answers true. Answers false, having locked
// nothing, when nothing remains, a surface is missing or its pixel size is
// not `bytesPerPixel`; false after locking only when a lock fails.
bool ClippedFrame(display::Layer& e, const display::BltRequest& r, int bytesPerPixel, FrameSpans& out);

struct ZoomSpans {
  uint8_t* Dst;  // the first destination pixel drawn
  ptrdiff_t DstPitch;
  int32_t Width, Height;  // destination pixels drawn per row, rows drawn
  const uint8_t* Src;     // the source surface's pixel (0, 0)
  ptrdiff_t SrcPitch;
  size_t SrcBytes;
  ZoomAxis Col, Row;
};

// Clip walk of the stretch kernels. The column step is
// ((source right - source left) << 16) / (destination width), truncated
// toward zero, and likewise for rows; a reversed source rectangle walks
// backwards. Destination pixels outside the clip (the destination surface
// when the request has none) and pixels whose sampled source pixel lies
// outside the source surface are left alone; the rest sample exactly what
// the unclipped walk samples. A source 32768 or more times the size of the
// destination along an axis (a step that does not fit 32 bits) draws
// nothing. Answers false, having locked nothing, for an
// empty destination rectangle, a missing surface or a pixel size other than
// `bytesPerPixel`; otherwise it locks as the clipped frame does and answers
// whether any pixel is left to draw.
bool ZoomFrame(display::Layer& e, const display::BltRequest& r, int bytesPerPixel, ZoomSpans& out);

// The request's weights, offsets and key, halved for both forms (missing
// blocks count as zeros: the copies get none).
PixelParams RequestParams(const display::BltRequest& r, bool srcByte3Zero);

// The stand-in for the DirectDraw paths ends as they do: both surfaces
// unlocked and CurSurf as it was before the call.
void EndAsDirectDraw(display::Layer& e, const display::BltRequest& r, display::SurfRec* curSurfBefore);

}  // namespace tavo::kernels
