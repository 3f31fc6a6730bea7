// Fonts and the text side's start-up and shut-down: the 27 font slots (nine
// sizes in three styles), each created at 1x and at 2x, faces chosen from the
// installed list by name patterns with fall-backs to the other styles.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "platform/fonts.h"
#include "text/state.h"

namespace tavo {
struct Engine;
}

namespace tavo::text {

// Empties the script cache, allocates the main script context (object 1500),
// enumerates the faces, chooses each slot's face and creates the 27 x 2 fonts.
void ScriptFontInit(Engine& e);
// Releases the script texts, every font and the face list, and object 1500.
void ScriptFontExit(Engine& e);

// Lists the host's faces into FontList (FontEnumFrom).
void FontEnum(Engine& e);
// Replaces FontList with the accepted faces of `faces`, in their order.
void FontEnumFrom(Engine& e, std::span<const platform::HostFace> faces);
// The enumeration's test: TrueType, character set 128 or above, not a
// vertical ('@') face, fixed pitch.
bool FontAccept(const platform::HostFace& face);
void FontListFree(Engine& e);

// The first face in list order whose name contains a pattern (tried in order;
// the list ends at an empty entry) and begins with no excluded prefix; sets it
// into the slot and answers the pattern's index. -1 when none (slot unchanged)
// or when `patterns` is null.
int FontFaceFind(Engine& e, int slot, const char* const* patterns, const char* const* excludes);
// Copies a FontList entry's character set, pitch and family and index into a slot.
void FontFaceSet(Engine& e, int slot, int face);
// Chooses the face of every slot with the fall-back styles; fills FontFaceFound.
void FontChooseFaces(Engine& e);
// When no style found a face: tells on the diagnostics stream which faces were
// looked for, the package that provides them and what the text falls back to.
void FontNoticeMissing(Engine& e);

// One attempt of the narrowing loop: the font made from a description and its
// metrics (`MetricsOk` false when they could not be read).
struct FontTry {
  int32_t Handle = 0;
  bool MetricsOk = false;
  int32_t CellHeight = 0;
  int32_t MaxWidth = 0;
};
using FontMakeFn = std::function<FontTry(const FontDesc&)>;
using FontDropFn = std::function<void(int32_t handle)>;

// The narrowing loop: makes the font from d (its Height and Width are the
// first request), feeds the cell height back as the next height, and while the
// widest glyph exceeds `limit` lowers the width by `step` (never below 1: at
// width 1 the font stays) and makes it again, dropping the font it replaces.
// On return d.Height and d.Width hold the kept font's cell height and widest
// glyph; `metricsOk` tells whether they could be read.
int32_t FontNarrow(FontDesc& d, int32_t step, int32_t limit, const FontMakeFn& make, const FontDropFn& drop,
                   bool& metricsOk);
// Creates a slot's 2x and 1x fonts with the host's fonts.
void FontCreate(Engine& e, int slot);
// The same with any font maker (tests give fake metrics).
void FontCreateWith(Engine& e, int slot, const FontMakeFn& make, const FontDropFn& drop);
// Deletes both fonts of every slot.
void FontDeleteAll(Engine& e);

// The host's font request for a slot description.
platform::FontRequest FontRequestOf(const Engine& e, const FontDesc& d);
// The host's font library, opened on first use.
platform::FontHost& FontHostOf(Engine& e);

// 1 when `part` occurs in `text` (byte-wise, case-sensitive); 0 when text is
// empty or part does not occur.
int StrContains(const char* text, const char* part);

// A script's font number as a slot: 0-26 as given, a negative number as a
// size in the current style (FontStyle.Current - 3 x (n / 3), truncating).
// -1 when the result is not a slot.
int FontSlotResolve(const Engine& e, int32_t n);

// The family (0 gothic, 1 mincho, 2 brush) whose face a style's fonts use:
// its own when its face was found, else the fall-back style that found one,
// else its own.
int FontFamilyUsed(const Engine& e, int style);

}  // namespace tavo::text
