#include "saves/save_block.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>

#include "display/ext_prm.h"
#include "display/picture.h"
#include "display/saved_surfaces.h"
#include "display/surface.h"
#include "engine.h"
#include "sound/bgm.h"
#include "calendar/state.h"
#include "sprite/particle_math.h"
#include "sprite/particles.h"
#include "files/catalogue.h"
#include "files/error_box.h"
#include "files/file_access.h"
#include "input/cursor.h"
#include "saves/catalogue.h"
#include "saves/pages.h"
#include "saves/save_files.h"
#include "script/args.h"
#include "script/executor.h"
#include "script/loader.h"
#include "script/registers.h"
#include "sound/pcm.h"
#include "sprite/object_threads.h"
#include "sprite/objects.h"
#include "sprite/surface_commands.h"
#include "sprite/thumbnails.h"

namespace tavo::saves {
namespace {

constexpr int kSurfSlots = display::kSavedSurfSlots;
constexpr int kSteps = display::kSavedSurfSteps;
constexpr uint32_t kNoLine = 0xFFFFFFFFu;

uint32_t U(int32_t v) { return static_cast<uint32_t>(v); }

bool EqualNoCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    const unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
    const unsigned char fx = x >= 'a' && x <= 'z' ? x - 32 : x, fy = y >= 'a' && y <= 'z' ? y - 32 : y;
    if (fx != fy) return false;
    if (!x) return true;
  }
}

// `name` with its extension replaced (a '.' added when it has none).
std::string WithExt(const std::string& name, const char* ext) {
  const char* base = name.c_str();
  const char* e = files::GetExtPtr(base);
  std::string out;
  if (e > base && e[-1] == '.') {
    out.assign(base, static_cast<size_t>(e - base));
  } else {
    out = name + ".";
  }
  return out + ext;
}

// ---- the music-module call points ----------------------------------------------
// Background-music playback belongs to the music module; until it is merged a
// load stops and starts nothing. Both are called where a load needs them.
void SaveBlockBgmStop(Engine& e) { sound::BgmStop(e); }
void SaveBlockBgmPlay(Engine& e, const char* name, const int32_t (&p)[5]) {
  sound::BgmPlayFile(e, name, p[0], p[1], p[2], p[3], p[4]);
}

// The music record belongs to the music module; the block keeps the same 28
// bytes.
static_assert(sizeof(MusicRecord) == sizeof(sound::MusicRecord));
MusicRecord MusicNow(const Engine& e) {
  const sound::MusicRecord& m = e.sound.Music;
  return MusicRecord{m.Key, m.Kind, {m.Channel, m.LoopStart, m.LoopEnd, m.L, m.R}};
}
void MusicSet(Engine& e, const MusicRecord& r) {
  e.sound.Music = sound::MusicRecord{r.Key, r.Kind, r.Params[0], r.Params[1], r.Params[2], r.Params[3], r.Params[4]};
}

// ---- the particle emitter -------------------------------------------------------
// The block keeps one emitter (a chip whose owner word is its own id): the
// first one by id, or 408 zero bytes.
static_assert(sizeof(sprite::Chip) == kChipRecordSize);

void SaveBlockChipCapture(Engine& e, uint8_t (&out)[kChipRecordSize]) {
  std::memset(out, 0, sizeof out);
  for (int id = 1; id < sprite::ChipIdEnd(e); ++id) {
    const sprite::Chip& c = e.sprite.ChipTable[id];
    if (c.OwnerId == id) {
      std::memcpy(out, &c, sizeof out);
      return;
    }
  }
}
void SaveBlockChipFreeAll(Engine& e) { sprite::ChipFree(e, 0); }
void SaveBlockChipRestore(Engine& e, const uint8_t (&record)[kChipRecordSize]) {
  sprite::Chip saved;
  std::memcpy(&saved, record, sizeof saved);
  if (saved.OwnerId <= 0) return;
  const int id = sprite::ChipNew(e, 0);
  if (id < 1 || id > sprite::kChipCount) return;
  saved.ChipId = saved.OwnerId = id;
  e.sprite.ChipTable[id] = saved;
  sprite::ChipView3D(e);
  // The emitter regrows its particles for its whole count, bounded by the table.
  const int32_t warm = std::clamp<int32_t>(saved.WarmUp, 0, sprite::kChipRunAheadMax);
  for (int32_t i = 0; i < warm; ++i) sprite::ChipUpdateAll(e);
}

// ---- the event queues -------------------------------------------------------------
// The queues, icon counts, times and map entries are one contiguous image in
// both places.
static_assert(offsetof(SaveBlock, EvtMapCount) + sizeof(int32_t) - offsetof(SaveBlock, EvtQueueEvent) ==
              sizeof(calendar::EvtSaved));
void SaveBlockEventsCapture(Engine& e, SaveBlock& b) {
  std::memcpy(reinterpret_cast<uint8_t*>(&b) + offsetof(SaveBlock, EvtQueueEvent), &e.calendar.Evt.Saved,
              sizeof(calendar::EvtSaved));
}
void SaveBlockEventsRestore(Engine& e, const SaveBlock& b) {
  std::memcpy(&e.calendar.Evt.Saved, reinterpret_cast<const uint8_t*>(&b) + offsetof(SaveBlock, EvtQueueEvent),
              sizeof(calendar::EvtSaved));
}

// ---- the load-call point -------------------------------------------------------
// The call a load asked for (ILoadCall) starts from the restored page.
void SaveBlockLoadCall(Engine& e) { LoadCallAfterRestore(e); }

// The key of the first catalogue entry with a "BMP" or "FBX" name whose part up
// to and including its last '.' begins with `pic` (ASCII case ignored); 0 none.
uint32_t PictureKeyFor(const Engine& e, const char* pic) {
  const size_t plen = strnlen(pic, sprite::kPicNameSlotSize);
  const FileCatalogue& cat = e.files.Catalogue;
  for (int i = 0; i < kCatalogueSize; ++i) {
    if (!cat.Key[i]) continue;
    char name[kCatalogueNameSize + 1] = {};
    std::memcpy(name, cat.Name[i], kCatalogueNameSize);
    const char* ext = files::GetExtPtr(name);
    if (!(ext > name && ext[-1] == '.') || !(EqualNoCase(ext, "BMP") || EqualNoCase(ext, "FBX"))) continue;
    const size_t stem = static_cast<size_t>(ext - name);
    if (plen > stem) continue;
    size_t j = 0;
    auto fold = [](unsigned char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; };
    while (j < plen && fold(static_cast<unsigned char>(name[j])) == fold(static_cast<unsigned char>(pic[j]))) ++j;
    if (j == plen) return cat.Key[i];
  }
  return 0;
}

void CaptureObjects(Engine& e, SaveBlock& b) {
  State& s = e.saves;
  for (int i = 0; i < kSavedObjSlots; ++i) {
    SavedObjEntry& out = b.ObjEntries[i];
    std::memset(&out, 0, sizeof out);
    const uint32_t n = s.SavedObjects[i];
    const sprite::Obj* o = n ? sprite::ObjGet(e, static_cast<int>(n - 1)) : nullptr;
    if (!o) {
      out.Image.SrcSurf = -1;
      continue;
    }
    out.Image = *o;
    char name[script::kScriptNameSize + 1] = {};
    std::memcpy(name, o->ScriptName, script::kScriptNameSize);
    // A thread's place as an offset into its script; -1 when it has none or
    // its script is not cached (a load then starts no thread).
    out.Image.LinePos = (o->LinePos != 0 && script::FindScriptSlot(e, name) >= 0) ? o->LinePos : kNoLine;
    if (o->ExtPrmRec != 0) {
      if (const display::ExtPrm* x = display::ExtPrmGet(e, o->ExtPrmRec)) out.Ext = *x;
    }
  }
}

}  // namespace

void CaptureSaveBlock(Engine& e, uint32_t f) {
  if (f & PageNoCapture) return;
  State& s = e.saves;
  SaveBlock& b = s.Block;
  if (!(f & PageContinues)) {
    b.Music = MusicNow(e);
    // Steps loaded by name before their picture was catalogued get its key now.
    for (int i = 0; i < kSurfSlots; ++i) {
      display::SavedSurface& slot = e.display.SavedSurfaces[i];
      if (!slot.Id || slot.Id > 1000) continue;
      const int id = static_cast<int>(slot.Id - 1);
      const int count = std::clamp(slot.StepCount, 0, kSteps);
      for (int j = 0; j < count; ++j) {
        display::SurfaceOp& op = slot.Steps[j];
        if (!(op.Kind == 0 || op.P[0] == 0 || op.P[1] == 0)) continue;
        const char* pic = e.sprite.SurfPicNames[id] + j * sprite::kPicNameSlotSize;
        if (!pic[0]) continue;
        if (const uint32_t key = PictureKeyFor(e, pic)) op.Kind = static_cast<int32_t>(key);
      }
    }
    for (int i = 0; i < kSurfSlots; ++i) {
      const display::SavedSurface& slot = e.display.SavedSurfaces[i];
      b.SurfIds[i] = slot.Id;
      b.SurfStepCounts[i] = slot.StepCount;
      for (int j = 0; j < kSteps; ++j) {
        b.SurfStepKinds[i][j] = slot.Steps[j].Kind;
        for (int k = 0; k < 6; ++k) b.SurfStepParams[i][j][k] = slot.Steps[j].P[k];
      }
    }
    std::memcpy(b.Objects, s.SavedObjects, sizeof b.Objects);
    CaptureObjects(e, b);
    SaveBlockChipCapture(e, b.Chip);
  }
  // The trail part, also for a continuation page.
  std::memcpy(b.PageTrail, s.PageTrail, sizeof b.PageTrail);
  std::memcpy(b.PageTrailMarks, s.PageTrailMarks, sizeof b.PageTrailMarks);
  b.PageTrailCount = s.PageTrailCount;
  if (f & PageContinues) return;

  b.PageStartOffset = s.PageStartOffset;
  b.PageKind = U(e.text.PageKind);
  b.CurPage = s.CurPage;
  std::memcpy(b.MsgWins, e.text.MsgWins, sizeof b.MsgWins);
  std::memcpy(b.MsgCells, e.text.MsgCells, sizeof b.MsgCells);
  std::memcpy(b.MsgHideState, e.text.MsgHideState, sizeof b.MsgHideState);
  std::memcpy(b.FaceConv, e.text.FaceConv, sizeof b.FaceConv);
  const ui::MenuTables& m = e.ui.Menu;
  for (int i = 0; i < 32; ++i) {
    b.MenuItemObj[i] = m.Items[i].Obj;
    b.MenuItemValue[i] = m.Items[i].Value;
    b.MenuItemStatus[i] = m.Items[i].Status;
  }
  std::memset(b.MenuExtra, 0, sizeof b.MenuExtra);
  std::memcpy(b.MenuExtra, m.Extra, sizeof m.Extra);
  b.MenuExtraCount = m.ExtraCount;
  std::memcpy(b.MenuArea, m.Area, sizeof b.MenuArea);
  std::memcpy(b.CursorName, e.input.Cursor.FileName, sizeof b.CursorName);
  b.CursorMode = e.input.Cursor.Mode;
  b.CursorForced = e.input.Cursor.Forced;
  std::memset(b.Reserved85124, 0, sizeof b.Reserved85124);
  b.OverlayOff = e.sprite.OverlayOff;
  b.Reserved85144 = 0;

  // The main context's stack gets the page's own line on top, for the copy only.
  script::State& sc = e.script;
  std::memcpy(b.CallFrames, sc.CallFrames, sizeof b.CallFrames);
  std::memcpy(b.StackDepth, sc.StackDepth, sizeof b.StackDepth);
  const uint32_t depth = sc.StackDepth[script::kMainStack];
  if (depth < script::kCallDepthMax) {
    script::CallFrame& top = b.CallFrames[script::kMainStack][depth];
    std::memset(&top, 0, sizeof top);
    std::memcpy(top.File, sc.CurScriptName, strnlen(sc.CurScriptName, sizeof top.File - 1));
    top.LineOffset = s.PageStartOffset;
    b.StackDepth[script::kMainStack] = depth + 1;
  }
  std::memcpy(b.NumReg, sc.NumReg, sizeof b.NumReg);
  SaveBlockEventsCapture(e, b);
  b.ThumbSrcSurf = e.sprite.ThumbSrcSurf;
  sprite::ThumbMake(e, e.sprite.Thumbnail, e.sprite.ThumbSrcSurf, sprite::kThumbW, sprite::kThumbH, 2, 2);
  std::memcpy(b.Thumbnail, e.sprite.Thumbnail, sizeof b.Thumbnail);
  std::memset(b.Reserved193292, 0, sizeof b.Reserved193292);
  s.PageCaptured = 1;
}

namespace {

bool Terminated(const char* s, size_t n) { return std::memchr(s, 0, n) != nullptr; }

// The file part of a catalogued name into the 16-byte name of a step.
void PutStepName(Engine& e, int id, const char* name) {
  if (!name) return;
  const int count = display::SavedStepCount(e, id);
  sprite::SurfPicNamePut(e, id, count < 1 ? 0 : count - 1, name);
}

// Steps of a block's surface slot that a restore replays: none for a slot
// naming no picture surface, else the listed ones and at least step 0.
int ReplayedSteps(const SaveBlock& b, int slot) {
  if (!b.SurfIds[slot] || b.SurfIds[slot] > 1000) return 0;
  return b.SurfStepCounts[slot] < 1 ? 1 : b.SurfStepCounts[slot];
}

void ReplayStep(Engine& e, const SaveBlock& b, int slot, int j) {
  const int id = static_cast<int>(b.SurfIds[slot] - 1);
  const int32_t kind = b.SurfStepKinds[slot][j];
  const int32_t* p = b.SurfStepParams[slot][j];
  const uint32_t w = U(p[0]) & 0xFFFF, h = U(p[1]) & 0xFFFF;
  if (kind <= 0) {
    if (w && h) {
      display::DXGLcreateSurf(e, U(id), static_cast<int>(w), static_cast<int>(h), U(p[2]));
    } else if (kind == -1) {
      int32_t curve[12];
      for (int g = 0; g < 3; ++g)
        for (int v = 0; v < 4; ++v) curve[g * 4 + v] = static_cast<int32_t>((U(p[3 + g]) >> (8 * v)) & 0xFF);
      sprite::ColFilterApply(e, id, id, static_cast<int32_t>(U(p[2]) & 0xFF), static_cast<int32_t>((U(p[2]) >> 8) & 0xFF),
                             curve);
    }
    sprite::SurfPicNameClear(e, id);
    return;
  }
  const char* name = CatalogueName(e, U(kind));
  std::string file = name ? name : "";
  if ((U(p[0]) >> 16) == 0 && (U(p[1]) >> 16) == 0) {
    display::DXGLloadSurf(e, U(id), file.c_str(), 0);
    sprite::SurfPicNameClear(e, id);
    sprite::SurfPicNamePut(e, id, 0, file.c_str());
    return;
  }
  const int32_t x = static_cast<int16_t>(w), y = static_cast<int16_t>(h);
  if (p[4] == 0) {
    display::DXGLloadSurfAdjust(e, U(id), x, y, file.c_str(), 0, U(p[3]));
    PutStepName(e, id, file.c_str());
    return;
  }
  // The alpha surface by its slot in the block (checked by SaveBlockValid).
  const uint32_t alphaN = b.SurfIds[p[4]];
  if (!alphaN || alphaN > 1000) return;
  const int alphaId = static_cast<int>(alphaN - 1);
  const char* an = CatalogueName(e, U(p[5]));
  const std::string alphaFile = an ? an : "";
  display::DXGLloadSurfAlpha(e, id, alphaId, x, y, file.c_str(), alphaFile.c_str(), 0);
  PutStepName(e, id, file.c_str());
  PutStepName(e, alphaId, alphaFile.c_str());
}

void RestoreObjects(Engine& e, const SaveBlock& b) {
  State& s = e.saves;
  std::memcpy(s.SavedObjects, b.Objects, sizeof s.SavedObjects);
  s.SavedObjectsCount = 0;
  for (uint32_t n : s.SavedObjects) s.SavedObjectsCount += n ? 1 : 0;
  for (int i = 0; i < kSavedObjSlots; ++i) {
    const uint32_t n = b.Objects[i];
    const SavedObjEntry& in = b.ObjEntries[i];
    if (!n || !(in.Image.SrcSurf != -1 || in.Image.ExtMode == 1)) continue;
    const int id = static_cast<int>(n - 1);
    sprite::Obj* o = sprite::ObjAlloc(e, id);
    if (!o) continue;
    *o = in.Image;
    o->ScriptName[sizeof o->ScriptName - 1] = '\0';
    const uint32_t line = in.Image.LinePos;
    o->LinePos = 0;
    o->ScriptSlotNo = 0;
    if (line != kNoLine) {
      char name[script::kScriptNameSize] = {};
      std::memcpy(name, o->ScriptName, sizeof name);
      const int keep = e.script.CurScriptSlot;
      const int slot = script::LoadScript(e, name);
      if (slot >= 0 && line < e.script.ScriptSlots[slot].Text.size()) {
        e.script.CurScriptSlot = slot;
        sprite::ObjThreadStart(e, id, name, line);
      }
      e.script.CurScriptSlot = keep;
    }
    if (in.Image.ExtPrmRec != 0) {
      o->ExtPrmRec = 0;
      const int rec = display::ExtPrmAlloc(e, U(id));
      if (display::ExtPrm* x = display::ExtPrmGet(e, rec)) {
        std::memcpy(x->Value, in.Ext.Value, sizeof x->Value);
        x->Owner = U(id);
        o->ExtPrmRec = rec;
      }
    }
    if (o->Kind == 3) {
      o->Show = 0;
      o->Dirty = 0;
    } else {
      o->Dirty = 1;
    }
  }
}

}  // namespace

bool SaveBlockValid(std::span<const uint8_t> block) {
  if (block.size() != sizeof(SaveBlock)) return false;
  SaveBlock b;
  std::memcpy(&b, block.data(), sizeof b);
  for (int i = 0; i < kSurfSlots; ++i) {
    if (b.SurfStepCounts[i] < 0 || b.SurfStepCounts[i] > kSteps) return false;
    // The restore replays every listed step, and step 0 of a listed surface
    // even when its count is 0: each of them is checked.
    for (int j = 0; j < ReplayedSteps(b, i); ++j) {
      const int32_t* p = b.SurfStepParams[i][j];
      const bool pair = b.SurfStepKinds[i][j] >= 1 && ((U(p[0]) >> 16) || (U(p[1]) >> 16)) && p[4] != 0;
      if (pair && (p[4] < 0 || p[4] >= kSurfSlots)) return false;
    }
  }
  for (uint32_t n : b.Objects)
    if (n > static_cast<uint32_t>(sprite::kMainContextId)) return false;  // ids 0-1499: never the main context
  if (b.PageTrailCount > kTrailSize) return false;
  for (uint32_t d : b.StackDepth)
    if (d > script::kCallDepthMax) return false;
  if (b.StackDepth[script::kMainStack] < 1) return false;  // the page's own frame
  for (const auto& stack : b.CallFrames)
    for (const script::CallFrame& f : stack)
      if (!Terminated(f.File, sizeof f.File)) return false;
  if (b.MsgHideState[text::HideCellCount] < 0 || b.MsgHideState[text::HideCellCount] > text::kMsgCellCount) return false;
  if (b.MenuExtraCount < 0 || b.MenuExtraCount > ui::kMenuExtras) return false;
  return true;
}

int RestoreSaveBlock(Engine& e, std::span<const uint8_t> block) {
  if (!SaveBlockValid(block)) return 0;
  State& s = e.saves;
  // A copy: the caller's block may be the engine's own.
  SaveBlock& b = s.RestoreCopy;
  if (block.data() != reinterpret_cast<const uint8_t*>(&b)) std::memcpy(&b, block.data(), sizeof b);

  // 1. The previous scene goes.
  SaveBlockBgmStop(e);
  // Only picture surfaces and objects other than the main context belong to
  // a scene: a list naming the screen or the running context must not take
  // them away.
  for (const display::SavedSurface& slot : e.display.SavedSurfaces)
    if (slot.Id && slot.Id <= 1000) display::DXGLreleaseSurf(e, static_cast<int>(slot.Id - 1));
  for (uint32_t n : s.SavedObjects)
    if (n && n <= static_cast<uint32_t>(sprite::kMainContextId)) sprite::ObjFree(e, static_cast<int>(n - 1));
  SaveBlockChipFreeAll(e);

  // 2. Music.
  MusicSet(e, b.Music);
  if (const char* name = CatalogueName(e, b.Music.Key)) {
    const std::string music = name;
    SaveBlockBgmPlay(e, music.c_str(), b.Music.Params);
  }

  // 3-4. Surfaces, rebuilt from their steps (which record themselves again).
  e.display.SavedSurfacesCount = 0;
  for (int i = 0; i < kSurfSlots; ++i) {
    display::SavedSurface& slot = e.display.SavedSurfaces[i];
    slot.Id = b.SurfIds[i];
    slot.StepCount = 0;
    for (int j = 0; j < kSteps; ++j) {
      slot.Steps[j].Kind = b.SurfStepKinds[i][j];
      for (int k = 0; k < 6; ++k) slot.Steps[j].P[k] = b.SurfStepParams[i][j][k];
    }
    if (slot.Id) ++e.display.SavedSurfacesCount;
  }
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < kSurfSlots; ++i) {
      const int steps = ReplayedSteps(b, i);
      if (pass == 0 && steps) ReplayStep(e, b, i, 0);
      for (int j = 1; pass == 1 && j < steps; ++j) ReplayStep(e, b, i, j);
    }
  }

  // 5-6. Objects and the particle emitter.
  RestoreObjects(e, b);
  SaveBlockChipRestore(e, b.Chip);

  // 7. The page trail and the page.
  std::memcpy(s.PageTrail, b.PageTrail, sizeof s.PageTrail);
  std::memcpy(s.PageTrailMarks, b.PageTrailMarks, sizeof s.PageTrailMarks);
  s.PageTrailCount = b.PageTrailCount;
  s.PageStartOffset = b.PageStartOffset;
  e.text.PageKind = static_cast<int32_t>(b.PageKind);
  s.CurPage = b.CurPage;
  // The page's IPageStart pushes it again.
  if (!(PageFlagsOf(e, s.CurPage & kPageIdMask) & PageNotInTrail) && s.PageTrailCount > 0) --s.PageTrailCount;

  // 8. Everything else the block holds.
  std::memcpy(e.text.MsgWins, b.MsgWins, sizeof b.MsgWins);
  std::memcpy(e.text.MsgCells, b.MsgCells, sizeof b.MsgCells);
  std::memcpy(e.text.MsgHideState, b.MsgHideState, sizeof b.MsgHideState);
  std::memcpy(e.text.FaceConv, b.FaceConv, sizeof b.FaceConv);
  ui::MenuTables& m = e.ui.Menu;
  for (int i = 0; i < 32; ++i) {
    m.Items[i].Obj = b.MenuItemObj[i];
    m.Items[i].Value = b.MenuItemValue[i];
    m.Items[i].Status = b.MenuItemStatus[i];
  }
  std::memcpy(m.Extra, b.MenuExtra, sizeof m.Extra);
  m.ExtraCount = b.MenuExtraCount;
  std::memcpy(m.Area, b.MenuArea, sizeof m.Area);
  char cursor[input::kCursorNameSize + 1] = {};
  std::memcpy(cursor, b.CursorName, input::kCursorNameSize);
  e.input.Cursor.Mode = b.CursorMode;
  e.input.Cursor.Forced = b.CursorForced;
  e.sprite.OverlayOff = b.OverlayOff;
  script::State& sc = e.script;
  std::memcpy(sc.CallFrames, b.CallFrames, sizeof sc.CallFrames);
  std::memcpy(sc.StackDepth, b.StackDepth, sizeof sc.StackDepth);
  std::memcpy(sc.NumReg, b.NumReg, sizeof sc.NumReg);
  SaveBlockEventsRestore(e, b);
  e.sprite.ThumbSrcSurf = b.ThumbSrcSurf;
  std::memcpy(e.sprite.Thumbnail, b.Thumbnail, sizeof b.Thumbnail);
  std::memcpy(e.sprite.ThumbPreview, b.Thumbnail, sizeof b.Thumbnail);

  // 9. The looping sound effect the registers remember, as the SE level
  // picks its file.
  sound::PlayRememberedSe(e);

  // 10. Restart the page at the frame pushed at capture.
  const uint32_t depth = sc.StackDepth[script::kMainStack];
  const script::CallFrame top = sc.CallFrames[script::kMainStack][depth - 1];
  const int slot = script::LoadScript(e, top.File);
  if (slot < 0) return 0;
  std::memset(sc.CurScriptName, 0, sizeof sc.CurScriptName);
  std::memcpy(sc.CurScriptName, top.File, sizeof top.File);
  sc.StackDepth[script::kMainStack] = depth - 1;
  sc.CurScriptSlot = slot;
  sprite::Obj* main = sprite::ObjGet(e, sprite::kMainContextId);
  if (!main) main = sprite::ObjAlloc(e, sprite::kMainContextId);
  if (main) {
    std::memset(main->ScriptName, 0, sizeof main->ScriptName);
    std::memcpy(main->ScriptName, sc.ScriptSlots[slot].Name, sizeof main->ScriptName - 1);
    main->ScriptSlotNo = slot;
    uint32_t page = s.CurPage & kPageIdMask, offset = 0, flags = 0;
    bool found = PageLookup(e, page, offset, &flags);
    while (found && (flags & PageContinues) && page > 0) {
      --page;
      s.CurPage = (s.CurPage & ~kPageIdMask) | page;
      found = PageLookup(e, page, offset, &flags);
    }
    // A page the index does not know restarts at the captured line.
    if (!found) offset = top.LineOffset;
    if (offset >= sc.ScriptSlots[slot].Text.size()) offset = 0;
    main->LinePos = offset;
    main->TextMode = 0;
    // The wait and loop counts are those of the frame that asked for the
    // load: the restarted page starts its own.
    main->WaitCount = 0;
    main->LoopPos = 0;
    main->LoopCount = 0;
  }

  // 11. A call after load.
  SaveBlockLoadCall(e);

  // 12. Skip and auto off; everything redrawn; the cursor back.
  e.core.SysState &= ~(core::SysSkipActive | core::SysAutoActive | core::SysSkipRequested | core::SysAutoRequested);
  for (auto& o : e.sprite.ObjTable)
    if (o) o->Dirty = 1;
  input::CursorLoad(e, cursor);
  input::CursorUpdate(e, 1);
  return 1;
}

uint32_t RecordMusic(Engine& e, const char* name, int32_t ch, int32_t loopStart, int32_t loopEnd, int32_t l, int32_t r) {
  if (!name) return 0;
  sound::State& snd = e.sound;
  const int32_t level = snd.Config.BgmLevel;
  std::string path;
  bool found = *name && files::FpkExist(e, name);
  if (found) path = name;
  for (int folder = 0; !found && folder < 2; ++folder) {
    const std::string base = folder ? std::string("Sound\\") + name : std::string(name);
    if (level == 0 || level >= 4) {
      path = WithExt(base, "ogg");
      found = files::FpkExist(e, path.c_str());
    }
    if (!found && (level == 0 || level >= 3)) {
      path = WithExt(base, "WAV");
      found = files::FpkExist(e, path.c_str());
    }
  }
  if (!found) {
    if (*name) files::ErrorBox(e, 0, files::ErrSound, "Sound Load Error:[%s]", name);
    return 0;
  }
  uint32_t kind = sound::KindOfExtension(path.c_str());
  if (kind == sound::KindNone) return 0;
  const bool current = EqualNoCase(snd.BgmName, path.c_str());
  if (level >= 2 && kind == sound::KindMID && !(current && snd.BgmKind == sound::KindMID)) {
    path = WithExt(path, "DA");
    kind = sound::KindDA;
  } else if (level >= 1 && kind == sound::KindDA && !(current && snd.BgmKind == sound::KindDA)) {
    path = WithExt(path, "");
    kind = sound::KindNone;
  }
  std::memset(snd.BgmName, 0, sizeof snd.BgmName);
  std::strncpy(snd.BgmName, path.c_str(), sizeof snd.BgmName - 1);
  snd.BgmKind = kind;
  snd.BgmParams[kind] = sound::BgmParamSet{ch, loopStart, loopEnd, l, r};
  MusicRecord rec{};
  // The catalogue names music by its file name up to the extension.
  if (const uint32_t key = files::CatalogueKeyFor(e, path.c_str())) {
    rec = MusicRecord{key, kind, {ch, loopStart, loopEnd, l, r}};
  }
  MusicSet(e, rec);
  return kind;
}

uint32_t ForgetMusic(Engine& e) {
  MusicSet(e, MusicRecord{});
  return sound::KindOfExtension(e.sound.BgmName);
}

namespace {

void CmdISurfSet(Engine& e, const char* a) {
  int32_t id = 0;
  script::Calc(e, a, id);
  if (script::ReplayGuard(e)) return;
  display::State& s = e.display;
  for (display::SavedSurface& slot : s.SavedSurfaces) {
    if (slot.Id) continue;
    slot.Id = U(id) + 1;
    ++s.SavedSurfacesCount;
    return;
  }
}

void CmdISurfReset(Engine& e, const char* a) {
  int32_t id = 0;
  script::Calc(e, a, id);
  if (script::ReplayGuard(e)) return;
  display::State& s = e.display;
  for (display::SavedSurface& slot : s.SavedSurfaces) {
    if (!slot.Id || (id != -1 && slot.Id != U(id) + 1)) continue;
    slot.Id = 0;
    slot.StepCount = 0;
    slot.Steps[0] = display::SurfaceOp{0, {0, 0, 0, -1, 0, 0}};
    --s.SavedSurfacesCount;
  }
}

void CmdIChrSet(Engine& e, const char* a) {
  int32_t id = 0;
  script::Calc(e, a, id);
  if (script::ReplayGuard(e)) return;
  State& s = e.saves;
  for (uint32_t& n : s.SavedObjects) {
    if (n) continue;
    n = U(id) + 1;
    ++s.SavedObjectsCount;
    return;
  }
}

void CmdIChrReset(Engine& e, const char* a) {
  int32_t id = 0;
  script::Calc(e, a, id);
  if (script::ReplayGuard(e)) return;
  State& s = e.saves;
  for (uint32_t& n : s.SavedObjects) {
    if (!n || (id != -1 && n != U(id) + 1)) continue;
    n = 0;
    --s.SavedObjectsCount;
  }
}

void CmdIMPlay(Engine& e, const char* a) {
  int32_t ch = 0, ls = 0, le = 0, l = 0, r = 0;
  char name[260] = "";
  a = script::Calc(e, a, ch);
  a = script::GetStrArg(e, a, name, sizeof name);
  a = script::Calc(e, a, ls);
  a = script::Calc(e, a, le);
  a = script::Calc(e, a, l);
  script::Calc(e, a, r);
  if (script::ReplayGuard(e)) return;
  RecordMusic(e, name, ch, ls, le, l, r);
}

void CmdIMStop(Engine& e, const char* a) {
  int32_t unused = 0;
  script::Calc(e, a, unused);
  if (script::ReplayGuard(e)) return;
  ForgetMusic(e);
}

}  // namespace

std::span<const script::CmdEntry> SaveBlockCommands() {
  static const script::CmdEntry kTable[] = {
      {"ISurfSet", CmdISurfSet}, {"ISurfReset", CmdISurfReset}, {"IChrSet", CmdIChrSet},
      {"IChrReset", CmdIChrReset}, {"IMPlay", CmdIMPlay},       {"IMStop", CmdIMStop},
  };
  return kTable;
}

}  // namespace tavo::saves
