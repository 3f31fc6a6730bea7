// State of the sound subsystem, owned by the engine instance: the 32 channels
// of the sound layer with the mixer buffers behind them, the sound commands'
// per-channel records and the format levels and master volumes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace tavo::sound {

constexpr int kChannelCount = 32;
constexpr int kNameSize = 260;

// One channel's sound buffer, as the software mixer plays it. Everything the
// audio thread reads is here; it is changed only under the audio lock.
struct MixBuffer {
  bool Exists = false;
  std::vector<uint8_t> Data;  // PCM, interleaved, little-endian; 8-bit is unsigned
  uint32_t Rate = 0;          // frames per second
  uint8_t Channels = 0;       // 1 or 2
  uint8_t Bits = 0;           // 8 or 16
  uint32_t BlockAlign = 0;    // bytes per frame
  uint32_t Frames = 0;        // whole frames in Data
  int32_t Volume = 0;         // attenuation in 1/100 dB, -10000 (silent) to 0
  int32_t Pan = 0;            // -10000 (left only) to 10000 (right only)
  int32_t GainL = 65536, GainR = 65536;  // Volume and Pan as 16.16 factors
  bool Playing = false;
  bool Looping = false;
  uint64_t Pos = 0;   // play position in frames, 16.16 fixed point
  uint64_t Step = 0;  // Pos advance per output frame (Rate / output rate, 16.16)
  // Notification positions (stream buffers only): bit i of NotifyPending is
  // raised when the play cursor reaches NotifyOffsets[i].
  bool CanNotify = false;
  uint32_t NotifyCount = 0;
  uint32_t NotifyOffsets[8] = {};
  uint32_t NotifyPending = 0;
};

// Rate codes of a channel record.
enum : uint8_t { Rate11025 = 0, Rate22050 = 1, Rate44100 = 2, Rate16000 = 10 };
// The mixer's rate: sounds of a rate without a code are converted to it.
constexpr int kMixRate = 44100;

// One channel of the sound layer.
struct DslChannel {
  char Name[kNameSize] = {};        // the file loaded into it (empty for a stream buffer)
  MixBuffer Buffer;                 // the channel's buffer (Buffer.Exists) or none
  uint32_t DataBytes = 0;           // length of the PCM data and of the buffer
  uint8_t RateCode = 0;
  uint8_t ChannelsMinus1 = 0;       // 0 mono, 1 stereo
  uint8_t BytesPerSampleMinus1 = 0; // 0 8-bit, 1 16-bit
  uint8_t Kind = 0;                 // 1 RIFF WAVE
  uint32_t DataOffset = 0;          // where the PCM data starts in the file image
  uint32_t Flags = 0;               // bit 0 playing
};

// The output format the layer was started with.
struct PrimaryFormat {
  uint16_t Channels = 0;
  uint32_t Rate = 0;
  uint16_t Bits = 0;
};

// The kinds of sound file, also the unit of a format level.
enum SoundKind : uint32_t { KindNone = 0, KindDA = 1, KindMID = 2, KindWAV = 3, KindOgg = 4 };

struct SoundConfig {
  int32_t PcmLevel = 4;
  int32_t SeLevel = 4;
  int32_t BgmLevel = 4;
  int32_t VoiceMasterL = 100, VoiceMasterR = 100;
  int32_t SeMasterL = 100, SeMasterR = 100;
  int32_t BgmMasterL = 100, BgmMasterR = 100;
};

// The parameters a play command gave a channel (per kind).
struct PcmParams {
  int32_t Channel = 0, Loop = 0, Fourth = 0, L = 0, R = 0;
};

// The parameters of the background music per kind.
struct BgmParamSet {
  int32_t Channel = 0, LoopStart = 0, LoopEnd = 0, L = 0, R = 0;
};

// One system voice: a voice file by id and variant, with its choice weight.
// Flags bit 0 lets the weighted choice take it.
struct SysVoiceEntry {
  int32_t Id = 0;
  int32_t Variant = 0;
  int32_t Last = 0;  // [id][0]: the id's variant last played; [0][0]: any id's
  int32_t Weight = 0;
  int32_t Flags = 0;
  char Name[kNameSize] = {};
};

constexpr int kSysVoiceIds = 256;
constexpr int kSysVoiceVariants = 16;
// The background music as a save names it: its catalogue key (0 = none) and
// the parameters it plays with.
struct MusicRecord {
  uint32_t Key = 0;
  uint32_t Kind = 0;
  int32_t Channel = 0, LoopStart = 0, LoopEnd = 0, L = 0, R = 0;
};
static_assert(sizeof(MusicRecord) == 28);

// The music module (sound/music.h); it owns threads, so it lives behind a pointer.
struct OggState;
struct OggStateDeleter {
  void operator()(OggState* s) const;
};

// Time-outs of the music threads' bounded waits (milliseconds).
struct MusicTimeouts {
  uint32_t CommandMs = 2000;  // a command's answer
  uint32_t SegmentMs = 2000;  // a free segment for a write
  uint32_t StartMs = 3000;    // the stream starting to play
};
// A voice the mixer plays besides the channels: a queue of 44.1 kHz stereo
// 16-bit frames that its writer (the movie player) keeps ahead of the output.
// Changed only under the audio lock.
struct StreamVoice {
  bool Open = false;
  bool Paused = false;
  std::vector<int16_t> Ring;  // capacity frames x 2 samples
  uint32_t Read = 0;          // first queued frame
  uint32_t Count = 0;         // frames queued
  int32_t GainL = 65536, GainR = 65536;  // 16.16
};
constexpr int kStreamVoiceCount = 8;

struct State {
  // The sound layer.
  DslChannel DslChannels[kChannelCount];
  PrimaryFormat Primary;
  int32_t LastResult = 0;  // result of the last failed layer call (0 when it succeeded)
  StreamVoice StreamVoices[kStreamVoiceCount];

  // The sound commands.
  SoundConfig Config;
  char PcmChannelNames[kChannelCount][kNameSize] = {};
  uint32_t PcmChannelKind[kChannelCount] = {};
  PcmParams PcmChannelParams[kChannelCount][5] = {};

  // The background music the sound commands consult (set by the music commands).
  char BgmName[kNameSize] = {};
  uint32_t BgmKind = 0;
  BgmParamSet BgmParams[5] = {};

  // The system voices (not saved).
  SysVoiceEntry SysVoiceTable[kSysVoiceIds][kSysVoiceVariants] = {};
  MusicRecord Music;

  // The music module, up from OggInit to OggExit.
  std::unique_ptr<OggState, OggStateDeleter> Ogg;
  MusicTimeouts Timeouts;
  // -1: step the music on the engine's thread when the audio output runs
  // there, else on threads; 0: threads; 1: stepped (read by OggInit).
  int32_t MusicStepping = -1;
};

}  // namespace tavo::sound
