// Host fonts on FreeType and fontconfig. Fonts follow the classic rules the
// engine was written against: a positive height is a cell height and gets the
// largest pixel size whose rounded ascent plus descent fits it (so a height fed
// back from the metrics gives the same font again), a width is the average
// (half-width) character width and scales the face horizontally, and weights
// of 600 and above are emboldened by smearing the bilevel mask sideways.
#include "platform/fonts.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_SIZES_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H
#include <fontconfig/fontconfig.h>
#include <iconv.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

#include "base/sjis.h"

namespace tavo::platform {

namespace {

// The largest pixel size tried: far above any size the engine asks for, and a
// bound on what a stray request can cost.
constexpr int32_t kMaxPixelSize = 1024;

struct FaceFile {
  std::string Path;
  int Index = 0;
  FT_Face Face = nullptr;
  bool Tried = false;  // opening was attempted
  int32_t Upem = 0;
  int32_t WinAscent = 0;
  int32_t WinDescent = 0;
  int32_t AvgWidth = 0;    // font units
  int32_t MaxAdvance = 0;  // font units, over the CP932 repertoire
};

struct HostFaceRec {
  HostFace Info;
  int File = -1;
};

struct Font {
  bool Used = false;
  int File = -1;
  FT_Size Size = nullptr;
  int32_t Pixels = 0;    // pixel size (em height)
  FT_F26Dot6 XPpem = 0;  // horizontal em size in 1/64 pixels
  int32_t Bold = 0;      // smear in pixels, 0 for none
  bool Italic = false;
  FontMetrics Metrics;
  std::unordered_map<uint16_t, GlyphMask> Glyphs;
};

int32_t RoundDiv(int64_t num, int64_t den) {
  if (den <= 0) return 0;
  if (num >= 0) return static_cast<int32_t>((num + den / 2) / den);
  return -static_cast<int32_t>((-num + den / 2) / den);
}

}  // namespace

struct FontHost {
  FT_Library Lib = nullptr;
  FcConfig* Config = nullptr;
  bool Enumerated = false;
  std::vector<FaceFile> Files;
  std::vector<HostFaceRec> Faces;
  std::vector<Font> Fonts;
  std::vector<uint16_t> Cp932;  // 65536 entries
};

void FontHostDeleter::operator()(FontHost* host) const {
  if (!host) return;
  for (Font& f : host->Fonts)
    if (f.Size) FT_Done_Size(f.Size);
  for (FaceFile& f : host->Files)
    if (f.Face) FT_Done_Face(f.Face);
  if (host->Lib) FT_Done_FreeType(host->Lib);
  if (host->Config) FcConfigDestroy(host->Config);
  delete host;
}

namespace {

void BuildCp932Table(std::vector<uint16_t>& table) {
  table.assign(65536, 0);
  iconv_t cd = iconv_open("UTF-16LE", "CP932");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    for (int c = 0; c < 0x80; ++c) table[c] = static_cast<uint16_t>(c);
    return;
  }
  auto convert = [&](const char* in, size_t len) -> uint16_t {
    char src[2];
    std::memcpy(src, in, len);
    char* ip = src;
    size_t il = len;
    char dst[8];
    char* op = dst;
    size_t ol = sizeof dst;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || il != 0) return 0;
    // A character outside the basic plane would need two units: none in CP932.
    if (sizeof dst - ol != 2) return 0;
    return static_cast<uint16_t>(static_cast<uint8_t>(dst[0]) | static_cast<uint8_t>(dst[1]) << 8);
  };
  for (int c = 0; c < 0x100; ++c) {
    char b = static_cast<char>(c);
    table[c] = convert(&b, 1);
  }
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    if (!sjis::IsLead(static_cast<uint8_t>(lead))) continue;
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      if (trail == 0x7F) continue;
      char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
      table[lead << 8 | trail] = convert(pair, 2);
    }
  }
  iconv_close(cd);
}

// UTF-8 to a Shift-JIS face name; false when it does not convert or does not
// fit the classic 32-byte face name field.
bool FaceNameToSjis(const char* utf8, char out[kFaceNameSize]) {
  iconv_t cd = iconv_open("CP932", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string src(utf8);
  char* ip = src.data();
  size_t il = src.size();
  char buf[kFaceNameSize];
  char* op = buf;
  size_t ol = sizeof buf - 1;
  bool ok = iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1) && il == 0;
  iconv_close(cd);
  if (!ok) return false;
  *op = 0;
  std::memcpy(out, buf, kFaceNameSize);
  return true;
}

bool EnsureLibrary(FontHost& h) {
  if (!h.Lib && FT_Init_FreeType(&h.Lib) != 0) h.Lib = nullptr;
  if (!h.Config) h.Config = FcInitLoadConfigAndFonts();
  return h.Lib != nullptr;
}

int AddFile(FontHost& h, const char* path, int index) {
  for (size_t i = 0; i < h.Files.size(); ++i)
    if (h.Files[i].Path == path && h.Files[i].Index == index) return static_cast<int>(i);
  FaceFile f;
  f.Path = path;
  f.Index = index;
  h.Files.push_back(std::move(f));
  return static_cast<int>(h.Files.size() - 1);
}

// The family name to list a face under: the Japanese one when the face has it.
const char* JapaneseFamily(FcPattern* p) {
  FcChar8* first = nullptr;
  for (int i = 0;; ++i) {
    FcChar8* fam = nullptr;
    if (FcPatternGetString(p, FC_FAMILY, i, &fam) != FcResultMatch) break;
    if (!first) first = fam;
    FcChar8* lang = nullptr;
    if (FcPatternGetString(p, FC_FAMILYLANG, i, &lang) == FcResultMatch &&
        std::strcmp(reinterpret_cast<const char*>(lang), "ja") == 0)
      return reinterpret_cast<const char*>(fam);
  }
  return reinterpret_cast<const char*>(first);
}

void Enumerate(FontHost& h) {
  if (h.Enumerated) return;
  h.Enumerated = true;
  if (!EnsureLibrary(h) || !h.Config) return;
  FcPattern* pat = FcPatternCreate();
  FcLangSet* ls = FcLangSetCreate();
  FcLangSetAdd(ls, reinterpret_cast<const FcChar8*>("ja"));
  FcPatternAddLangSet(pat, FC_LANG, ls);  // copies the set
  FcLangSetDestroy(ls);
  FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, FC_FILE, FC_INDEX, FC_SPACING, FC_OUTLINE,
                                     FC_WEIGHT, FC_SLANT, nullptr);
  FcFontSet* set = FcFontList(h.Config, pat, os);
  struct Candidate {
    HostFace Info;
    std::string Path;
    int Index;
    int Distance;  // from a regular upright style: the family's file is the closest
  };
  std::vector<Candidate> found;
  for (int i = 0; set && i < set->nfont; ++i) {
    FcPattern* p = set->fonts[i];
    FcChar8* file = nullptr;
    if (FcPatternGetString(p, FC_FILE, 0, &file) != FcResultMatch) continue;
    const char* family = JapaneseFamily(p);
    if (!family) continue;
    Candidate c;
    if (!FaceNameToSjis(family, c.Info.Name)) continue;
    int index = 0, spacing = FC_PROPORTIONAL, weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
    FcBool outline = FcFalse;
    FcPatternGetInteger(p, FC_INDEX, 0, &index);
    FcPatternGetInteger(p, FC_SPACING, 0, &spacing);
    FcPatternGetInteger(p, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(p, FC_SLANT, 0, &slant);
    FcPatternGetBool(p, FC_OUTLINE, 0, &outline);
    bool fixed = spacing == FC_MONO || spacing == FC_DUAL || spacing == FC_CHARCELL;
    c.Info.CharSet = kCharSetShiftJis;
    c.Info.PitchAndFamily = fixed ? (PitchFixed | FamilyModern) : (PitchVariable | FamilyRoman);
    c.Info.TrueType = outline == FcTrue;
    c.Path = reinterpret_cast<const char*>(file);
    c.Index = index;
    c.Distance = std::abs(weight - FC_WEIGHT_REGULAR) + (slant != FC_SLANT_ROMAN ? 1000 : 0);
    found.push_back(std::move(c));
  }
  if (set) FcFontSetDestroy(set);
  FcObjectSetDestroy(os);
  FcPatternDestroy(pat);
  // One entry per family, in name order, so the list (and the faces chosen
  // from it) does not depend on the order the font cache happens to hold.
  std::sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) {
    int n = std::strcmp(a.Info.Name, b.Info.Name);
    if (n != 0) return n < 0;
    if (a.Distance != b.Distance) return a.Distance < b.Distance;
    return a.Path < b.Path;
  });
  for (size_t i = 0; i < found.size(); ++i) {
    if (i > 0 && std::strcmp(found[i].Info.Name, found[i - 1].Info.Name) == 0) continue;
    HostFaceRec r;
    r.Info = found[i].Info;
    r.File = AddFile(h, found[i].Path.c_str(), found[i].Index);
    h.Faces.push_back(r);
  }
}

bool OpenFile(FontHost& h, FaceFile& f) {
  if (f.Face) return true;
  if (f.Tried) return false;
  f.Tried = true;
  if (FT_New_Face(h.Lib, f.Path.c_str(), f.Index, &f.Face) != 0) {
    f.Face = nullptr;
    return false;
  }
  if (!FT_IS_SCALABLE(f.Face) || f.Face->units_per_EM == 0) {
    FT_Done_Face(f.Face);
    f.Face = nullptr;
    return false;
  }
  f.Upem = f.Face->units_per_EM;
  const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(f.Face, FT_SFNT_OS2));
  if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
    f.WinAscent = os2->usWinAscent;
    f.WinDescent = os2->usWinDescent;
  } else {
    f.WinAscent = f.Face->ascender;
    f.WinDescent = -f.Face->descender;
  }
  if (f.WinAscent + f.WinDescent <= 0) {
    f.WinAscent = f.Upem;
    f.WinDescent = 0;
  }
  f.AvgWidth = os2 && os2->version != 0xFFFF && os2->xAvgCharWidth > 0 ? os2->xAvgCharWidth : 0;
  if (f.AvgWidth == 0) {
    FT_Fixed adv = 0;
    FT_UInt gi = FT_Get_Char_Index(f.Face, 'x');
    if (gi && FT_Get_Advance(f.Face, gi, FT_LOAD_NO_SCALE, &adv) == 0 && adv > 0) f.AvgWidth = static_cast<int32_t>(adv);
  }
  if (f.AvgWidth <= 0) f.AvgWidth = f.Upem / 2;
  // The widest character the engine can draw: the face's overall maximum may
  // belong to a glyph no Shift-JIS text reaches.
  FT_Fixed widest = 0;
  for (uint32_t code = 0; code < h.Cp932.size(); ++code) {
    uint16_t u = h.Cp932[code];
    if (u == 0) continue;
    FT_UInt gi = FT_Get_Char_Index(f.Face, u);
    FT_Fixed adv = 0;
    if (gi && FT_Get_Advance(f.Face, gi, FT_LOAD_NO_SCALE, &adv) == 0) widest = std::max(widest, adv);
  }
  f.MaxAdvance = widest > 0 ? static_cast<int32_t>(widest) : static_cast<int32_t>(f.Face->max_advance_width);
  return true;
}

// The file a request is drawn from: the named face, else one chosen by the
// attributes (a fixed-pitch Japanese face first), else the face fontconfig
// matches best for Japanese (any face when none covers it).
int PickFile(FontHost& h, const FontRequest& r) {
  if (r.Face[0]) {
    for (const HostFaceRec& f : h.Faces)
      if (std::strncmp(f.Info.Name, r.Face, kFaceNameSize) == 0 && OpenFile(h, h.Files[f.File])) return f.File;
  }
  bool wantFixed = (r.PitchAndFamily & 3) != PitchVariable;
  for (int pass = 0; pass < 2; ++pass) {
    for (const HostFaceRec& f : h.Faces) {
      bool fixed = f.Info.PitchAndFamily & PitchFixed;
      if (!f.Info.TrueType || (pass == 0 && fixed != wantFixed)) continue;
      if (OpenFile(h, h.Files[f.File])) return f.File;
    }
  }
  if (!h.Config) return -1;
  FcPattern* pat = FcPatternCreate();
  FcPatternAddBool(pat, FC_OUTLINE, FcTrue);
  // A Japanese face whose name did not make the list (no Shift-JIS form, or
  // too long) still beats one that draws none of the text.
  FcLangSet* ls = FcLangSetCreate();
  FcLangSetAdd(ls, reinterpret_cast<const FcChar8*>("ja"));
  FcPatternAddLangSet(pat, FC_LANG, ls);
  FcLangSetDestroy(ls);
  FcConfigSubstitute(h.Config, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult res;
  FcPattern* m = FcFontMatch(h.Config, pat, &res);
  int file = -1;
  FcChar8* path = nullptr;
  int index = 0;
  if (m && FcPatternGetString(m, FC_FILE, 0, &path) == FcResultMatch) {
    FcPatternGetInteger(m, FC_INDEX, 0, &index);
    file = AddFile(h, reinterpret_cast<const char*>(path), index);
    if (!OpenFile(h, h.Files[file])) file = -1;
  }
  if (m) FcPatternDestroy(m);
  FcPatternDestroy(pat);
  return file;
}

int32_t CellHeight(const FaceFile& f, int32_t px) {
  return RoundDiv(int64_t{f.WinAscent} * px, f.Upem) + RoundDiv(int64_t{f.WinDescent} * px, f.Upem);
}

// The classic cell-height rule: the largest pixel size whose rounded ascent
// plus descent fits the requested height (at least 1). The cell grows with the
// size, so feeding the resulting cell height back gives the same size.
int32_t PixelSizeFor(const FaceFile& f, int32_t height) {
  if (height < 0) return std::clamp(height == INT32_MIN ? kMaxPixelSize : -height, 1, kMaxPixelSize);
  if (height == 0) height = 16;
  int32_t lo = 1, hi = kMaxPixelSize;
  if (CellHeight(f, lo) > height) return 1;
  while (lo < hi) {
    int32_t mid = lo + (hi - lo + 1) / 2;
    if (CellHeight(f, mid) <= height) {
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  return lo;
}

Font* GetFont(FontHost& h, int32_t handle) {
  if (handle <= 0 || static_cast<size_t>(handle) > h.Fonts.size()) return nullptr;
  Font& f = h.Fonts[handle - 1];
  return f.Used ? &f : nullptr;
}

}  // namespace

FontHostPtr FontHostOpen() {
  FontHostPtr h(new FontHost);
  BuildCp932Table(h->Cp932);
  return h;
}

std::vector<HostFace> FontHostFaces(FontHost& host) {
  Enumerate(host);
  std::vector<HostFace> out;
  out.reserve(host.Faces.size());
  for (const HostFaceRec& f : host.Faces) out.push_back(f.Info);
  return out;
}

FontFallback FontHostFallback(FontHost& h) {
  Enumerate(h);
  FontFallback out;
  if (!h.Lib) return out;
  const int file = PickFile(h, FontRequest{});
  if (file < 0) return out;
  FT_Face face = h.Files[file].Face;
  if (face->family_name) out.Family = face->family_name;
  // Hiragana and a common kanji: a face with both is taken to cover Japanese.
  out.Japanese = FT_Get_Char_Index(face, 0x3042) != 0 && FT_Get_Char_Index(face, 0x6F22) != 0;
  return out;
}

int32_t FontHostCreate(FontHost& h, const FontRequest& r) {
  Enumerate(h);
  if (!h.Lib) return 0;
  int file = PickFile(h, r);
  if (file < 0) return 0;
  const FaceFile& ff = h.Files[file];
  Font f;
  f.File = file;
  f.Pixels = PixelSizeFor(ff, r.Height);
  if (r.Width > 0) {
    int64_t x = (int64_t{std::min(r.Width, kMaxPixelSize * 4)} * ff.Upem * 64 + ff.AvgWidth / 2) / ff.AvgWidth;
    f.XPpem = static_cast<FT_F26Dot6>(std::clamp<int64_t>(x, 64, int64_t{kMaxPixelSize} * 8 * 64));
  } else {
    f.XPpem = f.Pixels * 64;
  }
  if (FT_New_Size(ff.Face, &f.Size) != 0) return 0;
  FT_Activate_Size(f.Size);
  if (FT_Set_Char_Size(ff.Face, f.XPpem, f.Pixels * 64, 72, 72) != 0) {
    FT_Done_Size(f.Size);
    return 0;
  }
  f.Bold = r.Weight >= 600 ? std::max(1, (f.Pixels + 16) / 32) : 0;
  f.Italic = r.Italic != 0;
  f.Metrics.Ascent = RoundDiv(int64_t{ff.WinAscent} * f.Pixels, ff.Upem);
  f.Metrics.Descent = RoundDiv(int64_t{ff.WinDescent} * f.Pixels, ff.Upem);
  f.Metrics.Height = f.Metrics.Ascent + f.Metrics.Descent;
  f.Metrics.AveCharWidth = RoundDiv(int64_t{ff.AvgWidth} * f.XPpem, int64_t{ff.Upem} * 64);
  f.Metrics.MaxCharWidth = RoundDiv(int64_t{ff.MaxAdvance} * f.XPpem, int64_t{ff.Upem} * 64);
  f.Used = true;
  for (size_t i = 0; i < h.Fonts.size(); ++i) {
    if (!h.Fonts[i].Used) {
      h.Fonts[i] = std::move(f);
      return static_cast<int32_t>(i + 1);
    }
  }
  h.Fonts.push_back(std::move(f));
  return static_cast<int32_t>(h.Fonts.size());
}

void FontHostDelete(FontHost& h, int32_t handle) {
  Font* f = GetFont(h, handle);
  if (!f) return;
  if (f->Size) FT_Done_Size(f->Size);
  *f = Font{};
}

bool FontHostMetrics(FontHost& h, int32_t handle, FontMetrics& out) {
  Font* f = GetFont(h, handle);
  if (!f) return false;
  out = f->Metrics;
  return true;
}

const GlyphMask* FontHostGlyph(FontHost& h, int32_t handle, uint16_t sjis) {
  Font* f = GetFont(h, handle);
  if (!f) return nullptr;
  auto it = f->Glyphs.find(sjis);
  if (it != f->Glyphs.end()) return &it->second;
  GlyphMask& g = f->Glyphs[sjis];
  g.Advance = sjis < 0x100 ? f->Metrics.AveCharWidth : f->Metrics.AveCharWidth * 2;
  uint16_t u = h.Cp932[sjis];
  if (u == 0) return &g;  // unmapped: nothing drawn
  FT_Face face = h.Files[f->File].Face;
  FT_Activate_Size(f->Size);
  FT_UInt gi = FT_Get_Char_Index(face, u);
  if (FT_Load_Glyph(face, gi, FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP) != 0) return &g;
  if (f->Italic) FT_GlyphSlot_Oblique(face->glyph);
  if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO) != 0) return &g;
  const FT_Bitmap& bm = face->glyph->bitmap;
  g.Advance = RoundDiv(face->glyph->advance.x, 64);
  if (bm.width == 0 || bm.rows == 0 || bm.pixel_mode != FT_PIXEL_MODE_MONO) return &g;
  if (bm.width > 8192 || bm.rows > 8192) return &g;  // far beyond any size asked for
  int32_t w = static_cast<int32_t>(bm.width), rows = static_cast<int32_t>(bm.rows);
  g.Left = face->glyph->bitmap_left;
  g.Top = f->Metrics.Ascent - face->glyph->bitmap_top;
  g.Width = w + f->Bold;
  g.Height = rows;
  g.Bits.assign(static_cast<size_t>(g.Width) * rows, 0);
  for (int32_t y = 0; y < rows; ++y) {
    const uint8_t* src = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
    uint8_t* dst = g.Bits.data() + static_cast<size_t>(y) * g.Width;
    for (int32_t x = 0; x < w; ++x) {
      if (!(src[x >> 3] & (0x80 >> (x & 7)))) continue;
      // Emboldening smears each pixel over the next Bold pixels to the right.
      for (int32_t k = 0; k <= f->Bold; ++k) dst[x + k] = 1;
    }
    for (int32_t x = 0; x < g.Width;) {
      if (!dst[x]) {
        ++x;
        continue;
      }
      int32_t x0 = x;
      while (x < g.Width && dst[x]) ++x;
      g.Spans.push_back({static_cast<int16_t>(y), static_cast<int16_t>(x0), static_cast<int16_t>(x)});
    }
  }
  return &g;
}

uint16_t Cp932ToUnicode(const FontHost& host, uint16_t sjis) { return host.Cp932[sjis]; }

}  // namespace tavo::platform
