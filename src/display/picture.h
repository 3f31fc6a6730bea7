// Picture loading: BMP files of the "Graph" category (loose, in an archive or
// in an FBX container) read into surfaces of the screen's pixel format.
#pragma once

#include <cstdint>

namespace tavo::display {
struct Layer;
}

namespace tavo::display {

// Re-creates surface id (the low 24 bits; bit 31 adds flag 0x4000, bit 30
// 0x800) at the picture's size and converts the whole picture into it. A
// picture that cannot be found, read or whose header does not fit its file is
// reported ("DXGLloadSurf:Surface Load Error:[%s]\n", which closes the program
// unless error boxes are off) and the surface is left as it was. 1 or 0.
int DXGLloadSurf(Layer& e, uint32_t idAndFlags, const char* name, uint32_t flags);
// Converts a picture into the existing surface at (x, y), clipped to the
// surface, through a colour key unless key is 0xFFFFFFFF. 0 when the surface
// is missing, the load fails or nothing of the picture lands on the surface.
int DXGLloadSurfAdjust(Layer& e, uint32_t idAndFlags, int32_t x, int32_t y, const char* name, uint32_t flags,
                       uint32_t key);
// Merges a colour picture with an alpha picture as its opacity at (x, y) over
// the colour surface with the alpha surface as its opacity. 1 or 0.
int DXGLloadSurfAlpha(Layer& e, int colourId, int alphaId, int32_t x, int32_t y, const char* colourName,
                      const char* alphaName, uint32_t flags);

}  // namespace tavo::display
