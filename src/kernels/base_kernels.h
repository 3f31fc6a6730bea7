// The base kernels: slots 1-15 of the 24-bpp and 32-bpp dispatch arrays.
// Each is one instantiation of the unscaled or the stretch template over
// pixel size, arithmetic, form and key test. Members that are one operation
// serve several arrays: Blt24Key is also Blt24MKey, Blt32Key also Blt32MKey,
// Blt24ZoomKey also Blt24MZoomKey, Blt32ZoomKey also Blt32MZoomKey, and
// Blt24Zoom is slot 8 of all four arrays (it takes the depth from the
// surfaces).
//
// The keyed copies and the stretched copies stand in for blits the display
// hardware layer did itself: they end with both surfaces unlocked. The keyed
// ones compare colours (byte 3 ignored) while the primary has the working
// pixel format, and use their own key test otherwise.
#pragma once

#include <cstdint>

#include "display/blit.h"

namespace tavo {
struct Engine;
}

namespace tavo::kernels {

// Unscaled (clipped frame): slots 1-7.
uint32_t Blt24Key(Engine& e, const display::BltRequest& r);
uint32_t Blt32Key(Engine& e, const display::BltRequest& r);
uint32_t Blt24Tone(Engine& e, const display::BltRequest& r);
uint32_t Blt32Tone(Engine& e, const display::BltRequest& r);
uint32_t Blt24MTone(Engine& e, const display::BltRequest& r);
uint32_t Blt32MTone(Engine& e, const display::BltRequest& r);
uint32_t Blt24ToneKey(Engine& e, const display::BltRequest& r);
uint32_t Blt32ToneKey(Engine& e, const display::BltRequest& r);
uint32_t Blt24MToneKey(Engine& e, const display::BltRequest& r);
uint32_t Blt32MToneKey(Engine& e, const display::BltRequest& r);
uint32_t Blt24Alpha(Engine& e, const display::BltRequest& r);
uint32_t Blt32Alpha(Engine& e, const display::BltRequest& r);
uint32_t Blt24MAlpha(Engine& e, const display::BltRequest& r);
uint32_t Blt32MAlpha(Engine& e, const display::BltRequest& r);
uint32_t Blt24AlphaKey(Engine& e, const display::BltRequest& r);
uint32_t Blt32AlphaKey(Engine& e, const display::BltRequest& r);
uint32_t Blt24MAlphaKey(Engine& e, const display::BltRequest& r);
uint32_t Blt32MAlphaKey(Engine& e, const display::BltRequest& r);

// Stretched (clip walk): slots 8-15.
uint32_t Blt24Zoom(Engine& e, const display::BltRequest& r);
uint32_t Blt24ZoomKey(Engine& e, const display::BltRequest& r);
uint32_t Blt32ZoomKey(Engine& e, const display::BltRequest& r);
uint32_t Blt24ZoomTone(Engine& e, const display::BltRequest& r);
uint32_t Blt32ZoomTone(Engine& e, const display::BltRequest& r);
uint32_t Blt24MZoomTone(Engine& e, const display::BltRequest& r);
uint32_t Blt32MZoomTone(Engine& e, const display::BltRequest& r);
uint32_t Blt24ZoomToneKey(Engine& e, const display::BltRequest& r);
uint32_t Blt32ZoomToneKey(Engine& e, const display::BltRequest& r);
uint32_t Blt24MZoomToneKey(Engine& e, const display::BltRequest& r);
uint32_t Blt32MZoomToneKey(Engine& e, const display::BltRequest& r);
uint32_t Blt24ZoomAlpha(Engine& e, const display::BltRequest& r);
uint32_t Blt32ZoomAlpha(Engine& e, const display::BltRequest& r);
uint32_t Blt24MZoomAlpha(Engine& e, const display::BltRequest& r);
uint32_t Blt32MZoomAlpha(Engine& e, const display::BltRequest& r);
uint32_t Blt24ZoomAlphaKey(Engine& e, const display::BltRequest& r);
uint32_t Blt32ZoomAlphaKey(Engine& e, const display::BltRequest& r);
uint32_t Blt24MZoomAlphaKey(Engine& e, const display::BltRequest& r);
uint32_t Blt32MZoomAlphaKey(Engine& e, const display::BltRequest& r);

}  // namespace tavo::kernels
