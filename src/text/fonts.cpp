/*
 * Turns the host's installed faces into the fonts the text is drawn with. FontEnum fills FontList,
 * FontChooseFaces writes a list index into each slot's FontDesc, and FontCreate builds two fonts
 * per slot from that description. FontFaceFound records for each style how its face was found,
 * which FontNoticeMissing and FontFamilyUsed read later. Because slots hold indexes into FontList,
 * replacing the list means choosing the faces again before fonts are made.
 */
#include "text/fonts.h"

#include <cstring>
#include <string>

#include "base/sjis.h"
#include "engine.h"
#include "platform/debug_output.h"
#include "platform/system.h"
#include "script/loader.h"
#include "sprite/objects.h"

namespace tavo::text {

namespace {

// Face-name patterns per style, in Shift-JIS, each list ending at an empty entry.
// 0 gothic: "ＭＳ ゴシック", "ゴシック"; 1 mincho: "ＭＳ 明朝", "明朝";
// 2 brush: "ＤＦ行書体", "HG行書体", "行書".
constexpr const char* kGothicPatterns[] = {"\x82\x6c\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4e",
                                           "\x83\x53\x83\x56\x83\x62\x83\x4e", ""};
constexpr const char* kMinchoPatterns[] = {"\x82\x6c\x82\x72 \x96\xbe\x92\xa9", "\x96\xbe\x92\xa9", ""};
constexpr const char* kBrushPatterns[] = {"\x82\x63\x82\x65\x8d\x73\x8f\x91\x91\xcc",
                                          "HG\x8d\x73\x8f\x91\x91\xcc", "\x8d\x73\x8f\x91", ""};
constexpr const char* const* kStylePatterns[kFontStyles] = {kGothicPatterns, kMinchoPatterns, kBrushPatterns};
// Vertical-writing faces and the "DC" / "ＤＣ" families are never chosen.
constexpr const char* kExcludedPrefixes[] = {"@", "DC", "\x82\x63\x82\x62", ""};
// The styles tried, in order, when a style's own patterns find nothing.
constexpr int kFallbacks[kFontStyles][2] = {{1, 2}, {2, 0}, {1, 0}};

// True when `name` begins with `prefix`, ASCII letters compared without case;
// a double-byte character is compared exactly (its trail byte is no letter).
bool BeginsWithNoCase(const char* name, const char* prefix) {
  while (*prefix) {
    if (sjis::IsLead(*prefix) && prefix[1]) {
      // A shorter name fails on its first byte here, so name[1] is read only when name[0] matched
      // a lead byte.
      if (name[0] != prefix[0] || name[1] != prefix[1]) return false;
      name += 2;
      prefix += 2;
      continue;
    }
    if (!*name || sjis::IsLead(*name) || sjis::FoldUpper(*name) != sjis::FoldUpper(*prefix)) return false;
    ++name;
    ++prefix;
  }
  return true;
}

// A null list excludes nothing. The loop must stop at the empty entry, since BeginsWithNoCase
// finds an empty prefix in every name.
bool Excluded(const char* name, const char* const* excludes) {
  for (; excludes && *excludes && **excludes; ++excludes)
    if (BeginsWithNoCase(name, *excludes)) return true;
  return false;
}

}  // namespace

int StrContains(const char* text, const char* part) {
  if (!text || !*text || !part) return 0;
  return std::strstr(text, part) ? 1 : 0;
}

bool FontAccept(const platform::HostFace& face) {
  return face.TrueType && face.CharSet >= platform::kCharSetShiftJis && face.Name[0] != '@' &&
         (face.PitchAndFamily & platform::PitchFixed) != 0;
}

// The Face indexes in FontDescTable are left as they are, which is why FontRequestOf checks them
// against the list size.
void FontListFree(Engine& e) {
  e.text.FontList.clear();
  e.text.FontList.shrink_to_fit();
}

void FontEnumFrom(Engine& e, std::span<const platform::HostFace> faces) {
  FontListFree(e);
  for (const platform::HostFace& f : faces) {
    if (!FontAccept(f)) continue;
    FontRec r{};
    r.Weight = 400;
    r.CharSet = f.CharSet;
    r.OutPrecision = 3;
    r.ClipPrecision = 2;
    r.Quality = 1;
    r.PitchAndFamily = f.PitchAndFamily;
    std::memcpy(r.FaceName, f.Name, sizeof r.FaceName);
    // The copy takes the whole field, so the end is set here; the searches by name need a
    // terminated string.
    r.FaceName[sizeof r.FaceName - 1] = 0;
    e.text.FontList.push_back(r);
  }
}

platform::FontHost& FontHostOf(Engine& e) {
  if (!e.text.FontHost) e.text.FontHost = platform::FontHostOpen();
  return *e.text.FontHost;
}

void FontEnum(Engine& e) {
  std::vector<platform::HostFace> faces = platform::FontHostFaces(FontHostOf(e));
  FontEnumFrom(e, faces);
}

void FontFaceSet(Engine& e, int slot, int face) {
  if (slot < 0 || slot >= kFontSlots || face < 0 || static_cast<size_t>(face) >= e.text.FontList.size()) return;
  FontDesc& d = e.text.FontDescTable[slot];
  const FontRec& r = e.text.FontList[face];
  d.CharSet = r.CharSet;
  d.PitchAndFamily = r.PitchAndFamily;
  d.Face = face;
}

int FontFaceFind(Engine& e, int slot, const char* const* patterns, const char* const* excludes) {
  if (!patterns) return -1;
  // Patterns form the outer loop, so a better pattern beats list order: a face matching pattern 0
  // at index 5 wins over one matching pattern 1 at index 0.
  for (int p = 0; patterns[p] && patterns[p][0]; ++p) {
    for (size_t i = 0; i < e.text.FontList.size(); ++i) {
      const char* name = e.text.FontList[i].FaceName;
      if (StrContains(name, patterns[p]) && !Excluded(name, excludes)) {
        FontFaceSet(e, slot, static_cast<int>(i));
        return p;
      }
    }
  }
  return -1;
}

void FontChooseFaces(Engine& e) {
  for (int slot = 0; slot < kFontSlots; ++slot) {
    int style = slot % kFontStyles;
    int found = FontFaceFind(e, slot, kStylePatterns[style], kExcludedPrefixes);
    // From here found counts downward: -1 means the first fall-back style supplied the face, -2
    // the second, and -3 none. FontNoticeMissing and FontFamilyUsed rely on these values. Slots of
    // one style search the same list with the same patterns, so each writes the same result again.
    if (found < 0) {
      for (int k = 0; k < 2; ++k) {
        if (FontFaceFind(e, slot, kStylePatterns[kFallbacks[style][k]], kExcludedPrefixes) >= 0) break;
        --found;
      }
    }
    e.text.FontFaceFound[style] = found;
  }
}

int32_t FontNarrow(FontDesc& d, int32_t step, int32_t limit, const FontMakeFn& make, const FontDropFn& drop,
                   bool& metricsOk) {
  for (;;) {
    FontTry t = make(d);
    metricsOk = t.MetricsOk;
    // The handle is returned even without metrics and may be 0; d then still holds a requested
    // width, not a measured one.
    if (!t.MetricsOk) return t.Handle;
    d.Height = t.CellHeight;
    // Width 0 would ask for the face's natural width again (and a negative one
    // for its absolute value), so the loop ends at width 1 with what it has.
    if (t.MaxWidth > limit && d.Width > 1) {
      drop(t.Handle);
      d.Width = d.Width - step >= 1 ? d.Width - step : 1;
      continue;
    }
    // Width changes its meaning here, from the width asked for to the widest glyph measured.
    d.Width = t.MaxWidth;
    return t.Handle;
  }
}

platform::FontRequest FontRequestOf(const Engine& e, const FontDesc& d) {
  platform::FontRequest r;
  r.Height = d.Height;
  r.Width = d.Width;
  r.Weight = d.Weight;
  r.Italic = d.Italic;
  r.CharSet = d.CharSet;
  r.PitchAndFamily = d.PitchAndFamily;
  if (d.Face >= 0 && static_cast<size_t>(d.Face) < e.text.FontList.size())
    std::memcpy(r.Face, e.text.FontList[d.Face].FaceName, sizeof r.Face);
  return r;
}

void FontCreateWith(Engine& e, int slot, const FontMakeFn& make, const FontDropFn& drop) {
  if (slot < 0 || slot >= kFontSlots) return;
  FontDesc& d = e.text.FontDescTable[slot];
  // The table's cell is saved because Width and Height are overwritten with measured values below.
  // Running this twice on a slot would therefore start from the measured size, so ScriptFontInit
  // restores the default descriptions first.
  d.TableWidth = d.Width;
  d.TableHeight = d.Height;
  const int64_t w = d.Width, h = d.Height;
  for (int scale = 0; scale < 2; ++scale) {
    int32_t& handle = e.text.FontHandles[scale][slot];
    if (handle) drop(handle);
    handle = 0;
  }
  const FontDesc before = d;
  bool ok = false;
  // Both size tests hold for a width under 512; a wider slot keeps two zero handles. A 12 x 24
  // cell asks for 36 x 48 with limit 48 at 2x, and for 18 x 24 with limit 24 at 1x.
  if (4 * w < 2048) {
    d.Height = static_cast<int32_t>(2 * h);
    d.Width = static_cast<int32_t>(2 * w + 12);
    e.text.FontHandles[1][slot] = FontNarrow(d, 2, static_cast<int32_t>(4 * w), make, drop, ok);
  }
  // The 2x pass has changed d, so the 1x pass starts from the saved copy; the slot ends up
  // describing its 1x font.
  d = before;
  if (2 * w < 1024) {
    d.Height = static_cast<int32_t>(h);
    d.Width = static_cast<int32_t>(w + 6);
    e.text.FontHandles[0][slot] = FontNarrow(d, 1, static_cast<int32_t>(2 * w), make, drop, ok);
    if (!ok) {
      // Without metrics the windows still need sizes: the table's cell.
      d.Height = static_cast<int32_t>(h);
      d.Width = static_cast<int32_t>(2 * w);
    }
  }
}

void FontCreate(Engine& e, int slot) {
  platform::FontHost& host = FontHostOf(e);
  FontCreateWith(
      e, slot,
      [&](const FontDesc& d) {
        FontTry t;
        t.Handle = platform::FontHostCreate(host, FontRequestOf(e, d));
        platform::FontMetrics m;
        // A font whose metrics cannot be read keeps its handle, and FontNarrow passes it on as it
        // is.
        if (t.Handle && platform::FontHostMetrics(host, t.Handle, m)) {
          t.MetricsOk = true;
          t.CellHeight = m.Height;
          t.MaxWidth = m.MaxCharWidth;
        }
        return t;
      },
      [&](int32_t handle) { platform::FontHostDelete(host, handle); });
}

void FontDeleteAll(Engine& e) {
  for (int scale = 0; scale < 2; ++scale) {
    for (int32_t& handle : e.text.FontHandles[scale]) {
      // Does not open the host just to delete; the handles are cleared either way, so a second
      // call finds nothing to do.
      if (handle && e.text.FontHost) platform::FontHostDelete(*e.text.FontHost, handle);
      handle = 0;
    }
  }
}

int FontSlotResolve(const Engine& e, int32_t n) {
  // Slots run size by size with three styles each. With Current = 1, n = -1 gives slot 1 and n =
  // -7 gives 1 + 3 * 2 = 7. The sum is 64-bit so that a large negative n cannot overflow before
  // the range check.
  int64_t slot = n >= 0 ? int64_t{n} : int64_t{e.text.FontStyle.Current} - 3 * int64_t{n / 3};
  return slot >= 0 && slot < kFontSlots ? static_cast<int>(slot) : -1;
}

void FontNoticeMissing(Engine& e) {
  // A single style with a face ends the notice, as -3 means its own patterns and both fall-backs
  // failed.
  for (int style = 0; style < kFontStyles; ++style)
    if (e.text.FontFaceFound[style] != -3) return;
  std::string looked;
  for (const char* const* patterns : kStylePatterns) {
    for (const char* const* p = patterns; **p; ++p) {
      if (!looked.empty()) looked += ", ";
      looked += "\"" + platform::SjisToUtf8(*p) + "\"";
    }
  }
  std::string text = "tavo: no installed fixed-pitch Japanese font has a face whose name holds " + looked +
                     " (the package fonts-ipafont provides such faces); ";
  const platform::FontFallback fb = platform::FontHostFallback(FontHostOf(e));
  if (fb.Japanese) {
    text += "the text is drawn with \"" + fb.Family + "\".\n";
  } else if (!fb.Family.empty()) {
    text += "no installed font covers Japanese, and \"" + fb.Family + "\" draws no Japanese text.\n";
  } else {
    text += "no usable font is installed at all: no text can be drawn.\n";
  }
  platform::DebugOutput(text.c_str());
}

// The order matters: the default descriptions come before FontChooseFaces, which writes faces into
// them, the list must be filled before it is searched, and the fonts are made last from the
// finished descriptions.
void ScriptFontInit(Engine& e) {
  script::ScriptCacheReset(e);
  sprite::ObjAlloc(e, sprite::kMainContextId);
  e.text.FontDescTable = FontDescDefaults();
  FontEnum(e);
  FontChooseFaces(e);
  FontNoticeMissing(e);
  FontDeleteAll(e);
  for (int slot = 0; slot < kFontSlots; ++slot) FontCreate(e, slot);
}

// The host's font library stays open here, so a later ScriptFontInit uses it again.
void ScriptFontExit(Engine& e) {
  script::ScriptCacheReset(e);
  FontDeleteAll(e);
  FontListFree(e);
  sprite::ObjFree(e, sprite::kMainContextId);
}

int FontFamilyUsed(const Engine& e, int style) {
  if (style < 0 || style >= kFontStyles) return 0;
  // Style 0 with -2 answers kFallbacks[0][1], which is 2; a pattern index or -3 answers the style
  // itself.
  int found = e.text.FontFaceFound[style];
  if (found == -1) return kFallbacks[style][0];
  if (found == -2) return kFallbacks[style][1];
  return style;
}

}  // namespace tavo::text
