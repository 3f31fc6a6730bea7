// Streams any bytes as Ogg Vorbis music through the stepped player, the way a
// music slot plays a file, looping where the input's length says (a loop of
// no length included) and moving the loop part way: every read stays inside
// the file image and the stream's buffers, and a stream that cannot go on
// ends. One slot serves every input: its player is closed and opened on each
// new file, as a player is for each play, and its sink makes its channel's
// buffer afresh at each play.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/fuzz_engine.h"
#include "fuzz/scratch_dir.h"
#include "sound/dsl.h"
#include "sound/music.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tavo;
  constexpr int kSlot = 0, kTicks = 8;
  static const fuzz::ScratchDir dir;
  static fuzz::InPlaceFile file(dir.path() + "/M.OGG");
  static Engine& e = []() -> Engine& {
    Engine& engine = fuzz::TheEngine();
    engine.files.ErrQuiet = 1;
    engine.files.ExeDir = dir.path();
    engine.core.WindowCreated = true;
    engine.sound.MusicStepping = 1;
    if (!sound::DSLcreate(engine, sound::Format4S16) || !sound::OggInit(engine)) std::abort();
    sound::OggOpen(engine, kSlot, "M.OGG");  // makes the slot's player and sink
    if (!engine.sound.Ogg->Players[kSlot]) std::abort();
    return engine;
  }();
  sound::OggPlayer& player = *e.sound.Ogg->Players[kSlot];
  file.Write(data, size);
  if (player.Open("M.OGG", 0)) {
    const int32_t loopStart = static_cast<int32_t>(size % 4096) - 1;
    const int32_t loopEnd = loopStart + static_cast<int32_t>(size % 3 * 1500);
    if (sound::OggPlay(e, kSlot, "M.OGG", loopStart, loopEnd, 100, 100)) {
      for (int t = 0; t < kTicks; ++t) {
        e.sys.Sleep(16);
        sound::OggPump(e);
        if (t == kTicks / 2) sound::OggLoop(e, kSlot, loopEnd, loopStart);
      }
    }
    sound::OggStop(e, kSlot);
    player.Close();
  }
  return 0;
}
