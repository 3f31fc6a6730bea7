#include "input/cursor.h"

#include <cstring>

#include "base/sjis.h"
#include "core/state.h"
#include "engine.h"
#include "files/file_access.h"
#include "input/cursor_file.h"
#include "saves/global_data.h"
#include "text/state.h"

namespace tavo::input {

namespace {

using platform::CursorShape;
using platform::CursorShown;

constexpr char kArrowName[] = "_arrow_";

// Names compare without regard to ASCII case; the second byte of a Shift-JIS
// pair is compared as it is.
bool SameName(const char* a, const char* b) {
  while (*a && *b) {
    const int n = sjis::CharLen(a);
    if (n != sjis::CharLen(b)) return false;
    if (n == 2 ? (a[0] != b[0] || a[1] != b[1]) : sjis::FoldLower(*a) != sjis::FoldLower(*b)) return false;
    a += n;
    b += n;
  }
  return *a == *b;
}

// Stores src cut to the name field, never inside a Shift-JIS pair.
void StoreName(CursorState& c, const char* src) {
  size_t n = 0;
  while (src[n]) {
    const size_t len = static_cast<size_t>(sjis::CharLen(src + n));
    if (n + len + 1 > sizeof c.FileName) break;
    n += len;
  }
  std::memcpy(c.FileName, src, n);
  std::memset(c.FileName + n, 0, sizeof c.FileName - n);
}

void DropLoaded(Engine& e) {
  CursorState& c = e.input.Cursor;
  if (c.Handle) e.sys.CursorDestroy(c.Handle);
  c.Handle = 0;
  c.Loaded = CursorNothing;
  c.StepCount = 0;
}

// Reads and parses the file and hands its frames to the host.
bool LoadFile(Engine& e, const std::string& path) {
  uint32_t size = 0;
  uint8_t* data = files::FileLoad(e, path.c_str(), &size, 0, 0);
  if (!data) return false;
  CursorAnimation anim;
  const bool parsed = ParseCursorFile(data, size, anim, nullptr);
  files::FileFree(data);
  if (!parsed) return false;
  const uint32_t handle = e.sys.CursorCreate(anim.Frames);
  if (!handle) return false;
  DropLoaded(e);
  CursorState& c = e.input.Cursor;
  c.Loaded = CursorFromFile;
  c.Handle = handle;
  c.StepCount = static_cast<uint32_t>(anim.Seq.size());
  for (uint32_t i = 0; i < c.StepCount; ++i) {
    c.StepFrame[i] = anim.Seq[i];
    c.StepRate[i] = anim.Rate[i];
  }
  c.LoadTick = e.sys.Ticks();
  return true;
}

// The frame of the loaded animation at the host's clock.
uint32_t FrameNow(Engine& e) {
  const CursorState& c = e.input.Cursor;
  if (c.StepCount <= 1) return c.StepCount ? c.StepFrame[0] : 0;
  uint64_t total = 0;
  for (uint32_t i = 0; i < c.StepCount; ++i) total += c.StepRate[i];
  const uint32_t elapsed = e.sys.Ticks() - c.LoadTick;  // wraps with the clock
  uint64_t at = static_cast<uint64_t>(elapsed) * 60 / 1000 % total;
  for (uint32_t i = 0; i < c.StepCount; ++i) {
    if (at < c.StepRate[i]) return c.StepFrame[i];
    at -= c.StepRate[i];
  }
  return c.StepFrame[c.StepCount - 1];
}

}  // namespace

std::string CursorSearch(Engine& e, const char* name, bool* found) {
  const char* ext = files::GetExtPtr(name);
  std::string base(name, ext);
  if (!*ext && (base.empty() || base.back() != '.')) base += '.';
  std::string kind = saves::GblFlagTest(e, core::GblFlgAnimCursor) ? "ANI" : "OVL";
  const std::string& alt = e.files.AltDir;
  std::string path;
  for (;;) {
    const std::string file = base + kind;
    std::string tries[4] = {file, "Cursor\\" + file};
    int n = 2;
    if (!alt.empty()) {
      tries[n++] = alt + "\\" + file;
      tries[n++] = alt + "\\Cursor\\" + file;
    }
    for (int i = 0; i < n; ++i) {
      path = tries[i];
      if (files::FileExist(e, path.c_str())) {
        if (found) *found = true;
        return path;
      }
    }
    if (kind == "ANI") {
      kind = "CUR";
    } else if (kind == "CUR") {
      kind = "OVL";
    } else {
      break;
    }
  }
  if (found) *found = false;
  return path;
}

const char* CursorLoad(Engine& e, const char* name) {
  CursorState& c = e.input.Cursor;
  if (!name || !*name) {
    DropLoaded(e);
    StoreName(c, "");
    return c.FileName;
  }
  const std::string path = CursorSearch(e, name);
  if (SameName(path.c_str(), c.FileName)) return c.FileName;
  if (LoadFile(e, path)) {
    StoreName(c, path.c_str());
  } else if (SameName(name, kArrowName)) {
    DropLoaded(e);
    c.Loaded = CursorSysArrow;
    StoreName(c, kArrowName);
  } else {
    // Nothing loaded: the name as last looked for, without its folder.
    DropLoaded(e);
    StoreName(c, files::GetNamePtr(path.c_str()));
  }
  return c.FileName;
}

void CursorUpdate(Engine& e, int force) {
  CursorState& c = e.input.Cursor;
  // The window manager draws the window's frame and its cursor there, so the
  // engine never asks for the arrow over a frame of its own.
  const int32_t arrow = 0;
  const int32_t curHide = e.text.MsgHideState[text::HideCurHide];
  const bool hidden = e.text.MsgHideState[text::HideHidden] != 0;
  int32_t loaded;
  if (c.Forced) {
    loaded = c.Loaded != CursorNothing;
  } else {
    loaded = c.Mode != 0 && !(curHide & 0x101) && !hidden && c.Loaded != CursorNothing;
  }
  c.LastShown[0] = loaded;
  c.LastShown[1] = arrow;
  // The host is told only what differs from what it shows (unless forced):
  // an unchanged choice costs nothing, while a newly loaded file and the
  // frames of an animation follow without a new choice.
  CursorShown want{CursorShape::None, 0, 0};
  if (c.LastShown[1] || (c.LastShown[0] && c.Loaded == CursorSysArrow)) {
    want.shape = CursorShape::Arrow;
  } else if (c.LastShown[0] && c.Loaded == CursorFromFile) {
    want = {CursorShape::Image, c.Handle, FrameNow(e)};
  }
  if (force || !(e.sys.CursorGet() == want)) e.sys.CursorSet(want);
}

void CursorReset(Engine& e) {
  CursorState& c = e.input.Cursor;
  DropLoaded(e);
  StoreName(c, "");
  c.Mode = 0;
  c.Forced = 0;
  e.sys.CursorSet({CursorShape::None, 0, 0});
}

void CursorRelease(Engine& e) { DropLoaded(e); }

}  // namespace tavo::input
