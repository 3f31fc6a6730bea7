// The narrow interface between the engine and its host: the window and its
// events, the clock, message boxes, the audio device, joysticks and the IME.
// src/platform/sdl and src/platform/headless implement it. The other host
// services (host files, fonts, the movie and Vorbis decoders, the resampler,
// process spawn) are the plain functions of the other headers of
// src/platform/.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tavo::platform {

// Date and time in the layout the engine's saves and calendar use.
struct SystemTime {
  uint16_t Year, Month, DayOfWeek, Day, Hour, Minute, Second, Milliseconds;
};
static_assert(sizeof(SystemTime) == 16);

// Key identities are the physical key codes of the keyboard layer (the values
// the engine's key map table is written in); only the ones the shell itself
// needs are named here, the input layer owns the full table.
enum KeyCode : int {
  KeyEscape = 0x01,
  KeyReturn = 0x1C,
  KeyLeftCtrl = 0x1D,
  KeyLeftAlt = 0x38,
  KeyF4 = 0x3E,
  KeyRightAlt = 0xB8,
};

enum class EventType {
  None,
  CloseCommand,  // the window's Close command (title-bar button, window manager)
  Close,         // an orderly shutdown request (the --frames limit, a fatal error)
  Terminate,     // the host asks the program to end (a signal): ended as Alt+F4 does
  Activate,      // a = 1 active, 0 inactive (application activation)
  Focus,         // a = 1 focused, 0 not (window activation: input devices follow it);
                 // the backends send it right after the Activate of the same change
  Paint,         // the window contents were lost and must be presented again
  Moved,         // a, b = the window's new top-left corner
  Wheel,         // a = wheel delta in the engine's units (120 per notch)
  KeyDown,       // a = key code, b = 1 when Alt is held, c = 1 for a repeat
  KeyUp,         // a = key code
  MouseMove,     // a, b = pointer in logical 800 x 600 frame coordinates
  MouseButton,   // a = 0 left, 1 right, 2 middle, 3 first extra (X1), 4 second extra (X2); b = 1 down, 0 up
  JoyAxis,       // a = joystick index (as JoystickOpen), b = axis (0 x, 1 y...), c = position 0-65535
  JoyButton,     // a = joystick index, b = button number, c = 1 down, 0 up
  Private,       // the engine's own posted message: a = number, b = parameter
  TextEditing,   // the text input's composition: text (Shift-JIS; empty = ended), a = cursor byte offset
  TextInput,     // committed text input: text (Shift-JIS)
};

struct Event {
  EventType type = EventType::None;
  int a = 0, b = 0, c = 0;
  std::string text{};  // TextEditing, TextInput
};

// Message box styles and answers use the classic numeric codes, because the
// scripts and the engine pass them through unchanged.
enum : unsigned {
  MbOk = 0x0, MbOkCancel = 0x1, MbYesNoCancel = 0x3, MbYesNo = 0x4,
  MbIconStop = 0x10, MbIconQuestion = 0x20, MbIconWarning = 0x30, MbIconInfo = 0x40,
  MbDefButton2 = 0x100, MbDefButton3 = 0x200,
  MbSystemModal = 0x1000,
};
enum : int { IdOk = 1, IdCancel = 2, IdYes = 6, IdNo = 7 };

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
};

// One picture of a colour mouse cursor: width x height pixels 0xAARRGGBB
// (straight alpha), top row first, and its hot spot.
struct CursorImage {
  int width = 0, height = 0, hotX = 0, hotY = 0;
  std::vector<uint32_t> pixels;
};

// What the window shows as its mouse cursor over the client area: none, the
// system arrow, or one frame of a cursor made by CursorCreate.
enum class CursorShape { None, Arrow, Image };
struct CursorShown {
  CursorShape shape = CursorShape::Arrow;
  uint32_t handle = 0;
  uint32_t frame = 0;
  bool operator==(const CursorShown&) const = default;
};

// A joystick's state: axes scaled to 0-65535 (centre 32768), button n in bit n.
struct JoyState {
  int32_t x = 32768, y = 32768;
  uint32_t buttons = 0;
};

class System {
 public:
  virtual ~System() = default;

  // Name of the backend, for messages ("sdl", "headless").
  virtual const char* Name() const = 0;

  // --- clock ---------------------------------------------------------------
  // Milliseconds since an arbitrary start, wrapping at 2^32 like the frame clock.
  virtual uint32_t Ticks() = 0;
  virtual void Sleep(uint32_t ms) = 0;
  virtual SystemTime LocalTime() = 0;
  virtual SystemTime UtcTime() = 0;
  // Called once at the start of every tick by the shell's loop; the headless
  // backend numbers its scripted input by it.
  virtual void TickStarted(uint64_t tick) {}

  // --- window --------------------------------------------------------------
  // Creates the (hidden) main window with a client area of width x height.
  virtual bool CreateMainWindow(const std::string& titleSjis, int width, int height) = 0;
  virtual void DestroyMainWindow() = 0;
  virtual void ShowMainWindow(bool show) = 0;
  // Full screen shows the logical frame scaled and letterboxed on the desktop.
  virtual void SetFullScreen(bool full) = 0;
  virtual void SetWindowTitle(const std::string& titleSjis) = 0;
  virtual void MinimizeMainWindow() {}
  virtual void SetWindowPosition(int x, int y) = 0;
  virtual bool GetWindowPosition(int& x, int& y) = 0;
  virtual Rect DesktopBounds() = 0;   // the whole desktop
  virtual Rect DesktopWorkArea() = 0; // the desktop without panels
  virtual int DesktopBitsPerPixel() = 0;
  // A pixel depth the display must use for the whole session (24 or 32), or 0
  // to let the display pick. The headless backend takes it from TAVO_DEPTH so
  // tests can run the 24-bit kernels.
  virtual int ForcedPixelDepth() { return 0; }
  // Takes the next pending event; false when none is waiting.
  virtual bool PollEvent(Event& ev) = 0;
  // Queues an event for the engine itself (the classic "post a message").
  virtual void PostEvent(const Event& ev) = 0;

  // --- pointer -------------------------------------------------------------
  // The pointer in logical frame coordinates (the 800 x 600 client area); a
  // pointer outside a window gives coordinates outside the frame.
  virtual void GetPointer(int& x, int& y) = 0;
  // Moves the pointer to a point in logical frame coordinates.
  virtual void WarpPointer(int x, int y) = 0;

  // --- joysticks -------------------------------------------------------------
  // Joysticks are numbered 0..count-1 in the order the host lists them; an
  // opened joystick keeps its number until it is closed. The defaults are a
  // host without joysticks.
  virtual int JoystickCount() { return 0; }
  // True while a joystick answers at that number (an opened one that was
  // unplugged no longer does).
  virtual bool JoystickPresent(int index) { return false; }
  // Opens a joystick so that its state can be read and its events arrive.
  virtual bool JoystickOpen(int index) { return false; }
  virtual void JoystickClose(int index) {}
  // The current state of an opened joystick; false when it cannot be read.
  virtual bool JoystickRead(int index, JoyState& out) { return false; }

  // --- mouse cursor ----------------------------------------------------------
  // Makes a host cursor of each picture (the frames of an animation, which the
  // engine steps itself); a handle > 0, or 0 when the host cannot make them.
  virtual uint32_t CursorCreate(const std::vector<CursorImage>& frames) { return 0; }
  // Frees a cursor; one being shown gives way to the system arrow.
  virtual void CursorDestroy(uint32_t handle) {}
  virtual void CursorSet(const CursorShown& shown) {}
  // What was last set (at start the system arrow).
  virtual CursorShown CursorGet() const { return {}; }

  // --- text input ------------------------------------------------------------
  // While started, typed text arrives as TextEditing (the composition) and
  // TextInput (the committed text) events. The rect places the host's
  // candidate list, in logical frame coordinates.
  virtual void TextInputStart() {}
  virtual void TextInputStop() {}
  virtual void TextInputSetRect(const Rect& r) {}

  // --- presentation --------------------------------------------------------
  // Shows a frame of 24- or 32-bit pixels (blue, green, red[, x] in memory).
  virtual void Present(const uint8_t* pixels, int width, int height, int pitch, int bytesPerPixel) = 0;
  // Writes the last presented frame as PNG (a black frame when none was presented).
  virtual bool WriteScreenshot(const std::string& path) = 0;

  // --- audio ---------------------------------------------------------------
  // The engine's mixer: fills `frames` interleaved stereo frames of signed
  // 16-bit samples at kAudioRate.
  using AudioFill = void (*)(void* user, int16_t* out, int frames);
  static constexpr int kAudioRate = 44100;
  // Opens the audio output at 44.1 kHz, 16-bit stereo. SDL calls `fill` on its
  // audio thread; the headless backend calls it on the engine's thread as its
  // virtual clock moves, and writes the samples to --audio-out or nowhere. False without a device.
  virtual bool AudioOpen(AudioFill fill, void* user) { return false; }
  // Why the last AudioOpen failed, in the host's words; empty when unknown.
  virtual std::string AudioProblem() const { return {}; }
  virtual void AudioClose() {}
  // Held around every change of what `fill` reads: the fill call never runs
  // between the two.
  virtual void AudioLock() {}
  virtual void AudioUnlock() {}
  // True when `fill` runs on the engine's thread as its clock moves (the
  // headless backend): work that feeds the output must then be stepped by the
  // engine itself instead of running on threads of its own.
  virtual bool AudioOnEngineThread() const { return false; }

  // --- dialogs -------------------------------------------------------------
  // Text and caption are Shift-JIS; type and answer use the Mb*/Id* codes.
  virtual int MessageBox(const std::string& textSjis, const std::string& captionSjis, unsigned type) = 0;
};

// Backends.
std::unique_ptr<System> CreateSdlSystem();
struct HeadlessOptions {
  std::string inputFile;          // scripted input, may be empty
  bool fixedDate = false;         // local and system time start at `date`
  SystemTime date{};
  std::string audioOutPath;       // the mix as a WAVE file, may be empty
};
std::unique_ptr<System> CreateHeadlessSystem(const HeadlessOptions& options, std::string& error);

// --- host services shared by both backends (platform/host.cpp) -------------

// Holds the single-instance lock for the process lifetime; false when another
// instance holds it. The lock is a file taken with flock in the runtime folder.
bool AcquireSingleInstance(const char* name);
// The folder of the running executable, without a trailing separator.
std::string ExecutableDir();
// Reads a whole host file; false when it cannot be read.
bool ReadHostFile(const std::string& path, std::vector<uint8_t>& out);
// Writes a whole host file through a temporary file in the same folder and a
// rename, so the old file survives any failure. Temporaries that earlier
// writes of the same file left behind when their process was killed go first.
bool WriteHostFileAtomic(const std::string& path, const void* data, size_t size);
// Converts Shift-JIS (CP932) text to UTF-8 for display; bytes that do not
// convert become U+FFFD.
std::string SjisToUtf8(const std::string& sjis);
// Converts UTF-8 text to Shift-JIS (CP932), character by character: a
// character CP932 cannot hold (or a broken sequence) is dropped whole. When
// cursor is given, it is a count of characters into the UTF-8 text on entry
// and the matching byte offset into the result on return.
std::string Utf8ToSjis(const std::string& utf8, int* cursor = nullptr);
// Writes 24/32-bit BGR(X) pixels as an RGB PNG.
bool WritePng(const std::string& path, const uint8_t* pixels, int width, int height, int pitch, int bytesPerPixel);
// Parses "YYYY-MM-DDTHH:MM:SS".
bool ParseDate(const std::string& text, SystemTime& out);
// Adds milliseconds to a date (proleptic Gregorian), day of week included.
SystemTime AddMilliseconds(const SystemTime& t, uint64_t ms);
// Roots of mounted optical discs (the places an install disc can be).
std::vector<std::string> DiscMountPoints();
// True when `dir` holds a regular file named `name`, compared without regard
// to ASCII case (the way the engine's data names are compared).
bool DirHasFileNoCase(const std::string& dir, const std::string& name);
// True when the MMX kernel arrays may be used: on x86-64, unless the
// environment sets TAVO_KERNELS=plain.
bool CpuHasMmx();
// Key code by its name in input files ("Return", "A", "LAlt"...); -1 when unknown.
int KeyCodeByName(const std::string& name);

}  // namespace tavo::platform
