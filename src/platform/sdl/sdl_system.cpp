// The SDL2 backend for players: one window showing the 800 x 600 frame,
// scaled and letterboxed in full screen, SDL events mapped to engine events,
// SDL message boxes.
#include <SDL2/SDL.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <deque>

#include "platform/system.h"

namespace tavo::platform {
namespace {

// Physical key positions: SDL scancodes to the engine's key codes.
int KeyFromScancode(SDL_Scancode sc) {
  switch (sc) {
    case SDL_SCANCODE_ESCAPE: return 0x01;
    case SDL_SCANCODE_1: return 0x02;
    case SDL_SCANCODE_2: return 0x03;
    case SDL_SCANCODE_3: return 0x04;
    case SDL_SCANCODE_4: return 0x05;
    case SDL_SCANCODE_5: return 0x06;
    case SDL_SCANCODE_6: return 0x07;
    case SDL_SCANCODE_7: return 0x08;
    case SDL_SCANCODE_8: return 0x09;
    case SDL_SCANCODE_9: return 0x0A;
    case SDL_SCANCODE_0: return 0x0B;
    case SDL_SCANCODE_MINUS: return 0x0C;
    case SDL_SCANCODE_EQUALS: return 0x0D;
    case SDL_SCANCODE_BACKSPACE: return 0x0E;
    case SDL_SCANCODE_TAB: return 0x0F;
    case SDL_SCANCODE_Q: return 0x10;
    case SDL_SCANCODE_W: return 0x11;
    case SDL_SCANCODE_E: return 0x12;
    case SDL_SCANCODE_R: return 0x13;
    case SDL_SCANCODE_T: return 0x14;
    case SDL_SCANCODE_Y: return 0x15;
    case SDL_SCANCODE_U: return 0x16;
    case SDL_SCANCODE_I: return 0x17;
    case SDL_SCANCODE_O: return 0x18;
    case SDL_SCANCODE_P: return 0x19;
    case SDL_SCANCODE_LEFTBRACKET: return 0x1A;
    case SDL_SCANCODE_RIGHTBRACKET: return 0x1B;
    case SDL_SCANCODE_RETURN: return 0x1C;
    case SDL_SCANCODE_LCTRL: return 0x1D;
    case SDL_SCANCODE_A: return 0x1E;
    case SDL_SCANCODE_S: return 0x1F;
    case SDL_SCANCODE_D: return 0x20;
    case SDL_SCANCODE_F: return 0x21;
    case SDL_SCANCODE_G: return 0x22;
    case SDL_SCANCODE_H: return 0x23;
    case SDL_SCANCODE_J: return 0x24;
    case SDL_SCANCODE_K: return 0x25;
    case SDL_SCANCODE_L: return 0x26;
    case SDL_SCANCODE_SEMICOLON: return 0x27;
    case SDL_SCANCODE_APOSTROPHE: return 0x28;
    case SDL_SCANCODE_GRAVE: return 0x29;
    case SDL_SCANCODE_LSHIFT: return 0x2A;
    case SDL_SCANCODE_BACKSLASH: return 0x2B;
    case SDL_SCANCODE_Z: return 0x2C;
    case SDL_SCANCODE_X: return 0x2D;
    case SDL_SCANCODE_C: return 0x2E;
    case SDL_SCANCODE_V: return 0x2F;
    case SDL_SCANCODE_B: return 0x30;
    case SDL_SCANCODE_N: return 0x31;
    case SDL_SCANCODE_M: return 0x32;
    case SDL_SCANCODE_COMMA: return 0x33;
    case SDL_SCANCODE_PERIOD: return 0x34;
    case SDL_SCANCODE_SLASH: return 0x35;
    case SDL_SCANCODE_RSHIFT: return 0x36;
    case SDL_SCANCODE_KP_MULTIPLY: return 0x37;
    case SDL_SCANCODE_LALT: return 0x38;
    case SDL_SCANCODE_SPACE: return 0x39;
    case SDL_SCANCODE_CAPSLOCK: return 0x3A;
    case SDL_SCANCODE_F1: return 0x3B;
    case SDL_SCANCODE_F2: return 0x3C;
    case SDL_SCANCODE_F3: return 0x3D;
    case SDL_SCANCODE_F4: return 0x3E;
    case SDL_SCANCODE_F5: return 0x3F;
    case SDL_SCANCODE_F6: return 0x40;
    case SDL_SCANCODE_F7: return 0x41;
    case SDL_SCANCODE_F8: return 0x42;
    case SDL_SCANCODE_F9: return 0x43;
    case SDL_SCANCODE_F10: return 0x44;
    case SDL_SCANCODE_NUMLOCKCLEAR: return 0x45;
    case SDL_SCANCODE_SCROLLLOCK: return 0x46;
    case SDL_SCANCODE_KP_7: return 0x47;
    case SDL_SCANCODE_KP_8: return 0x48;
    case SDL_SCANCODE_KP_9: return 0x49;
    case SDL_SCANCODE_KP_MINUS: return 0x4A;
    case SDL_SCANCODE_KP_4: return 0x4B;
    case SDL_SCANCODE_KP_5: return 0x4C;
    case SDL_SCANCODE_KP_6: return 0x4D;
    case SDL_SCANCODE_KP_PLUS: return 0x4E;
    case SDL_SCANCODE_KP_1: return 0x4F;
    case SDL_SCANCODE_KP_2: return 0x50;
    case SDL_SCANCODE_KP_3: return 0x51;
    case SDL_SCANCODE_KP_0: return 0x52;
    case SDL_SCANCODE_KP_PERIOD: return 0x53;
    case SDL_SCANCODE_F11: return 0x57;
    case SDL_SCANCODE_F12: return 0x58;
    case SDL_SCANCODE_KP_ENTER: return 0x9C;
    case SDL_SCANCODE_RCTRL: return 0x9D;
    case SDL_SCANCODE_KP_DIVIDE: return 0xB5;
    case SDL_SCANCODE_RALT: return 0xB8;
    case SDL_SCANCODE_HOME: return 0xC7;
    case SDL_SCANCODE_UP: return 0xC8;
    case SDL_SCANCODE_PAGEUP: return 0xC9;
    case SDL_SCANCODE_LEFT: return 0xCB;
    case SDL_SCANCODE_RIGHT: return 0xCD;
    case SDL_SCANCODE_END: return 0xCF;
    case SDL_SCANCODE_DOWN: return 0xD0;
    case SDL_SCANCODE_PAGEDOWN: return 0xD1;
    case SDL_SCANCODE_INSERT: return 0xD2;
    case SDL_SCANCODE_DELETE: return 0xD3;
    default: return 0;
  }
}

class SdlSystem final : public System {
 public:
  ~SdlSystem() override {
    DestroyMainWindow();
    SDL_Quit();
  }
  bool Init() {
    SDL_SetHint(SDL_HINT_WINDOWS_DISABLE_THREAD_NAMING, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
      std::fprintf(stderr, "tavo: SDL could not start: %s\n", SDL_GetError());
      return false;
    }
    start_ = std::chrono::steady_clock::now();
    return true;
  }

  const char* Name() const override { return "sdl"; }

  uint32_t Ticks() override {
    auto d = std::chrono::steady_clock::now() - start_;
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
  }
  void Sleep(uint32_t ms) override { SDL_Delay(ms); }
  SystemTime LocalTime() override { return FromTime(false); }
  SystemTime UtcTime() override { return FromTime(true); }

  bool CreateMainWindow(const std::string& title, int width, int height) override {
    width_ = width;
    height_ = height;
    window_ = SDL_CreateWindow(SjisToUtf8(title).c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                               height, SDL_WINDOW_HIDDEN);
    if (!window_) {
      std::fprintf(stderr, "tavo: cannot create the window: %s\n", SDL_GetError());
      return false;
    }
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_PRESENTVSYNC);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) {
      std::fprintf(stderr, "tavo: cannot create a renderer: %s\n", SDL_GetError());
      return false;
    }
    SDL_RenderSetLogicalSize(renderer_, width, height);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
    // Byte 3 of a 32-bit pixel is not part of its colour (masks and the MMX
    // kernels write it): the frame is copied, never blended.
    if (texture_) SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_NONE);
    last_.assign(static_cast<size_t>(width) * height * 4, 0);
    return texture_ != nullptr;
  }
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
      Redraw();
    } else {
      SDL_HideWindow(window_);
    }
  }
  void SetFullScreen(bool full) override {
    if (window_) SDL_SetWindowFullscreen(window_, full ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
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
    SDL_Rect r{0, 0, 800, 600};
    SDL_GetDisplayBounds(DisplayIndex(), &r);
    return {r.x, r.y, r.w, r.h};
  }
  Rect DesktopWorkArea() override {
    SDL_Rect r{0, 0, 800, 600};
    if (SDL_GetDisplayUsableBounds(DisplayIndex(), &r) != 0) SDL_GetDisplayBounds(DisplayIndex(), &r);
    return {r.x, r.y, r.w, r.h};
  }
  int DesktopBitsPerPixel() override {
    SDL_DisplayMode m;
    if (SDL_GetDesktopDisplayMode(DisplayIndex(), &m) != 0) return 32;
    int bpp = SDL_BITSPERPIXEL(m.format);
    return bpp == 24 ? 32 : bpp;  // SDL reports 24 for 32-bit XRGB desktops
  }

  bool PollEvent(Event& ev) override {
    if (!posted_.empty()) {
      ev = posted_.front();
      posted_.pop_front();
      return true;
    }
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      if (Translate(e, ev)) return true;
    }
    return false;
  }
  void PostEvent(const Event& ev) override { posted_.push_back(ev); }

  void Present(const uint8_t* pixels, int width, int height, int pitch, int bpp) override {
    if (width != width_ || height != height_) return;
    for (int y = 0; y < height; ++y) {
      const uint8_t* s = pixels + static_cast<size_t>(y) * pitch;
      uint8_t* d = last_.data() + static_cast<size_t>(y) * width * 4;
      if (bpp == 4) {
        std::copy(s, s + width * 4, d);
      } else {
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

  int MessageBox(const std::string& text, const std::string& caption, unsigned type) override {
    std::string t = SjisToUtf8(text), c = SjisToUtf8(caption);
    SDL_MessageBoxButtonData buttons[3];
    int n = 0;
    auto add = [&](int id, const char* label, Uint32 flags) { buttons[n++] = {flags, id, label}; };
    switch (type & 0xF) {
      case MbOkCancel:
        add(IdOk, "OK", SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT);
        add(IdCancel, "Cancel", SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT);
        break;
      case MbYesNoCancel:
        add(IdYes, "Yes", SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT);
        add(IdNo, "No", 0);
        add(IdCancel, "Cancel", SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT);
        break;
      case MbYesNo:
        add(IdYes, "Yes", SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT);
        add(IdNo, "No", SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT);
        break;
      default:
        add(IdOk, "OK", SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT);
    }
    Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
    if ((type & 0xF0) == MbIconStop) flags = SDL_MESSAGEBOX_ERROR;
    if ((type & 0xF0) == MbIconWarning) flags = SDL_MESSAGEBOX_WARNING;
    SDL_MessageBoxData data{flags, window_, c.c_str(), t.c_str(), n, buttons, nullptr};
    int hit = buttons[0].buttonid;
    if (SDL_ShowMessageBox(&data, &hit) != 0) {
      std::fprintf(stderr, "[message box] %s: %s\n", c.c_str(), t.c_str());
      return buttons[0].buttonid;
    }
    return hit < 0 ? buttons[n - 1].buttonid : hit;
  }

 private:
  int DisplayIndex() {
    int i = window_ ? SDL_GetWindowDisplayIndex(window_) : 0;
    return i < 0 ? 0 : i;
  }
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
    return SystemTime{static_cast<uint16_t>(tm.tm_year + 1900), static_cast<uint16_t>(tm.tm_mon + 1),
                      static_cast<uint16_t>(tm.tm_wday),        static_cast<uint16_t>(tm.tm_mday),
                      static_cast<uint16_t>(tm.tm_hour),        static_cast<uint16_t>(tm.tm_min),
                      static_cast<uint16_t>(tm.tm_sec),         static_cast<uint16_t>(ms)};
  }
  void Redraw() {
    if (!renderer_ || !texture_) return;
    SDL_UpdateTexture(texture_, nullptr, last_.data(), width_ * 4);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
  }
  bool Translate(const SDL_Event& e, Event& ev) {
    switch (e.type) {
      case SDL_QUIT:
        ev = {EventType::CloseCommand};
        return true;
      case SDL_WINDOWEVENT:
        switch (e.window.event) {
          case SDL_WINDOWEVENT_CLOSE: ev = {EventType::CloseCommand}; return true;
          case SDL_WINDOWEVENT_FOCUS_GAINED: ev = {EventType::Activate, 1}; return true;
          case SDL_WINDOWEVENT_FOCUS_LOST: ev = {EventType::Activate, 0}; return true;
          case SDL_WINDOWEVENT_EXPOSED: ev = {EventType::Paint}; return true;
          case SDL_WINDOWEVENT_MOVED: ev = {EventType::Moved, e.window.data1, e.window.data2}; return true;
          default: return false;
        }
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        int code = KeyFromScancode(e.key.keysym.scancode);
        if (!code) return false;
        if (e.type == SDL_KEYDOWN) {
          ev = {EventType::KeyDown, code, (e.key.keysym.mod & KMOD_ALT) ? 1 : 0, e.key.repeat ? 1 : 0};
        } else {
          ev = {EventType::KeyUp, code};
        }
        return true;
      }
      case SDL_MOUSEWHEEL:
        ev = {EventType::Wheel, e.wheel.y * 120 * (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1)};
        return true;
      case SDL_MOUSEMOTION:
        // With a logical size set, SDL already reports frame coordinates.
        ev = {EventType::MouseMove, e.motion.x, e.motion.y};
        return true;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        int b = e.button.button == SDL_BUTTON_LEFT ? 0 : e.button.button == SDL_BUTTON_RIGHT ? 1
                : e.button.button == SDL_BUTTON_MIDDLE ? 2 : -1;
        if (b < 0) return false;
        ev = {EventType::MouseButton, b, e.type == SDL_MOUSEBUTTONDOWN ? 1 : 0};
        return true;
      }
      default: return false;
    }
  }

  std::chrono::steady_clock::time_point start_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  int width_ = 800, height_ = 600;
  std::vector<uint8_t> last_;
  bool presented_ = false;
  std::deque<Event> posted_;
};

}  // namespace

std::unique_ptr<System> CreateSdlSystem() {
  auto sys = std::make_unique<SdlSystem>();
  if (!sys->Init()) return nullptr;
  return sys;
}

}  // namespace tavo::platform
