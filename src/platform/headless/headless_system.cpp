// The headless backend: a virtual clock that moves only when the engine sleeps,
// no window, scripted input from a file, message boxes on stderr, and the last
// presented frame kept for a screenshot. Tests and CI run the engine on it.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "platform/end_signals.h"
#include "platform/headless/wave_out.h"
#include "platform/message_box.h"
#include "platform/system.h"

namespace tavo::platform {
namespace {

struct Scripted {
  uint64_t tick;
  bool isAnswer;
  int answer;
  Event ev;
};

class HeadlessSystem final : public System {
 public:
  explicit HeadlessSystem(const HeadlessOptions& o) : opts_(o) {
    // TAVO_DEPTH=24 (or 32) fixes the session's pixel depth, read once here.
    if (const char* v = std::getenv("TAVO_DEPTH")) {
      if (std::strcmp(v, "24") == 0) forcedDepth_ = 24;
      if (std::strcmp(v, "32") == 0) forcedDepth_ = 32;
    }
  }

  bool Load(std::string& error) {
    if (!opts_.audioOutPath.empty() && !audioOut_.Open(opts_.audioOutPath, kAudioRate, error)) return false;
    if (opts_.inputFile.empty()) return true;
    std::ifstream in(opts_.inputFile);
    if (!in) {
      error = "cannot read input file " + opts_.inputFile;
      return false;
    }
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
      ++lineNo;
      if (size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
      std::istringstream ls(line);
      uint64_t tick;
      std::string what;
      if (!(ls >> tick)) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        error = opts_.inputFile + ":" + std::to_string(lineNo) + ": expected a tick number";
        return false;
      }
      ls >> what;
      Scripted s{tick, false, 0, {}};
      std::string a, b;
      if (what == "key") {
        ls >> a >> b;
        int code = KeyCodeByName(a);
        if (code < 0 || (b != "down" && b != "up")) {
          error = opts_.inputFile + ":" + std::to_string(lineNo) + ": bad key event";
          return false;
        }
        s.ev.type = b == "down" ? EventType::KeyDown : EventType::KeyUp;
        s.ev.a = code;
      } else if (what == "mouse") {
        s.ev.type = EventType::MouseMove;
        if (!(ls >> s.ev.a >> s.ev.b)) {
          error = opts_.inputFile + ":" + std::to_string(lineNo) + ": bad mouse event";
          return false;
        }
      } else if (what == "button") {
        ls >> a >> b;
        s.ev.type = EventType::MouseButton;
        s.ev.a = a == "left" ? 0 : a == "right" ? 1 : a == "middle" ? 2 : a == "x1" ? 3 : a == "x2" ? 4 : -1;
        if (s.ev.a < 0 || (b != "down" && b != "up")) {
          error = opts_.inputFile + ":" + std::to_string(lineNo) + ": bad button event";
          return false;
        }
        s.ev.b = b == "down";
      } else if (what == "wheel") {
        s.ev.type = EventType::Wheel;
        ls >> s.ev.a;
      } else if (what == "text" || what == "compose") {
        // "text UTF8" commits text; "compose UTF8 CURSOR" shows a composition
        // with its cursor (in characters); a bare "compose" ends it.
        s.ev.type = what == "text" ? EventType::TextInput : EventType::TextEditing;
        int cursor = 0;
        ls >> a;
        if (what == "compose" && !a.empty() && !(ls >> cursor)) cursor = 0x7FFFFFFF;
        s.ev.text = Utf8ToSjis(a, what == "compose" ? &cursor : nullptr);
        s.ev.a = cursor;
      } else if (what == "close") {
        s.ev.type = EventType::CloseCommand;
      } else if (what == "activate") {
        // The application's and the window's activation change together.
        s.ev.type = EventType::Activate;
        ls >> s.ev.a;
        events_.push_back(s);
        s.ev.type = EventType::Focus;
      } else if (what == "answer") {
        ls >> a;
        s.isAnswer = true;
        s.answer = a == "ok" ? IdOk : a == "cancel" ? IdCancel : a == "yes" ? IdYes : a == "no" ? IdNo : 0;
        if (!s.answer) {
          error = opts_.inputFile + ":" + std::to_string(lineNo) + ": bad answer";
          return false;
        }
      } else {
        error = opts_.inputFile + ":" + std::to_string(lineNo) + ": unknown event '" + what + "'";
        return false;
      }
      (s.isAnswer ? answers_ : events_).push_back(s);
    }
    return true;
  }

  const char* Name() const override { return "headless"; }

  uint32_t Ticks() override { return static_cast<uint32_t>(clockMs_); }
  void Sleep(uint32_t ms) override {
    clockMs_ += ms;
    AudioCatchUp();
  }
  SystemTime LocalTime() override { return Now(); }
  SystemTime UtcTime() override { return Now(); }
  void TickStarted(uint64_t tick) override { nextTick_ = tick + 1; }

  bool CreateMainWindow(const std::string&, int, int) override { return true; }
  void DestroyMainWindow() override {}
  void ShowMainWindow(bool) override {}
  void SetFullScreen(bool) override {}
  void SetWindowTitle(const std::string&) override {}
  void SetWindowPosition(int x, int y) override {
    winX_ = x;
    winY_ = y;
  }
  bool GetWindowPosition(int& x, int& y) override {
    x = winX_;
    y = winY_;
    return true;
  }
  Rect DesktopBounds() override { return {0, 0, 1920, 1080}; }
  Rect DesktopWorkArea() override { return {0, 0, 1920, 1080}; }
  int DesktopBitsPerPixel() override { return 32; }
  int ForcedPixelDepth() override { return forcedDepth_; }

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
    // A scripted event of tick T is seen before the engine frame of tick T
    // (ticks count from 0).
    if (!events_.empty() && events_.front().tick <= nextTick_) {
      ev = events_.front().ev;
      events_.pop_front();
      if (ev.type == EventType::MouseMove) {
        pointerX_ = ev.a;
        pointerY_ = ev.b;
      }
      return true;
    }
    return false;
  }
  void PostEvent(const Event& ev) override { posted_.push_back(ev); }

  // The pointer is where the last scripted move or warp put it.
  void GetPointer(int& x, int& y) override {
    x = pointerX_;
    y = pointerY_;
  }
  void WarpPointer(int x, int y) override {
    pointerX_ = x;
    pointerY_ = y;
  }

  // Cursors are kept as given, and the last choice is recorded, so tests can
  // see what a player would see.
  uint32_t CursorCreate(const std::vector<CursorImage>& frames) override {
    if (frames.empty()) return 0;
    for (const CursorImage& f : frames)
      if (f.width <= 0 || f.height <= 0 || f.pixels.size() != static_cast<size_t>(f.width) * f.height) return 0;
    cursors_[++lastCursor_] = frames;
    return lastCursor_;
  }
  void CursorDestroy(uint32_t handle) override {
    if (!cursors_.erase(handle)) return;
    if (cursor_.shape == CursorShape::Image && cursor_.handle == handle) cursor_ = {};
  }
  void CursorSet(const CursorShown& shown) override {
    if (shown.shape == CursorShape::Image) {
      auto it = cursors_.find(shown.handle);
      if (it == cursors_.end() || shown.frame >= it->second.size()) return;
      cursor_ = shown;
    } else {
      cursor_ = {shown.shape, 0, 0};
    }
  }
  CursorShown CursorGet() const override { return cursor_; }

  void Present(const uint8_t* pixels, int width, int height, int pitch, int bpp) override {
    frameW_ = width;
    frameH_ = height;
    frameBpp_ = bpp;
    frame_.resize(static_cast<size_t>(width) * height * bpp);
    for (int y = 0; y < height; ++y)
      std::copy(pixels + static_cast<size_t>(y) * pitch, pixels + static_cast<size_t>(y) * pitch + width * bpp,
                frame_.begin() + static_cast<ptrdiff_t>(y) * width * bpp);
    ++presents_;
  }
  bool WriteScreenshot(const std::string& path) override {
    if (frame_.empty()) {
      std::vector<uint8_t> black(800 * 600 * 4, 0);
      return WritePng(path, black.data(), 800, 600, 800 * 4, 4);
    }
    return WritePng(path, frame_.data(), frameW_, frameH_, frameW_ * frameBpp_, frameBpp_);
  }

  // Audio plays into nothing (or the --audio-out file), but exactly as fast as
  // the virtual clock runs, so play positions and the end of a sound follow
  // the engine's sleeps.
  bool AudioOpen(AudioFill fill, void* user) override {
    std::lock_guard<std::recursive_mutex> hold(audioLock_);
    audioFill_ = fill;
    audioUser_ = user;
    audioStartMs_ = clockMs_;
    audioFrames_ = 0;
    audioOut_.PadTo(FramesAt(clockMs_));
    return true;
  }
  void AudioClose() override {
    std::lock_guard<std::recursive_mutex> hold(audioLock_);
    audioFill_ = nullptr;
  }
  // The engine's other threads may change the mix while the clock runs it.
  bool AudioOnEngineThread() const override { return true; }
  void AudioLock() override { audioLock_.lock(); }
  void AudioUnlock() override { audioLock_.unlock(); }

  int MessageBox(const std::string& text, const std::string& caption, unsigned type) override {
    int answer = DefaultAnswer(type);
    if (!answers_.empty() && answers_.front().tick <= nextTick_) {
      answer = answers_.front().answer;
      answers_.pop_front();
    }
    std::fprintf(stderr, "[message box] %s: %s\n", SjisToUtf8(caption).c_str(), SjisToUtf8(text).c_str());
    std::fflush(stderr);
    return answer;
  }

 private:
  static int DefaultAnswer(unsigned type) {
    BoxButtons b = ButtonsOf(type);
    return b.Ids[b.Default];
  }
  SystemTime Now() {
    if (!opts_.fixedDate) return AddMilliseconds(SystemTime{2000, 1, 6, 1, 0, 0, 0, 0}, clockMs_);
    return AddMilliseconds(opts_.date, clockMs_);
  }

  static uint64_t FramesAt(uint64_t ms) { return ms * kAudioRate / 1000; }

  // The mix is written to --audio-out as it is made; while no device is open
  // the file gets silence, so its frames keep to the virtual clock.
  void AudioCatchUp() {
    const uint64_t due = FramesAt(clockMs_ - audioStartMs_);
    int16_t scratch[2 * 1024];
    std::lock_guard<std::recursive_mutex> hold(audioLock_);
    while (audioFill_ && audioFrames_ < due) {
      const int n = static_cast<int>(std::min<uint64_t>(due - audioFrames_, 1024));
      audioFill_(audioUser_, scratch, n);
      audioFrames_ += static_cast<uint64_t>(n);
      audioOut_.Write(scratch, static_cast<uint64_t>(n));
    }
    if (!audioFill_) audioOut_.PadTo(FramesAt(clockMs_));
  }

  HeadlessOptions opts_;
  AudioFill audioFill_ = nullptr;
  void* audioUser_ = nullptr;
  uint64_t audioStartMs_ = 0, audioFrames_ = 0;
  std::recursive_mutex audioLock_;
  WaveOut audioOut_;
  int forcedDepth_ = 0;
  uint64_t clockMs_ = 0;
  uint64_t nextTick_ = 0;  // the tick whose frame runs next
  std::deque<Scripted> events_, answers_;
  std::deque<Event> posted_;
  int winX_ = 0, winY_ = 0;
  int pointerX_ = 0, pointerY_ = 0;
  std::map<uint32_t, std::vector<CursorImage>> cursors_;
  uint32_t lastCursor_ = 0;
  CursorShown cursor_;
  std::vector<uint8_t> frame_;
  int frameW_ = 0, frameH_ = 0, frameBpp_ = 4;
  uint64_t presents_ = 0;
};

}  // namespace

std::unique_ptr<System> CreateHeadlessSystem(const HeadlessOptions& options, std::string& error) {
  auto sys = std::make_unique<HeadlessSystem>(options);
  if (!sys->Load(error)) return nullptr;
  return sys;
}

}  // namespace tavo::platform
