// Music streaming: Ogg Vorbis files read whole into memory, decoded by the
// platform's Vorbis decoder on a decode thread and streamed in 64 KB segments into a
// looping 8-segment stream buffer of the sound layer, with loop points in
// samples. Music slot n always streams into channel n of the sound layer.
//
// The decode thread is commanded only through thread messages 0x8000-0x8005,
// each answered through an event made for that call; a counting semaphore of
// free segments stands between the decode thread (one taken per segment
// written) and the sink's notify thread (one returned per segment played).
// Every wait for an answer or a free segment is bounded.
//
// When the host runs the audio output on the engine's thread (the headless
// backend), the same decode and notify steps run on the engine's thread from
// OggPump instead, so streaming follows the virtual clock exactly.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/resampler.h"
#include "platform/vorbis.h"

namespace tavo {
struct Engine;
}

namespace tavo::sound {

constexpr int kMusicSlots = 32;
constexpr int kPlayerPool = 33;
constexpr uint32_t kPcmBufferBytes = 0x40000;
constexpr uint32_t kChunkBytes = 0x10000;
constexpr int kSegments = 8;

// The decode thread's commands.
enum : uint32_t {
  OggCmdStop = 0x8000,
  OggCmdPause = 0x8001,
  OggCmdResume = 0x8002,
  OggCmdSeek = 0x8003,
  OggCmdLoopStart = 0x8004,
  OggCmdLoopEnd = 0x8005,
};

// Callback kinds: progress, and the stream ended by itself.
enum : int { OggNotifyEnded = 1, OggNotifyProgress = 2 };
using OggCallback = int (*)(int kind, int value, void* user);
int OggNullCallback(int kind, int value, void* user);

// The format a sink is opened with.
struct SinkFormat {
  int32_t Channels = 2, Bits = 16, Rate = 44100, Chunk = static_cast<int32_t>(kChunkBytes);
};

class SinkBase {
 public:
  virtual ~SinkBase() = default;
  virtual int Open(int reserved, const SinkFormat& format) = 0;
  virtual int Close() = 0;
  virtual uint32_t Write(const void* buf, uint32_t n) = 0;
  virtual int Stop() = 0;
  virtual int Pause() = 0;
  virtual int Resume() = 0;
  virtual int SetVolume(int32_t l, int32_t r) = 0;
  virtual int SegmentCount() = 0;
  // Free segments right now (-1 when unknown); a writer stepped on the
  // engine's thread asks before it writes, so that it never waits.
  virtual int FreeSegments() { return -1; }
  // Ends a write that waits for a free segment (the player is stopping).
  virtual void Interrupt() {}
};

class PlayerBase {
 public:
  virtual ~PlayerBase() = default;
  virtual int HostFileExists(const char* name) = 0;
  virtual int SetSink(SinkBase* sink) = 0;
  virtual int SetCallback(OggCallback fn, void* user) = 0;
  virtual int Open(const char* name, int reserved) = 0;
  virtual int Close() = 0;
  virtual int GetState() = 0;
  virtual int Play() = 0;
  virtual int Stop() = 0;
  virtual int Pause() = 0;
  virtual int Resume() = 0;
  virtual int32_t GetPos() = 0;
  virtual int Seek(int32_t samples) = 0;
  virtual int SetVolume(int32_t l, int32_t r) = 0;
  virtual int SetLoopStart(int32_t samples) = 0;
  virtual int SetLoopEnd(int32_t samples) = 0;
};

// An auto-reset event made for one command.
struct OggAnswer {
  std::mutex M;
  std::condition_variable Cv;
  bool Set = false;
};

// The segmented stream buffer of one sound-layer channel with its notify thread.
class DslStreamSink : public SinkBase {
 public:
  DslStreamSink(Engine& e, int channel, bool stepped);
  ~DslStreamSink() override;
  int Open(int reserved, const SinkFormat& format) override;
  int Close() override;
  uint32_t Write(const void* buf, uint32_t n) override;
  int Stop() override;
  int Pause() override { return 0; }
  int Resume() override { return 0; }
  int SetVolume(int32_t l, int32_t r) override;
  int SegmentCount() override { return kSegments; }
  int FreeSegments() override;
  void Interrupt() override;

  // One round of the notify thread: every segment boundary the play cursor
  // reached since the last round.
  void NotifyStep();
  bool Playing();
  bool IsOpen();
  // For the tests: a writer is waiting for a free segment.
  bool WriterWaiting();

 private:
  void NotifyThread();
  void ResetRingLocked();

  Engine& e_;
  const int channel_;
  const bool stepped_;
  std::mutex m_;
  std::condition_variable freeCv_;  // free segments or an interrupt
  std::condition_variable stopCv_;  // wakes the notify thread
  bool skipFirst_ = true;
  int free_ = kSegments;
  bool interrupted_ = false;
  bool writerWaiting_ = false;
  uint32_t offsets_[kSegments] = {};
  int state_ = -1;  // -1 closed, 0 open
  int segment_ = 0;
  uint32_t writeOffset_ = 0;
  uint32_t size_ = 0;
  std::thread notify_;
  bool notifyStop_ = false;
  int32_t l_ = 100, r_ = 100;
  bool playing_ = false;
};

// The decoder of one music file and its decode thread.
class OggPlayer : public PlayerBase {
 public:
  OggPlayer(Engine& e, int poolIndex, bool stepped);
  ~OggPlayer() override;
  int HostFileExists(const char* name) override;
  int SetSink(SinkBase* sink) override;
  int SetCallback(OggCallback fn, void* user) override;
  int Open(const char* name, int reserved) override;
  int Close() override;
  int GetState() override { return state_.load(); }
  int Play() override;
  int Stop() override;
  int Pause() override;
  int Resume() override;
  int32_t GetPos() override;
  int Seek(int32_t samples) override;
  int SetVolume(int32_t l, int32_t r) override;
  int SetLoopStart(int32_t samples) override;
  int SetLoopEnd(int32_t samples) override;

  int PoolIndex() const { return pool_; }
  // Posts a command to the decode thread and waits (bounded) for its answer;
  // 0 only when no answer event can be made.
  int SendCommand(uint32_t code, int32_t value);
  // Stepped mode: runs the decode until it would wait.
  void Pump();
  // A decode run is under way (its thread, or its stepped run, has not ended).
  bool Running();
  int32_t LoopStart() const { return loopStart_; }
  int32_t LoopEnd() const { return loopEnd_; }
  // Bytes handed to the sink since Play (for the tests).
  uint64_t BytesWritten() const { return written_.load(); }

 private:
  struct Msg {
    uint32_t Code;
    std::shared_ptr<OggAnswer> Answer;
    int32_t Value;
  };
  enum class Stage { Begin, Read, Write, Messages, Tail, Finish, Done };

  // Runs the decode from its stage; blocking waits in threaded mode, a
  // return at the first wait in stepped mode.
  void Run(bool blocking);
  void Begin();
  void Finish();
  void OnCommand(const Msg& m);
  bool TakeMessage(Msg& m, bool wait);
  void Halt(bool naturalEnd);
  void Notify(int kind, int value);
  void ApplyLoopStart(int32_t v);
  void ApplyLoopEnd(int32_t v);
  void JoinRun();
  int64_t Resample(int64_t frames);

  Engine& e_;
  const int pool_;
  const bool stepped_;
  std::vector<uint8_t> image_;
  platform::MemSource src_;
  int32_t decoded_ = 0;
  std::thread thread_;
  std::atomic<int> state_{0};
  OggCallback callback_ = OggNullCallback;
  void* user_ = nullptr;
  SinkBase* sink_ = nullptr;
  bool sinkOpened_ = false;
  std::vector<uint8_t> pcm_;
  uint32_t filled_ = 0;
  uint32_t chunk_ = kChunkBytes;
  int32_t loopStart_ = -1, loopEnd_ = -1;
  platform::VorbisStream* vf_ = nullptr;  // open while not null

  std::atomic<int64_t> tell_{0};
  std::atomic<uint64_t> written_{0};
  std::atomic<bool> abort_{false};
  std::mutex q_;
  std::condition_variable qCv_;
  std::deque<Msg> queue_;
  bool running_ = false;  // under q_

  // The decode run's own state (decode thread only).
  Stage stage_ = Stage::Done;
  bool endFlag_ = false;
  int failedReads_ = 0;
  int32_t channels_ = 2, rate_ = 44100;
  int32_t bytesPerSecond_ = 1;
  int64_t prevTell_ = 0;
  int32_t lastSecond_ = 0;
  uint32_t pendingN_ = 0;
  int silentLeft_ = 0;
  // A stream of a rate the layer has no code for is converted to the
  // mixer's rate: read into raw_, converted onto the end of pcm_.
  platform::Resampler* resampler_ = nullptr;
  std::vector<uint8_t> raw_;
};

// The module: one player and one sink per music slot, and the master player.
struct OggState {
  bool PoolUsed[kPlayerPool] = {};
  std::unique_ptr<OggPlayer> Players[kMusicSlots];
  std::unique_ptr<DslStreamSink> Sinks[kMusicSlots];
  std::unique_ptr<OggPlayer> Master;
  bool Stepped = false;
};

int OggInit(Engine& e);
int OggExit(Engine& e);
int OggExist(Engine& e, const char* name);
int OggOpen(Engine& e, int slot, const char* name);
int OggPlay(Engine& e, int slot, const char* name, int32_t loopStart, int32_t loopEnd, int32_t l, int32_t r);
int OggStop(Engine& e, int slot);
int OggLoop(Engine& e, int slot, int32_t loopStart, int32_t loopEnd);
int OggVol(Engine& e, int slot, int32_t l, int32_t r);
int32_t OggGetPos(Engine& e, int slot);
// Steps every stepped decode run (once per tick, and while waiting for one).
void OggPump(Engine& e);

}  // namespace tavo::sound
