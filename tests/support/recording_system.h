// A headless system that records what the engine asked of the host's window
// and dialogs, and answers message boxes from a queue.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/system.h"

namespace tavo::test {

// Stands in for the host by passing calls on to a headless platform::System it owns, and keeps the
// last window title, a count of minimise requests and each message box for a test to read. A test
// fills answers before the engine asks; MessageBox takes one per call from the front and falls
// back to the inner system when none is left. Later title changes and minimise requests stop here
// and do not reach the inner system.
class RecordingSystem : public platform::System {
 public:
  RecordingSystem() {
    std::string error;
    inner_ = platform::CreateHeadlessSystem({}, error);
  }
  struct Box {
    std::string text, caption;
    unsigned type;
  };
  std::vector<Box> boxes;
  std::deque<int> answers;  // empty: the default answer
  std::string title;
  int minimised = 0;

  const char* Name() const override { return "recording"; }
  uint32_t Ticks() override { return inner_->Ticks(); }
  void Sleep(uint32_t ms) override { inner_->Sleep(ms); }
  platform::SystemTime LocalTime() override { return inner_->LocalTime(); }
  platform::SystemTime UtcTime() override { return inner_->UtcTime(); }
  bool CreateMainWindow(const std::string& t, int w, int h) override {
    // Kept here as well, so a test sees the first title even if SetWindowTitle is never called.
    title = t;
    return inner_->CreateMainWindow(t, w, h);
  }
  void DestroyMainWindow() override { inner_->DestroyMainWindow(); }
  void ShowMainWindow(bool s) override { inner_->ShowMainWindow(s); }
  void SetFullScreen(bool f) override { inner_->SetFullScreen(f); }
  void SetWindowTitle(const std::string& t) override { title = t; }
  void MinimizeMainWindow() override { ++minimised; }
  void SetWindowPosition(int x, int y) override { inner_->SetWindowPosition(x, y); }
  bool GetWindowPosition(int& x, int& y) override { return inner_->GetWindowPosition(x, y); }
  platform::Rect DesktopBounds() override { return inner_->DesktopBounds(); }
  platform::Rect DesktopWorkArea() override { return inner_->DesktopWorkArea(); }
  int DesktopBitsPerPixel() override { return inner_->DesktopBitsPerPixel(); }
  int ForcedPixelDepth() override { return inner_->ForcedPixelDepth(); }
  void GetPointer(int& x, int& y) override { inner_->GetPointer(x, y); }
  void WarpPointer(int x, int y) override { inner_->WarpPointer(x, y); }
  bool PollEvent(platform::Event& ev) override { return inner_->PollEvent(ev); }
  void PostEvent(const platform::Event& ev) override { inner_->PostEvent(ev); }
  void Present(const uint8_t* p, int w, int h, int pitch, int bpp) override { inner_->Present(p, w, h, pitch, bpp); }
  bool WriteScreenshot(const std::string& path) override { return inner_->WriteScreenshot(path); }
  int MessageBox(const std::string& text, const std::string& caption, unsigned type) override {
    // Recorded before the answer is chosen, so boxes also holds those that got the default. With
    // answers {6, 7} the first box returns 6, the second 7 and the third the inner system's reply.
    boxes.push_back({text, caption, type});
    if (answers.empty()) return inner_->MessageBox(text, caption, type);
    int a = answers.front();
    answers.pop_front();
    return a;
  }

 private:
  std::unique_ptr<platform::System> inner_;
};

}  // namespace tavo::test
