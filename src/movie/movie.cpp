/*
 * Plays movies in a fixed set of slots, each with one or more decoders whose pictures are laid
 * over each other and whose sound is mixed into the slot's stream voice. A slot is opened, given
 * its rectangle, then played; from then on MovieUpdate has to be called regularly, since it feeds
 * sound and picture up to the play clock and loops or closes a slot at its end. MoviePresent puts
 * the composed windows over a copy of the primary surface. The slots, their pixels and locks live
 * in e.movie, with a stack from which interrupted movies are reopened.
 */
#include "movie/movie.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "display/ddraw.h"
#include "display/surface.h"
#include "engine.h"
#include "files/error_box.h"
#include "files/file_access.h"
#include "files/paths.h"
#include "platform/movie_decoder.h"
#include "sound/stream_voice.h"

namespace tavo::movie {

namespace {

constexpr int kAudioRate = platform::System::kAudioRate;
constexpr int64_t kUnitsPerMs = 10000;     // play positions are in 100 ns units
constexpr int kAudioLeadMs = 300;          // soundtrack kept this far ahead of the picture
constexpr uint32_t kVoiceFrames = kAudioRate;  // one second of room in the stream voice
constexpr int kMaxWindowSide = 4096;       // a video window larger than this is refused

bool SlotOk(int slot) { return slot >= 0 && slot < kSlotCount; }
// Source 0 is set while a slot is open, and further sources follow it without gaps up to
// SourceCount, so this one pointer tells whether the slot is in use.
bool HasGraph(const MovieSlot& s) { return s.Sources[0] != nullptr; }

// The names are kept because MoviePop opens the files again by name. A null name is stored as an
// empty one.
void CopyName(char* out, const char* in) {
  std::memset(out, 0, kPathSize);
  if (in) files::CopyCut(out, kPathSize, in);
}

// Records the failure in MovieLastResult and returns 0, so that a caller can pass it straight on
// as its own result.
int Fail(Engine& e) {
  e.movie.MovieLastResult = -1;
  return 0;
}

// The position is ClockBase plus the time since ClockStart while the slot runs, and ClockBase
// alone while it is paused or stopped. The unsigned subtraction survives the wrap: a start of
// 0xFFFFFFF0 and a tick of 0x10 give 32 ms, or 320000 units.
int64_t PositionOf(Engine& e, const MovieSlot& s) {
  if (!HasGraph(s)) return 0;
  if (!s.Playing || s.Paused) return s.ClockBase;
  const uint32_t elapsed = e.sys.Ticks() - s.ClockStart;  // the clock wraps at 2^32 ms
  return s.ClockBase + static_cast<int64_t>(elapsed) * kUnitsPerMs;
}

// Freezes the play clock at the current position.
void HoldClock(Engine& e, MovieSlot& s) {
  // The position has to be read before ClockStart moves, as it is measured from the old start.
  s.ClockBase = PositionOf(e, s);
  s.ClockStart = e.sys.Ticks();
}

// Restarts the count from ClockBase, which has to hold the current position already. A movie
// paused at 5000 ms and resumed 3 seconds later therefore goes on from 5000 ms.
void RunClock(Engine& e, MovieSlot& s) { s.ClockStart = e.sys.Ticks(); }

// Sets every source to `pos` (100 ns units) and the clock with it.
void SetPositions(Engine& e, int slot, int64_t pos) {
  MovieSlot& s = e.movie.MovieSlots[slot];
  pos = std::max<int64_t>(pos, 0);
  for (int i = 0; i < s.SourceCount; ++i) platform::MovieDecoderSeek(s.Sources[i], pos / kUnitsPerMs);
  s.ClockBase = pos;
  s.ClockStart = e.sys.Ticks();
  // The count of fed frames has to move with the position, as PumpAudio feeds only the difference
  // to what is due. A position of 20000000 units is 2000 ms, or two times kAudioRate frames. Sound
  // still queued from the old position is then flushed.
  s.AudioFedFrames = pos / kUnitsPerMs * kAudioRate / 1000;
  sound::DSLvoiceFlush(e, slot);
}

// The pixel rectangle of source i inside the slot's window.
// A rectangle that the script's numbers put far outside the window, or that
// is larger than a window may be, comes out empty (the source is not drawn).
void SourceRect(const MovieSlot& s, int i, int& x, int& y, int& w, int& h) {
  const float* r = s.OutRect[i];
  const auto edge = [](float f, int side) {
    const double v = static_cast<double>(f) * side;
    // NaN fails v == v and becomes 0. The clamp keeps the conversion to int within range, and the
    // later subtraction of two edges cannot overflow.
    return v == v ? static_cast<int>(std::clamp(v, -2.0 * kMaxWindowSide, 2.0 * kMaxWindowSide)) : 0;
  };
  x = edge(r[0], s.WinW);
  y = edge(r[1], s.WinH);
  // Width and height are differences of edges already cut to whole pixels, so rectangles that
  // share an edge meet without a gap or overlap: in a window 641 wide, a left half ends at 320 and
  // a right half starts there.
  w = edge(r[2], s.WinW) - x;
  h = edge(r[3], s.WinH) - y;
  if (w > kMaxWindowSide || h > kMaxWindowSide) w = h = 0;
}

// Lays the sources' last frames over each other into the window picture,
// each at its rectangle with its alpha, over black.
void ComposeSlot(Engine& e, int slot) {
  MovieSlot& s = e.movie.MovieSlots[slot];
  std::vector<uint8_t>& out = e.movie.SlotPixels[slot];
  // The picture is built anew each time, because blending over the previous result would let the
  // old frame show through a translucent source.
  std::fill(out.begin(), out.end(), 0);
  for (int i = 0; i < s.SourceCount; ++i) {
    const std::vector<uint8_t>& src = e.movie.SourcePixels[slot][i];
    int x, y, w, h;
    SourceRect(s, i, x, y, w, h);
    // The pixel buffer must match the rectangle as it is now, since the loops below index it by w
    // and h. A source whose buffer has another size, or has not been filled yet, is left out.
    if (w <= 0 || h <= 0 || src.size() != static_cast<size_t>(w) * h * 4) continue;
    const int a = std::clamp(static_cast<int>(s.Alpha[i] * 255.0f + 0.5f), 0, 255);
    for (int row = 0; row < h; ++row) {
      const int dy = y + row;
      if (dy < 0 || dy >= s.WinH) continue;
      for (int col = 0; col < w; ++col) {
        const int dx = x + col;
        if (dx < 0 || dx >= s.WinW) continue;
        const uint8_t* p = &src[(static_cast<size_t>(row) * w + col) * 4];
        uint8_t* q = &out[(static_cast<size_t>(dy) * s.WinW + dx) * 4];
        // A rounded blend in 255ths. Alpha 0.5 gives a = 128, so a value of 200 over black becomes
        // (200 * 128 + 127) / 255 = 100. With a = 255 the source value comes out unchanged.
        for (int c = 0; c < 3; ++c) q[c] = static_cast<uint8_t>((p[c] * a + q[c] * (255 - a) + 127) / 255);
        q[3] = 0;
      }
    }
  }
}

// Brings the pictures of every source up to the play position.
void PumpVideo(Engine& e, int slot, int64_t ms) {
  MovieSlot& s = e.movie.MovieSlots[slot];
  if (s.WinW <= 0 || s.WinH <= 0) return;
  bool changed = false;
  for (int i = 0; i < s.SourceCount; ++i) {
    int x, y, w, h;
    SourceRect(s, i, x, y, w, h);
    if (w <= 0 || h <= 0) continue;
    std::vector<uint8_t>& px = e.movie.SourcePixels[slot][i];
    // Sized before the decoder writes w * h pixels of four bytes into it; ComposeSlot later checks
    // for exactly this size.
    px.resize(static_cast<size_t>(w) * h * 4);
    if (platform::MovieDecoderVideoAt(s.Sources[i], ms, w, h, px.data()) == 1) changed = true;
  }
  // One new frame is enough to compose the whole window again, since the sources are blended
  // together. When no source has a new frame, the last picture stands.
  if (changed) ComposeSlot(e, slot);
}

// Keeps the soundtrack (all sources mixed) ahead of the picture. Without a
// sound layer it is read and dropped, so the movie still comes to its end.
void PumpAudio(Engine& e, int slot, int64_t ms) {
  MovieSlot& s = e.movie.MovieSlots[slot];
  // Number of frames that should have been fed by now, counted from the movie's start. At 2000 ms
  // it covers 2300 ms of sound.
  const int64_t due = (ms + kAudioLeadMs) * kAudioRate / 1000;
  constexpr int kChunk = 2048;
  int16_t mix[2 * kChunk], part[2 * kChunk];
  const bool voice = e.sound.StreamVoices[slot].Open;
  while (s.AudioFedFrames < due) {
    int n = static_cast<int>(std::min<int64_t>(due - s.AudioFedFrames, kChunk));
    if (voice) {
      const uint32_t room = kVoiceFrames - sound::DSLvoiceQueued(e, slot);
      // Never reads more than the voice has room for, as frames taken from the decoder could not
      // be put back. With a full voice the rest waits for the next update.
      n = std::min<int>(n, static_cast<int>(room));
      if (n <= 0) return;
    }
    std::memset(mix, 0, sizeof mix);
    int got = 0;
    for (int i = 0; i < s.SourceCount; ++i) {
      const int k = platform::MovieDecoderReadAudio(s.Sources[i], part, n);
      // Adds each source in turn and clamps to 16 bits after every one, so loud passages saturate
      // rather than wrap. There are two samples to a frame, hence 2 * k.
      for (int j = 0; j < 2 * k; ++j) mix[j] = static_cast<int16_t>(std::clamp(mix[j] + part[j], -32768, 32767));
      // The chunk is as long as the longest source delivered; shorter ones count as silence,
      // because mix was cleared first.
      got = std::max(got, k);
    }
    if (got == 0) return;  // the soundtrack is over
    if (voice) sound::DSLvoiceWrite(e, slot, mix, static_cast<uint32_t>(got));
    s.AudioFedFrames += got;
  }
}

// The slot ends with its longest source: one that is still running keeps it open.
bool Finished(Engine& e, const MovieSlot& s, int64_t ms) {
  for (int i = 0; i < s.SourceCount; ++i)
    if (!platform::MovieDecoderFinished(s.Sources[i], ms)) return false;
  return true;
}

// Pausing twice or resuming a running slot changes nothing, so the clock is held and restarted
// only on a real change. Slots that are stopped or empty are ignored.
void PauseSlot(Engine& e, int slot, int pause) {
  MovieSlot& s = e.movie.MovieSlots[slot];
  if (!HasGraph(s) || !s.Playing) return;
  if (pause && !s.Paused) {
    HoldClock(e, s);
    s.Paused = 1;
    sound::DSLvoicePause(e, slot, true);
  } else if (!pause && s.Paused) {
    RunClock(e, s);
    s.Paused = 0;
    sound::DSLvoicePause(e, slot, false);
  }
}

// Leaves the sources open and the position in ClockBase, so a later MoviePlay goes on from where
// it stopped.
void StopSlot(Engine& e, int slot) {
  MovieSlot& s = e.movie.MovieSlots[slot];
  if (!HasGraph(s)) return;
  HoldClock(e, s);
  s.Playing = 0;
  sound::DSLvoicePause(e, slot, true);
}

// Returns 1 if a movie was closed and 0 if the slot was empty already.
int CloseSlot(Engine& e, int slot) {
  MovieSlot& s = e.movie.MovieSlots[slot];
  if (!HasGraph(s)) return 0;
  State& m = e.movie;
  m.MovieClosing = 1;
  StopSlot(e, slot);
  {
    // Deleting the lock waits for a blit that holds it.
    std::lock_guard<std::mutex> hold(m.Locks[slot]);
    // Cleared while the lock is held: from here on a new MovieLockGuard finds the slot invalid and
    // does not lock.
    s.LockValid = 0;
  }
  for (int i = 0; i < kMaxSources; ++i) {
    platform::MovieDecoderClose(s.Sources[i]);
    s.Sources[i] = nullptr;
    m.SourcePixels[slot][i].clear();
  }
  sound::DSLvoiceClose(e, slot);
  // The video window goes: what it covered is shown again.
  if (s.Visible) e.sys.PostEvent({platform::EventType::Paint});
  s = MovieSlot{};
  m.SlotPixels[slot].clear();
  e.sprite.NoDrawFlag = 0;
  m.MovieClosing = 0;
  return 1;
}

}  // namespace

int MovieInit(Engine& e) {
  State& m = e.movie;
  // The slots are closed before their records are cleared, or the decoder pointers would be lost
  // while still open. Stack entries hold only copies of such pointers, so clearing them is enough.
  for (int i = 0; i < kSlotCount; ++i) CloseSlot(e, i);
  for (MovieSlot& s : m.MovieSlots) s = MovieSlot{};
  for (auto& entry : m.MovieStack)
    for (MovieSlot& s : entry) s = MovieSlot{};
  m.MovieStackDepth = 0;
  return 1;
}

int MovieReset(Engine& e) { return MovieInit(e); }

int MovieOpen(Engine& e, int slot, const char* path) {
  if (!SlotOk(slot) || !path) return Fail(e);
  // Whatever the slot held is closed before the new file is looked for, so a failed open leaves
  // the slot empty.
  CloseSlot(e, slot);
  MovieSlot& s = e.movie.MovieSlots[slot];
  s.SlotNo = slot;
  std::string host = files::HostLocate(e, path, e.files.ExeDir);
  if (host.empty()) return Fail(e);
  std::string error;
  platform::MovieDecoder* d = platform::MovieDecoderOpen(host, error);
  if (!d) return Fail(e);
  CopyName(s.SourceNames[0], path);
  s.Sources[0] = d;
  s.SourceCount = 1;
  s.X = s.Y = 0;
  s.Loop = s.Playing = s.Paused = 0;
  s.Show = 1;
  s.OutRect[0][0] = s.OutRect[0][1] = 0.0f;
  s.OutRect[0][2] = s.OutRect[0][3] = 1.0f;
  s.Alpha[0] = 1.0f;
  s.LockValid = 1;
  sound::DSLvoiceOpen(e, slot, kVoiceFrames);  // silent without a sound layer
  // The voice starts paused and stays silent until MoviePlay releases it.
  sound::DSLvoicePause(e, slot, true);
  e.movie.MovieLastResult = 0;
  return 1;
}

// Lays another movie over those already in the slot. A failure leaves the slot's existing sources
// as they were.
int MovieAddSource(Engine& e, int slot, const char* path, int x, int y, int w, int h, float alpha) {
  if (!SlotOk(slot) || !path) return Fail(e);
  MovieSlot& s = e.movie.MovieSlots[slot];
  // The rectangle is a fraction of the slot's size, which must be known.
  if (!HasGraph(s) || s.SourceCount >= kMaxSources || s.W <= 0 || s.H <= 0) return Fail(e);
  std::string host = files::HostLocate(e, path, e.files.ExeDir);
  std::string error;
  platform::MovieDecoder* d = host.empty() ? nullptr : platform::MovieDecoderOpen(host, error);
  if (!d) return Fail(e);
  const int n = s.SourceCount;
  const float W = static_cast<float>(s.W), H = static_cast<float>(s.H);
  CopyName(s.SourceNames[n], path);
  s.Sources[n] = d;
  s.OutRect[n][0] = static_cast<float>(x) / W;
  s.OutRect[n][1] = static_cast<float>(y) / H;
  // Edges are stored as fractions of the slot's size: x = 160 and w = 320 in a slot 640 wide give
  // 0.25 and 0.75. The sum is made in 64 bits so that large script numbers cannot overflow.
  s.OutRect[n][2] = static_cast<float>(x + static_cast<int64_t>(w)) / W;
  s.OutRect[n][3] = static_cast<float>(y + static_cast<int64_t>(h)) / H;
  s.Alpha[n] = alpha;
  s.SourceCount = n + 1;
  e.movie.MovieLastResult = 0;
  return 1;
}

// Only stores the values. Position and target are read afresh by MoviePresent and
// MovieSlotForSurface, so they take effect at once, while size and show wait for the next
// MoviePlay.
int MovieSetRect(Engine& e, int slot, int target, int x, int y, int w, int h, int show) {
  if (!SlotOk(slot) || !HasGraph(e.movie.MovieSlots[slot])) return 0;
  MovieSlot& s = e.movie.MovieSlots[slot];
  s.TargetId = target;
  s.X = x;
  s.Y = y;
  s.W = w;
  s.H = h;
  s.Show = show;
  return 1;
}

int MovieSetLoop(Engine& e, int slot, int loop) {
  if (!SlotOk(slot) || !HasGraph(e.movie.MovieSlots[slot])) return 0;
  e.movie.MovieSlots[slot].Loop = loop;
  return 1;
}

int MoviePlay(Engine& e, int slot) {
  if (!SlotOk(slot)) return 0;
  MovieSlot& s = e.movie.MovieSlots[slot];
  if (!HasGraph(s)) return Fail(e);
  const platform::MovieInfo info = platform::MovieDecoderInfo(s.Sources[0]);
  // A negative size means the first source's own size. Zero is kept as given and makes an empty
  // window, in which the sound plays without a picture.
  const int width = s.W >= 0 ? s.W : info.Width;
  const int height = s.H >= 0 ? s.H : info.Height;
  if (width > kMaxWindowSide || height > kMaxWindowSide) return Fail(e);
  s.WinW = width;
  s.WinH = height;
  const size_t bytes = static_cast<size_t>(std::max(width, 0)) * std::max(height, 0) * 4;
  e.movie.SlotPixels[slot].assign(bytes, 0);
  // The soundtrack follows the background music's master volumes.
  const int32_t l = e.sound.Config.BgmMasterL, r = e.sound.Config.BgmMasterR;
  // The louder side sets the level and the difference goes in as the last argument: l = 100 and r
  // = 80 give 0 and -2000.
  sound::DSLvoiceSetLevel(e, slot, std::max(100 * l - 10000, 100 * r - 10000), 100 * (r - l));
  s.Visible = s.Show ? 1 : 0;
  if (s.Show) e.sprite.NoDrawFlag = 1;
  // On a slot that is already running, the time played so far has to be folded into ClockBase
  // first; RunClock alone would throw the position back to the old base.
  if (s.Playing && !s.Paused) HoldClock(e, s);
  s.Playing = 1;
  s.Paused = 0;
  RunClock(e, s);
  sound::DSLvoicePause(e, slot, false);
  e.movie.MovieLastResult = 0;
  return 1;
}

// Slot -1 stands for all slots; other numbers out of range are ignored.
void MovieStop(Engine& e, int slot) {
  if (slot == -1) {
    for (int i = 0; i < kSlotCount; ++i) StopSlot(e, i);
  } else if (SlotOk(slot)) {
    StopSlot(e, slot);
  }
}

void MoviePause(Engine& e, int slot, int pause) {
  if (slot == -1) {
    for (int i = 0; i < kSlotCount; ++i) PauseSlot(e, i, pause);
  } else if (SlotOk(slot)) {
    PauseSlot(e, slot, pause);
  }
}

int MovieClose(Engine& e, int slot) {
  if (slot == -1) {
    for (int i = 0; i < kSlotCount; ++i) CloseSlot(e, i);
    return 1;
  }
  return SlotOk(slot) ? CloseSlot(e, slot) : 0;
}

// A paused movie still counts as playing, since pausing leaves Playing set.
int MovieIsPlaying(Engine& e) {
  for (const MovieSlot& s : e.movie.MovieSlots)
    if (HasGraph(s) && s.Playing) return 1;
  return 0;
}

// Returns 1 while at least one slot is running. Paused slots do not count, nor does one that came
// to its end in this call.
int MovieUpdate(Engine& e) {
  int running = 0;
  for (int i = 0; i < kSlotCount; ++i) {
    MovieSlot& s = e.movie.MovieSlots[i];
    if (!HasGraph(s) || !s.Playing || s.Paused) continue;
    // Read once, so that sound, picture and the test for the end all work from the same moment.
    const int64_t ms = PositionOf(e, s) / kUnitsPerMs;
    PumpAudio(e, i, ms);
    PumpVideo(e, i, ms);
    if (Finished(e, s, ms)) {
      if (s.Loop) {
        SetPositions(e, i, 0);
        // Shows the first frame at once instead of leaving the last one up until the next update.
        // The sound, flushed by the rewind, is fed again then.
        PumpVideo(e, i, 0);
      } else {
        StopSlot(e, i);
        CloseSlot(e, i);
        continue;
      }
    }
    running = 1;
  }
  return running;
}

// If several playing slots share the target, the lowest slot wins; -1 means none. Paused slots are
// included.
int MovieSlotForSurface(Engine& e, int id) {
  for (int i = 0; i < kSlotCount; ++i) {
    const MovieSlot& s = e.movie.MovieSlots[i];
    if (HasGraph(s) && s.Playing && s.TargetId == id) return i;
  }
  return -1;
}

// In 100 ns units; an empty slot or one out of range gives 0.
int64_t MoviePosition(Engine& e, int slot) { return SlotOk(slot) ? PositionOf(e, e.movie.MovieSlots[slot]) : 0; }

void MoviePush(Engine& e) {
  State& m = e.movie;
  if (m.MovieStackDepth >= kStackDepth) return;
  for (int i = 0; i < kSlotCount; ++i) {
    MovieSlot& s = m.MovieSlots[i];
    // A slot still marked by an earlier push keeps the position and pause state saved then. It is
    // copied into the new stack entry as it stands, mark included.
    if (!HasGraph(s) || !s.Playing || s.Pushed) continue;
    s.SavedPosition = PositionOf(e, s);
    // Read before PauseSlot, which sets Paused and would make every pushed movie look as if it had
    // been paused by the script.
    s.PausedBeforePush = s.Paused;
    PauseSlot(e, i, 1);
    s.Pushed = 1;
  }
  std::copy(std::begin(m.MovieSlots), std::end(m.MovieSlots), m.MovieStack[m.MovieStackDepth]);
  ++m.MovieStackDepth;
}

void MoviePop(Engine& e) {
  State& m = e.movie;
  if (m.MovieStackDepth <= 0) return;
  // Lowered first, so that the search for other holders below looks only at the entries under this
  // one.
  --m.MovieStackDepth;
  MovieSlot* entry = m.MovieStack[m.MovieStackDepth];
  for (int i = 0; i < kSlotCount; ++i) {
    // The restore reads from the stack entry, because CloseSlot wipes the live record. The entry's
    // decoder pointers may be closed by now; they are only tested for null, and the files are
    // opened again by name.
    const MovieSlot& k = entry[i];
    if (!HasGraph(k) || !k.Playing || !k.Pushed) continue;
    // A push further down the stack (a system window under a display
    // switch) still holds the slot: it comes back paused and stays marked,
    // so it neither plays under that window nor jumps back when it closes.
    bool held = false;
    for (int d = 0; d < m.MovieStackDepth; ++d) {
      const MovieSlot& o = m.MovieStack[d][i];
      if (HasGraph(o) && o.Playing && o.Pushed) held = true;
    }
    CloseSlot(e, i);
    if (!MovieOpen(e, i, k.SourceNames[0])) continue;
    // Must come before the further sources are added, as MovieAddSource needs the slot's size to
    // work out their fractions.
    MovieSetRect(e, i, k.TargetId, k.X, k.Y, k.W, k.H, k.Show);
    MovieSetLoop(e, i, k.Loop);
    for (int j = 1; j < k.SourceCount; ++j) {
      const float W = static_cast<float>(k.W), H = static_cast<float>(k.H);
      const float* r = k.OutRect[j];
      MovieAddSource(e, i, k.SourceNames[j], static_cast<int>(W * r[0]), static_cast<int>(H * r[1]),
                     static_cast<int>(W * (r[2] - r[0])), static_cast<int>(H * (r[3] - r[1])), k.Alpha[j]);
    }
    MoviePlay(e, i);
    SetPositions(e, i, k.SavedPosition);
    MovieSlot& s = m.MovieSlots[i];
    // MovieUpdate skips paused slots, so the picture at the saved position has to be fetched here
    // or a paused movie would come back black.
    PumpVideo(e, i, k.SavedPosition / kUnitsPerMs);
    if (k.PausedBeforePush || held) PauseSlot(e, i, 1);
    if (held) {
      // Reopening wiped these fields. They are put back because the slot stays marked, and a
      // further push would copy them without saving afresh.
      s.SavedPosition = k.SavedPosition;
      s.PausedBeforePush = k.PausedBeforePush;
    }
    s.Pushed = held ? 1 : 0;
  }
  for (MovieSlot& s : m.MovieStack[m.MovieStackDepth]) s = MovieSlot{};
}

// Resolves the name, opens the file and starts it in one go. An error box appears only when the
// name cannot be resolved.
int MovieLoad(Engine& e, int slot, const char* name, int target, int x, int y, int w, int h, int show, int loop) {
  char path[kPathSize] = {};
  if (!name || !files::PathResolve(e, path, sizeof path, nullptr, name, "Movie", files::PathModeLoose)) {
    files::ErrorBox(e, 0, ErrMovieLoad, "Movie Load Error:[%s]", name ? name : "");
    return 0;
  }
  // A file that is there but no movie the decoder can play fails here,
  // quietly, and the slot stays empty.
  if (!MovieOpen(e, slot, path)) return 0;
  MovieSetRect(e, slot, target, x, y, w, h, show);
  MovieSetLoop(e, slot, loop);
  return MoviePlay(e, slot);
}

int MovieLoadAdd(Engine& e, int slot, const char* name, int target, int x, int y, int w, int h, int show, int loop,
                 float alpha) {
  char path[kPathSize] = {};
  if (!name || !files::PathResolve(e, path, sizeof path, nullptr, name, "Movie", files::PathModeLoose)) {
    files::ErrorBox(e, 0, ErrMovieLoad, "Movie Load Error:[%s]", name ? name : "");
    return 0;
  }
  if (!SlotOk(slot)) return 0;
  // On a slot in use the rectangle is relative to the slot's window, and target, show and loop are
  // not used.
  if (e.movie.MovieSlots[slot].SourceCount > 0) return MovieAddSource(e, slot, path, x, y, w, h, alpha);
  if (!MovieOpen(e, slot, path)) return 0;
  // The first movie opens the slot at full alpha but does not start it, so that more can be added
  // before MoviePlay is called.
  MovieSetRect(e, slot, target, x, y, w, h, show);
  MovieSetLoop(e, slot, loop);
  return 1;
}

// Returns 1 if it presented a picture, and 0 if no movie is visible or the primary surface cannot
// be used.
int MoviePresent(Engine& e) {
  State& m = e.movie;
  bool any = false;
  for (const MovieSlot& s : m.MovieSlots) any = any || (HasGraph(s) && s.Visible);
  if (!any) return 0;
  display::SurfRec* prim = display::SurfGet(e, display::PrimarySurf);
  if (!prim || !prim->DDSurf || !prim->DDSurf->Mem) return 0;
  const display::DDSurface& p = *prim->DDSurf;
  const int bpp = p.BytesPerPixel;
  if (bpp != 3 && bpp != 4) return 0;
  // The game picture as the window last showed it, the movies over it.
  m.Screen.assign(p.Mem, p.Mem + static_cast<size_t>(p.Pitch) * p.Height);
  for (int i = 0; i < kSlotCount; ++i) {
    const MovieSlot& s = m.MovieSlots[i];
    const std::vector<uint8_t>& px = m.SlotPixels[i];
    if (!HasGraph(s) || !s.Visible || px.size() != static_cast<size_t>(s.WinW) * s.WinH * 4) continue;
    // Clips the window to the screen: with X = -10 and a width of 100, columns 0 to 89 are drawn,
    // read from window column 10 onwards. The far edges are summed in 64 bits against overflow.
    const int x0 = std::max(0, s.X), y0 = std::max(0, s.Y);
    const int64_t x1 = std::min<int64_t>(p.Width, int64_t{s.X} + s.WinW);
    const int64_t y1 = std::min<int64_t>(p.Height, int64_t{s.Y} + s.WinH);
    for (int y = y0; y < y1; ++y) {
      const uint8_t* src = &px[(static_cast<size_t>(y - s.Y) * s.WinW + (x0 - s.X)) * 4];
      uint8_t* dst = &m.Screen[static_cast<size_t>(y) * p.Pitch + static_cast<size_t>(x0) * bpp];
      // Window pixels are four bytes wide; on a 3-byte surface the fourth is left behind. Later
      // slots cover earlier ones.
      for (int x = x0; x < x1; ++x, src += 4, dst += bpp) std::memcpy(dst, src, static_cast<size_t>(bpp));
    }
  }
  e.sys.Present(m.Screen.data(), p.Width, p.Height, p.Pitch, bpp);
  return 1;
}

// Holds the slot's lock for the guard's lifetime, which makes CloseSlot wait. The mutex is not
// recursive, so a thread has to drop its guard before closing that slot itself.
MovieLockGuard::MovieLockGuard(Engine& e, int slot) : e_(e), slot_(SlotOk(slot) ? slot : -1) {
  if (slot_ >= 0 && e_.movie.MovieSlots[slot_].LockValid) {
    e_.movie.Locks[slot_].lock();
  } else {
    // Marks that nothing was locked, so the destructor does not unlock a mutex it never took.
    slot_ = -1;
  }
}

MovieLockGuard::~MovieLockGuard() {
  if (slot_ >= 0) e_.movie.Locks[slot_].unlock();
}

}  // namespace tavo::movie
