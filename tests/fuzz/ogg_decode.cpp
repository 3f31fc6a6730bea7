// Decodes any bytes whole as an Ogg Vorbis sound effect, the way the sound
// layer fills a channel: the decode ends in a refusal or in a buffer that
// holds what the stream really decodes, never what its pages claim.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/fuzz_engine.h"
#include "sound/dsl.h"
#include "sound/ogg_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tavo;
  constexpr int kChannel = 5;
  static Engine& e = []() -> Engine& {
    Engine& engine = fuzz::TheEngine();
    engine.core.WindowCreated = true;
    if (!sound::DSLcreate(engine, sound::Format4S16)) std::abort();
    return engine;
  }();
  if (size > UINT32_MAX) return 0;
  if (sound::OggDecodeImage(e, kChannel, data, static_cast<uint32_t>(size))) {
    const sound::DslChannel& c = e.sound.DslChannels[kChannel];
    if (c.DataBytes == 0 || c.Buffer.Data.size() != c.DataBytes || c.DataBytes % (2u * (c.ChannelsMinus1 + 1)))
      std::abort();
  }
  sound::DSLreleaseAll(e);
  return 0;
}
