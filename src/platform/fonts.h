// The host's fonts: enumeration of the installed faces, font creation with
// the classic cell-height rule, metrics, and bilevel glyph masks. FreeType and
// fontconfig stay behind this header. Names cross it in Shift-JIS (CP932): the
// engine keeps Shift-JIS bytes, conversion happens only here.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tavo::platform {

inline constexpr int kFaceNameSize = 32;

// Pitch and family bits of the classic font description.
enum : uint8_t {
  PitchFixed = 0x01,
  PitchVariable = 0x02,
  FamilyRoman = 0x10,
  FamilyModern = 0x30,
};
inline constexpr uint8_t kCharSetShiftJis = 128;

// One installed face as the enumeration reports it (one entry per family).
struct HostFace {
  char Name[kFaceNameSize] = {};  // family name in Shift-JIS, NUL-terminated
  uint8_t CharSet = 0;            // 128 for a face that covers Japanese
  uint8_t PitchAndFamily = 0;     // bit 0: fixed pitch
  bool TrueType = false;          // a scalable outline face
};

// What a font is created from.
struct FontRequest {
  int32_t Height = 0;  // > 0 cell height, < 0 pixel size, 0 default
  int32_t Width = 0;   // average (half-width) character width; <= 0 natural
  int32_t Weight = 400;
  int32_t Italic = 0;
  int32_t CharSet = kCharSetShiftJis;
  int32_t PitchAndFamily = 0;
  char Face[kFaceNameSize] = {};  // empty: chosen by the other attributes
};

struct FontMetrics {
  int32_t Height = 0;  // cell height: ascent + descent
  int32_t Ascent = 0;
  int32_t Descent = 0;
  int32_t AveCharWidth = 0;
  int32_t MaxCharWidth = 0;  // widest character of the Shift-JIS repertoire
};

// A glyph's coverage, one byte per pixel, 0 or 1 (bilevel: no grey edges).
struct GlyphMask {
  int32_t Left = 0;  // of the mask, relative to the character cell's top-left
  int32_t Top = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Advance = 0;  // the font's own advance, in pixels
  std::vector<uint8_t> Bits;  // Width * Height
  // The same coverage as runs of set pixels, row by row: [X0, X1) in row Y.
  struct Span {
    int16_t Y, X0, X1;
  };
  std::vector<Span> Spans;
};

// The FreeType library, the enumerated faces, the created fonts with their
// glyph caches and the CP932 table. One per engine instance.
struct FontHost;
struct FontHostDeleter {
  void operator()(FontHost* host) const;
};
using FontHostPtr = std::unique_ptr<FontHost, FontHostDeleter>;

// Opens the host (builds the CP932 table once). Never null; without a usable
// font library every font creation fails.
FontHostPtr FontHostOpen();

// The installed faces covering Japanese (character set 128), one entry per
// family, under the family's Japanese name when it has one.
std::vector<HostFace> FontHostFaces(FontHost& host);

// The face text is drawn from when a request names no installed face: its
// family name (UTF-8, empty when there is no usable face at all) and whether
// it holds Japanese characters.
struct FontFallback {
  std::string Family;
  bool Japanese = false;
};
FontFallback FontHostFallback(FontHost& host);

// Creates a font; > 0 a handle, 0 when no face could be opened.
int32_t FontHostCreate(FontHost& host, const FontRequest& request);
void FontHostDelete(FontHost& host, int32_t handle);
bool FontHostMetrics(FontHost& host, int32_t handle, FontMetrics& out);

// The mask of a character: a byte below 0x100, or lead << 8 | trail. Cached
// per font and character; nullptr for an unknown handle. The pointer stays
// valid until the font is deleted.
const GlyphMask* FontHostGlyph(FontHost& host, int32_t handle, uint16_t sjis);

// CP932 to Unicode: a byte below 0x100 or lead << 8 | trail; 0 when unmapped.
uint16_t Cp932ToUnicode(const FontHost& host, uint16_t sjis);

}  // namespace tavo::platform
