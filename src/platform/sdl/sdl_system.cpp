// The SDL2 backend for players: one window showing the 800 x 600 frame,
// scaled and letterboxed in full screen, SDL events mapped to engine events,
// SDL message boxes.
#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <deque>
#include <map>

#include "platform/end_signals.h"
#include "platform/message_box.h"
#include "platform/sdl/sdl_keys.h"
#include "platform/system.h"

namespace tavo::platform {
namespace {

// Keeps the latest frame in last_ as packed 32-bit pixels, so that Redraw can show it again at any
// time without the engine. Input takes the other direction: PollEvent draws from the end signal,
// posted_ and SDL's queue, and Translate turns SDL events into engine events. Init must succeed
// before other calls, and CreateMainWindow before anything can be shown. The audio callback runs
// on SDL's thread; the AudioLock pair keeps it out while the engine changes what it reads.
class SdlSystem final : public System {
 public:
  // The audio device closes first, so that no callback runs while the rest is taken down.
  // Destroying a shown cursor can create arrow_, so arrow_ is freed after the cursors. SDL_Quit
  // comes last because the calls before it still need SDL. After a failed Init the handles are
  // empty and the steps do nothing.
  ~SdlSystem() override {
    AudioClose();
    DestroyMainWindow();
    for (int i = 0; i < kJoyCount; ++i) JoystickClose(i);
    while (!cursors_.empty()) CursorDestroy(cursors_.begin()->first);
    if (arrow_) SDL_FreeCursor(arrow_);
    SDL_Quit();
  }
  // Sets the hints before SDL_Init, because SDL decides on its signal handlers while it starts.
  // Only the video, event and timer part is required; audio waits for AudioOpen.
  bool Init() {
    SDL_SetHint(SDL_HINT_WINDOWS_DISABLE_THREAD_NAMING, "1");
    // SDL reads this when a texture is created, so it must be set before CreateMainWindow.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    // The engine catches the end signals itself (platform/end_signals): SDL's
    // own handlers would make them a Close command, which only asks.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // A window waiting for a click keeps the screen saver working.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
      std::fprintf(stderr, "tavo: SDL could not start: %s\n", SDL_GetError());
      return false;
    }
    // Joysticks are optional: without the subsystem the host has none.
    joysticksReady_ = SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
    start_ = std::chrono::steady_clock::now();
    return true;
  }

  const char* Name() const override { return "sdl"; }

  uint32_t Ticks() override {
    auto d = std::chrono::steady_clock::now() - start_;
    // The cast keeps the low 32 bits, so the count returns to 0 after about 49.7 days; intervals
    // must be taken by unsigned subtraction.
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
  }
  void Sleep(uint32_t ms) override { SDL_Delay(ms); }
  SystemTime LocalTime() override { return FromTime(false); }
  SystemTime UtcTime() override { return FromTime(true); }

  // Builds window, renderer and texture in that order, each needing the one before. On failure the
  // parts already made stay in their fields, where DestroyMainWindow finds them.
  bool CreateMainWindow(const std::string& title, int width, int height) override {
    width_ = width;
    height_ = height;
    window_ = SDL_CreateWindow(SjisToUtf8(title).c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                               height, SDL_WINDOW_HIDDEN);
    if (!window_) {
      std::fprintf(stderr, "tavo: cannot create the window: %s\n", SDL_GetError());
      return false;
    }
    // Text input stays off until the engine opens its IME.
    SDL_StopTextInput();
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_PRESENTVSYNC);
    // The first try asks for a renderer that waits for the display's refresh; the software one is
    // the fallback.
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) {
      std::fprintf(stderr, "tavo: cannot create a renderer: %s\n", SDL_GetError());
      return false;
    }
    // From here on SDL scales and letterboxes the drawing itself, and the pointer conversions
    // below rely on the same mapping.
    SDL_RenderSetLogicalSize(renderer_, width, height);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
    // Byte 3 of a 32-bit pixel is not part of its colour (masks and the MMX
    // kernels write it): the frame is copied, never blended.
    if (texture_) SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_NONE);
    // Zeroes make a black frame, shown until the first Present. The cast comes first so that the
    // product is computed as size_t; 800 x 600 needs 1,920,000 bytes.
    last_.assign(static_cast<size_t>(width) * height * 4, 0);
    return texture_ != nullptr;
  }
  // The texture goes before its renderer: SDL_DestroyRenderer frees the textures it owns, and
  // texture_ would then be freed twice. Clearing the pointers makes a second call harmless and
  // turns the window methods that test them into no-ops.
  void DestroyMainWindow() override {
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
  }
  void ShowMainWindow(bool show) override {
    if (!window_) return;
    if (show) {
      SDL_ShowWindow(window_);
      SDL_RaiseWindow(window_);
      // A window that was hidden may have lost its picture, so the kept frame is drawn again.
      Redraw();
    } else {
      SDL_HideWindow(window_);
    }
  }
  void SetFullScreen(bool full) override {
    fullScreen_ = full;
    // The desktop variant keeps the display's own mode and stretches the window over it; the
    // renderer's logical size does the scaling.
    if (window_) SDL_SetWindowFullscreen(window_, full ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  }
  void MinimizeMainWindow() override {
    if (window_) SDL_MinimizeWindow(window_);
  }
  void SetWindowTitle(const std::string& title) override {
    if (window_) SDL_SetWindowTitle(window_, SjisToUtf8(title).c_str());
  }
  void SetWindowPosition(int x, int y) override {
    if (window_) SDL_SetWindowPosition(window_, x, y);
  }
  bool GetWindowPosition(int& x, int& y) override {
    if (!window_) return false;
    SDL_GetWindowPosition(window_, &x, &y);
    return true;
  }
  Rect DesktopBounds() override {
    // These values remain when SDL cannot tell the bounds.
    SDL_Rect r{0, 0, 800, 600};
    SDL_GetDisplayBounds(DisplayIndex(), &r);
    return {r.x, r.y, r.w, r.h};
  }
  Rect DesktopWorkArea() override {
    SDL_Rect r{0, 0, 800, 600};
    // Without a usable area the whole display stands in for it.
    if (SDL_GetDisplayUsableBounds(DisplayIndex(), &r) != 0) SDL_GetDisplayBounds(DisplayIndex(), &r);
    return {r.x, r.y, r.w, r.h};
  }
  int DesktopBitsPerPixel() override {
    SDL_DisplayMode m;
    if (SDL_GetDesktopDisplayMode(DisplayIndex(), &m) != 0) return 32;
    int bpp = SDL_BITSPERPIXEL(m.format);
    return bpp == 24 ? 32 : bpp;  // SDL reports 24 for 32-bit XRGB desktops
  }

  // Gives one event per call, in a fixed order of sources: the end signal, then posted_, then
  // SDL's queue. Because posted_ comes before SDL, the Focus that Translate posts is handed out
  // before any later SDL event.
  bool PollEvent(Event& ev) override {
    if (TakeEndSignal()) {
      ev = {EventType::Terminate};
      return true;
    }
    if (!posted_.empty()) {
      ev = posted_.front();
      posted_.pop_front();
      return true;
    }
    SDL_Event e;
    // SDL events without an engine counterpart are dropped here, so false means that the queue is
    // empty and not that an event was skipped.
    while (SDL_PollEvent(&e)) {
      if (Translate(e, ev)) return true;
    }
    return false;
  }
  void PostEvent(const Event& ev) override { posted_.push_back(ev); }

  // Finds the pointer in window coordinates, then undoes the renderer's scaling. Without a window
  // or renderer the answer is 0, 0.
  void GetPointer(int& x, int& y) override {
    x = y = 0;
    if (!window_ || !renderer_) return;
    int wx, wy;
    if (SDL_GetMouseFocus() == window_) {
      SDL_GetMouseState(&wx, &wy);
    } else {
      // Outside the window: the desktop position made relative to it.
      int gx, gy, px, py;
      SDL_GetGlobalMouseState(&gx, &gy);
      SDL_GetWindowPosition(window_, &px, &py);
      wx = gx - px;
      wy = gy - py;
    }
    float lx = 0, ly = 0;
    SDL_RenderWindowToLogical(renderer_, wx, wy, &lx, &ly);
    // Rounding down, not towards zero, keeps a point just left of the frame outside: -0.5 becomes
    // -1 and not 0.
    x = static_cast<int>(std::floor(lx));
    y = static_cast<int>(std::floor(ly));
    if (fullScreen_) {
      // The whole screen shows the frame: a pointer in a letterbox bar is at
      // the frame's nearest edge, never outside it.
      x = std::clamp(x, 0, width_ - 1);
      y = std::clamp(y, 0, height_ - 1);
    }
  }
  void WarpPointer(int x, int y) override {
    if (!window_ || !renderer_) return;
    int wx = 0, wy = 0;
    // Aims at the middle of the frame pixel, so that GetPointer reads the same pixel back after
    // rounding. At scale 1.8, x = 1 gives 2.7, cut to 2, and 2 / 1.8 is again pixel 1; without the
    // half it would give 1.8, cut to 1, which is pixel 0.
    SDL_RenderLogicalToWindow(renderer_, x + 0.5f, y + 0.5f, &wx, &wy);
    SDL_WarpMouseInWindow(window_, wx, wy);
  }

  int JoystickCount() override {
    if (!joysticksReady_) return 0;
    int n = SDL_NumJoysticks();
    return n < 0 ? 0 : n;
  }
  bool JoystickPresent(int index) override {
    if (!joysticksReady_ || index < 0 || index >= kJoyCount) return false;
    // An opened joystick is asked through its handle, since SDL's list may be numbered anew after
    // one is unplugged. An unopened one is looked up by its place in the list.
    if (joy_[index]) return SDL_JoystickGetAttached(joy_[index]) == SDL_TRUE;
    return index < SDL_NumJoysticks();
  }
  bool JoystickOpen(int index) override {
    if (!joysticksReady_ || index < 0 || index >= kJoyCount) return false;
    // Gives back an earlier handle in this slot, which would otherwise be lost when it is
    // overwritten.
    JoystickClose(index);
    joy_[index] = SDL_JoystickOpen(index);
    if (!joy_[index]) return false;
    // SDL's joystick events carry this instance id and not the list index; JoyIndex maps it back
    // to the slot.
    joyId_[index] = SDL_JoystickInstanceID(joy_[index]);
    return true;
  }
  void JoystickClose(int index) override {
    if (index < 0 || index >= kJoyCount || !joy_[index]) return;
    SDL_JoystickClose(joy_[index]);
    joy_[index] = nullptr;
    joyId_[index] = -1;
  }
  // On false, out is left untouched. A joystick without a first or second axis keeps the centre
  // value 32768 that JoyState starts with.
  bool JoystickRead(int index, JoyState& out) override {
    if (index < 0 || index >= kJoyCount || !joy_[index] || !SDL_JoystickGetAttached(joy_[index])) return false;
    out = JoyState{};
    int axes = SDL_JoystickNumAxes(joy_[index]);
    // SDL's range of -32768 to 32767 is moved to 0 to 65535.
    if (axes > 0) out.x = SDL_JoystickGetAxis(joy_[index], 0) + 32768;
    if (axes > 1) out.y = SDL_JoystickGetAxis(joy_[index], 1) + 32768;
    // buttons has 32 bits, and a shift by 32 or more would be undefined.
    int buttons = std::min(SDL_JoystickNumButtons(joy_[index]), 32);
    for (int b = 0; b < buttons; ++b)
      if (SDL_JoystickGetButton(joy_[index], b)) out.buttons |= 1u << b;
    return true;
  }

  // All frames succeed or none is kept: the first picture that fails frees the cursors made so far
  // and gives 0.
  uint32_t CursorCreate(const std::vector<CursorImage>& frames) override {
    if (frames.empty()) return 0;
    std::vector<SDL_Cursor*> made;
    for (const CursorImage& f : frames) {
      SDL_Cursor* c = nullptr;
      // The pixel count must match exactly, because the surface reads width x height pixels
      // straight from the vector.
      if (f.width > 0 && f.height > 0 && f.pixels.size() == static_cast<size_t>(f.width) * f.height) {
        // SDL only reads the pixels while it makes the cursor.
        SDL_Surface* surf = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(f.pixels.data()), f.width,
                                                               f.height, 32, f.width * 4, SDL_PIXELFORMAT_ARGB8888);
        if (surf) {
          // SDL refuses a hot spot outside the picture, so it is moved to the nearest edge; for a
          // width of 32 the range is 0 to 31.
          c = SDL_CreateColorCursor(surf, std::clamp(f.hotX, 0, f.width - 1), std::clamp(f.hotY, 0, f.height - 1));
          SDL_FreeSurface(surf);
        }
      }
      if (!c) {
        for (SDL_Cursor* m : made) SDL_FreeCursor(m);
        return 0;
      }
      made.push_back(c);
    }
    // Counting up before use makes the first handle 1, which leaves 0 to mean failure.
    cursors_[++lastCursor_] = std::move(made);
    return lastCursor_;
  }
  void CursorDestroy(uint32_t handle) override {
    auto it = cursors_.find(handle);
    if (it == cursors_.end()) return;
    // The arrow is set before the frames are freed, so that neither the screen nor cursor_ still
    // refers to the destroyed cursor.
    if (cursor_.shape == CursorShape::Image && cursor_.handle == handle) CursorSet({CursorShape::Arrow});
    for (SDL_Cursor* c : it->second) SDL_FreeCursor(c);
    cursors_.erase(it);
  }
  // Shows the shape and records it for CursorGet. An unknown handle or a frame past the end
  // returns early, leaving both the visible cursor and the record as they were.
  void CursorSet(const CursorShown& shown) override {
    SDL_Cursor* c = nullptr;
    if (shown.shape == CursorShape::Image) {
      auto it = cursors_.find(shown.handle);
      if (it == cursors_.end() || shown.frame >= it->second.size()) return;
      c = it->second[shown.frame];
    } else if (shown.shape == CursorShape::Arrow) {
      // Made on first use and kept until the destructor; SDL's default cursor serves if it cannot
      // be made.
      if (!arrow_) arrow_ = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
      c = arrow_ ? arrow_ : SDL_GetDefaultCursor();
    }
    if (c) SDL_SetCursor(c);
    // c stays null for the shape None, and the cursor is then hidden.
    SDL_ShowCursor(c ? SDL_ENABLE : SDL_DISABLE);
    // Handle and frame count only for an image. Zeroing them otherwise makes equal shapes compare
    // equal.
    cursor_ = shown.shape == CursorShape::Image ? shown : CursorShown{shown.shape, 0, 0};
  }
  CursorShown CursorGet() const override { return cursor_; }

  void TextInputStart() override { SDL_StartTextInput(); }
  void TextInputStop() override { SDL_StopTextInput(); }
  void TextInputSetRect(const Rect& r) override {
    SDL_Rect sr{r.x, r.y, r.w, r.h};
    SDL_SetTextInputRect(&sr);
  }

  // Copies the caller's frame into last_ and draws it, so the caller's buffer is not needed
  // afterwards. pitch may be larger than a row's pixels; last_ is packed without gaps.
  void Present(const uint8_t* pixels, int width, int height, int pitch, int bpp) override {
    // last_ and the texture were sized by CreateMainWindow, and a larger frame would write past
    // the end of last_.
    if (width != width_ || height != height_) return;
    for (int y = 0; y < height; ++y) {
      const uint8_t* s = pixels + static_cast<size_t>(y) * pitch;
      uint8_t* d = last_.data() + static_cast<size_t>(y) * width * 4;
      if (bpp == 4) {
        std::copy(s, s + width * 4, d);
      } else {
        // Spreads 3-byte pixels to 4 bytes: pixel 2 is read at offset 6 and written at offset 8.
        // Any bpp other than 4 is read this way.
        for (int x = 0; x < width; ++x, s += 3, d += 4) {
          d[0] = s[0];
          d[1] = s[1];
          d[2] = s[2];
          d[3] = 0;
        }
      }
    }
    presented_ = true;
    Redraw();
  }
  bool WriteScreenshot(const std::string& path) override {
    return WritePng(path, last_.data(), width_, height_, width_ * 4, 4);
  }

  // Replaces any open device. The audio subsystem is started on the first call and stays up, so
  // later calls only reopen the device.
  bool AudioOpen(AudioFill fill, void* user) override {
    AudioClose();
    if (!audioReady_) {
      if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        audioProblem_ = SDL_GetError();
        return false;
      }
      audioReady_ = true;
    }
    SDL_AudioSpec want{}, have{};
    want.freq = kAudioRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    // 1024 frames at 44100 Hz are about 23 ms of sound for each callback.
    want.samples = 1024;
    want.callback = &SdlSystem::AudioCallback;
    want.userdata = this;
    // Set before the device opens, so that the callback finds them from its first run.
    audioFill_ = fill;
    audioUser_ = user;
    // No changes allowed: the mixer writes exactly this format.
    audioDevice_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (audioDevice_ == 0) {
      audioProblem_ = SDL_GetError();
      audioFill_ = nullptr;
      return false;
    }
    // SDL opens a device paused; the callback starts to be called here.
    SDL_PauseAudioDevice(audioDevice_, 0);
    return true;
  }
  std::string AudioProblem() const override { return audioProblem_; }
  void AudioClose() override {
    // SDL waits for a running callback before this returns, so audioFill_ can be cleared below
    // without the lock.
    if (audioDevice_ != 0) SDL_CloseAudioDevice(audioDevice_);
    audioDevice_ = 0;
    audioFill_ = nullptr;
  }
  void AudioLock() override {
    if (audioDevice_ != 0) SDL_LockAudioDevice(audioDevice_);
  }
  void AudioUnlock() override {
    if (audioDevice_ != 0) SDL_UnlockAudioDevice(audioDevice_);
  }

  // Maps the classic style to SDL's buttons, with the Id* codes as SDL's button ids, so the answer
  // needs no translation. t and c must outlive the call, because data only points into them.
  int MessageBox(const std::string& text, const std::string& caption, unsigned type) override {
    std::string t = SjisToUtf8(text), c = SjisToUtf8(caption);
    BoxButtons bb = ButtonsOf(type);
    SDL_MessageBoxButtonData buttons[3];
    int n = bb.Count;
    for (int i = 0; i < n; ++i) {
      Uint32 f = i == bb.Default ? SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT : 0;
      // Escape answers the last button: Cancel, No, or the only one.
      if (i == n - 1) f |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
      buttons[i] = {f, bb.Ids[i], bb.Labels[i]};
    }
    Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
    // The icon is a number in these four bits and not a set of flags: MbIconWarning, 0x30,
    // contains the bit of MbIconStop, 0x10, so the whole field is compared. Style 0x31 gives 0x30,
    // a warning.
    if ((type & 0xF0) == MbIconStop) flags = SDL_MESSAGEBOX_ERROR;
    if ((type & 0xF0) == MbIconWarning) flags = SDL_MESSAGEBOX_WARNING;
    SDL_MessageBoxData data{flags, window_, c.c_str(), t.c_str(), n, buttons, nullptr};
    int hit = bb.Ids[bb.Default];
    if (SDL_ShowMessageBox(&data, &hit) != 0) {
      // Without a box on screen the text goes to stderr and the default button counts as the
      // answer.
      std::fprintf(stderr, "[message box] %s: %s\n", c.c_str(), t.c_str());
      return bb.Ids[bb.Default];
    }
    // SDL reports -1 when the box is closed without a button; that counts as the last button, as
    // Escape does.
    return hit < 0 ? bb.Ids[n - 1] : hit;
  }

 private:
  // SDL's audio thread; SDL holds the device lock around it.
  static void AudioCallback(void* self, Uint8* stream, int len) {
    auto* me = static_cast<SdlSystem*>(self);
    // A frame is two 16-bit samples, 4 bytes: 4096 bytes are 1024 frames.
    const int frames = len / 4;
    if (me->audioFill_) {
      me->audioFill_(me->audioUser_, reinterpret_cast<int16_t*>(stream), frames);
    } else {
      // SDL does not promise a cleared buffer, and zero is silence for signed samples.
      std::fill(stream, stream + len, Uint8{0});
    }
  }

  // The display the window is on, or the first one before there is a window or when SDL cannot
  // tell.
  int DisplayIndex() {
    int i = window_ ? SDL_GetWindowDisplayIndex(window_) : 0;
    return i < 0 ? 0 : i;
  }
  // Seconds and milliseconds come from the same reading of the clock, so they cannot disagree
  // across a second's turn.
  static SystemTime FromTime(bool utc) {
    auto now = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    if (utc) {
      gmtime_r(&t, &tm);
    } else {
      localtime_r(&t, &tm);
    }
    // tm counts years from 1900 and months from 0: 124 and 0 become 2024 and 1. The weekday is
    // kept, with 0 for Sunday.
    return SystemTime{static_cast<uint16_t>(tm.tm_year + 1900), static_cast<uint16_t>(tm.tm_mon + 1),
                      static_cast<uint16_t>(tm.tm_wday),        static_cast<uint16_t>(tm.tm_mday),
                      static_cast<uint16_t>(tm.tm_hour),        static_cast<uint16_t>(tm.tm_min),
                      static_cast<uint16_t>(tm.tm_sec),         static_cast<uint16_t>(ms)};
  }
  // Uploads and draws the whole of last_ each time, since a renderer's back buffer cannot be
  // relied on after a present. The clear paints the letterbox bars black. Does nothing until the
  // texture exists.
  void Redraw() {
    if (!renderer_ || !texture_) return;
    SDL_UpdateTexture(texture_, nullptr, last_.data(), width_ * 4);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
  }
  // Fills ev and returns true when the engine has a matching event; on false PollEvent goes on to
  // the next one. A focus change is the one case that yields two events, the second through
  // posted_.
  bool Translate(const SDL_Event& e, Event& ev) {
    switch (e.type) {
      case SDL_QUIT:
        // Only the closing of the last window sends it here (signals are the
        // engine's own), and that close arrives as its window event too.
        return false;
      case SDL_WINDOWEVENT:
        switch (e.window.event) {
          case SDL_WINDOWEVENT_CLOSE: ev = {EventType::CloseCommand}; return true;
          // One focus change is both the application's and the window's
          // activation: the Focus follows the Activate.
          case SDL_WINDOWEVENT_FOCUS_GAINED:
            ev = {EventType::Activate, 1};
            posted_.push_back({EventType::Focus, 1});
            return true;
          case SDL_WINDOWEVENT_FOCUS_LOST:
            ev = {EventType::Activate, 0};
            posted_.push_back({EventType::Focus, 0});
            return true;
          case SDL_WINDOWEVENT_EXPOSED: ev = {EventType::Paint}; return true;
          case SDL_WINDOWEVENT_MOVED: ev = {EventType::Moved, e.window.data1, e.window.data2}; return true;
          default: return false;
        }
      case SDL_TEXTEDITING: {
        // SDL counts the cursor in characters and Utf8ToSjis turns it into a byte offset in place:
        // after one of two hiragana, 1 becomes 2. An empty composition is still passed on, because
        // it tells the engine that composing has ended.
        int cursor = e.edit.start;
        ev = {EventType::TextEditing};
        ev.text = Utf8ToSjis(e.edit.text, &cursor);
        ev.a = cursor;
        return true;
      }
      case SDL_TEXTINPUT:
        ev = {EventType::TextInput};
        ev.text = Utf8ToSjis(e.text.text);
        // Text that CP932 cannot hold at all converts to nothing and gives no event.
        return !ev.text.empty();
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        // The scancode names the physical key whatever the host's layout; 0 marks a key to be
        // ignored.
        int code = KeyFromSdlScancode(e.key.keysym.scancode);
        if (!code) return false;
        if (e.type == SDL_KEYDOWN) {
          ev = {EventType::KeyDown, code, (e.key.keysym.mod & KMOD_ALT) ? 1 : 0, e.key.repeat ? 1 : 0};
        } else {
          ev = {EventType::KeyUp, code};
        }
        return true;
      }
      case SDL_MOUSEWHEEL:
        // A flipped device reports reversed signs, which are turned back here: y = -2 flipped
        // gives 240, two notches up.
        ev = {EventType::Wheel, e.wheel.y * 120 * (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1)};
        return true;
      case SDL_MOUSEMOTION:
        // With a logical size set, SDL already reports frame coordinates.
        ev = {EventType::MouseMove, e.motion.x, e.motion.y};
        return true;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        // SDL numbers the middle button before the right one, the engine the other way round, so
        // the number cannot just be shifted. Further buttons give -1 and are dropped.
        int b = e.button.button == SDL_BUTTON_LEFT     ? 0
                : e.button.button == SDL_BUTTON_RIGHT  ? 1
                : e.button.button == SDL_BUTTON_MIDDLE ? 2
                : e.button.button == SDL_BUTTON_X1     ? 3
                : e.button.button == SDL_BUTTON_X2     ? 4
                                                       : -1;
        if (b < 0) return false;
        ev = {EventType::MouseButton, b, e.type == SDL_MOUSEBUTTONDOWN ? 1 : 0};
        return true;
      }
      case SDL_JOYAXISMOTION: {
        // Events of a joystick that has been closed meanwhile find no slot and are dropped.
        int j = JoyIndex(e.jaxis.which);
        if (j < 0) return false;
        ev = {EventType::JoyAxis, j, e.jaxis.axis, e.jaxis.value + 32768};
        return true;
      }
      case SDL_JOYBUTTONDOWN:
      case SDL_JOYBUTTONUP: {
        int j = JoyIndex(e.jbutton.which);
        if (j < 0) return false;
        ev = {EventType::JoyButton, j, e.jbutton.button, e.type == SDL_JOYBUTTONDOWN ? 1 : 0};
        return true;
      }
      default: return false;
    }
  }

  // Looks for the open slot with this instance id. Testing joy_ as well keeps empty slots from
  // matching.
  int JoyIndex(SDL_JoystickID id) const {
    for (int i = 0; i < kJoyCount; ++i)
      if (joy_[i] && joyId_[i] == id) return i;
    return -1;
  }

  // Slots for opened joysticks. The initialiser of joyId_ lists this many entries and must change
  // with it.
  static constexpr int kJoyCount = 16;
  // A steady clock, so that changes to the system time do not disturb Ticks.
  std::chrono::steady_clock::time_point start_;
  SDL_Window* window_ = nullptr;
  bool audioReady_ = false;
  std::string audioProblem_;  // SDL's reason for the last failed AudioOpen
  // 0 means closed.
  SDL_AudioDeviceID audioDevice_ = 0;
  // Read on SDL's audio thread, with audioUser_ as its first argument.
  AudioFill audioFill_ = nullptr;
  void* audioUser_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  // Frame size in logical pixels, whatever the window's size on screen.
  int width_ = 800, height_ = 600;
  // The last frame, width_ x 4 bytes per row; Redraw and WriteScreenshot both read it.
  std::vector<uint8_t> last_;
  bool presented_ = false;
  bool fullScreen_ = false;
  bool joysticksReady_ = false;
  SDL_Joystick* joy_[kJoyCount] = {};
  SDL_JoystickID joyId_[kJoyCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  std::deque<Event> posted_;
  // The frames of each cursor by handle, owned here and freed by CursorDestroy.
  std::map<uint32_t, std::vector<SDL_Cursor*>> cursors_;
  uint32_t lastCursor_ = 0;
  SDL_Cursor* arrow_ = nullptr;
  // What CursorGet reports; it changes only when CursorSet succeeds.
  CursorShown cursor_;
};

}  // namespace

// When Init fails, sys is destroyed on return, which also shuts SDL down, and the caller gets
// null.
std::unique_ptr<System> CreateSdlSystem() {
  auto sys = std::make_unique<SdlSystem>();
  if (!sys->Init()) return nullptr;
  return sys;
}

}  // namespace tavo::platform
