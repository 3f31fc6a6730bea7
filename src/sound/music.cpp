#include "sound/music.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstring>

#include "engine.h"
#include "files/file_access.h"
#include "files/fpk.h"
#include "platform/resampler.h"
#include "sound/dsl.h"
#include "sound/sound_names.h"

namespace tavo::sound {

void OggStateDeleter::operator()(OggState* s) const { delete s; }

int OggNullCallback(int, int, void*) { return 0; }

namespace {

using Clock = std::chrono::steady_clock;

uint32_t ElapsedMs(Clock::time_point since) {
  return static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

// The notify thread looks at the play cursor this often.
constexpr auto kNotifyPoll = std::chrono::milliseconds(4);
// A stepped decode yields after this many reads without a write, so a loop
// that produces nothing cannot hold the engine's thread.
constexpr int kReadsPerSlice = 256;
// Failed reads in a row after which a damaged stream counts as ended (a hole
// in a stream fails once and decoding goes on).
constexpr int kFailedReadsMax = 32;

}  // namespace

// --- the sink ----------------------------------------------------------------

DslStreamSink::DslStreamSink(Engine& e, int channel, bool stepped) : e_(e), channel_(channel), stepped_(stepped) {}

DslStreamSink::~DslStreamSink() {
  // A sink that never opened leaves its channel to whoever holds it now.
  if (!IsOpen()) return;
  Stop();
  Close();
}

void DslStreamSink::ResetRingLocked() {
  free_ = kSegments;
  segment_ = 0;
  writeOffset_ = 0;
  playing_ = false;
  skipFirst_ = true;
}

int DslStreamSink::Open(int, const SinkFormat& f) {
  {
    std::lock_guard<std::mutex> hold(m_);
    if (state_ == 0) return 0;
  }
  if (f.Chunk <= 0 || f.Chunk > 0x1000000) return 0;
  DslChannel& c = e_.sound.DslChannels[channel_];
  c.BytesPerSampleMinus1 = f.Bits == 8 ? 0 : 1;
  c.ChannelsMinus1 = f.Channels == 1 ? 0 : 1;
  switch (f.Rate) {
    case 11025: c.RateCode = Rate11025; break;
    case 22050: c.RateCode = Rate22050; break;
    case 16000: c.RateCode = Rate16000; break;
    default: c.RateCode = Rate44100; break;
  }
  const uint32_t chunk = static_cast<uint32_t>(f.Chunk);
  c.DataBytes = kSegments * chunk;
  if (!DSLcreateStream(e_, channel_)) return 0;
  for (int i = 0; i < kSegments; ++i) offsets_[i] = static_cast<uint32_t>(i) * chunk;
  if (!DSLsetNotify(e_, channel_, offsets_, kSegments)) {
    DSLstop(e_, channel_);
    return 0;
  }
  DSLtakeNotify(e_, channel_);
  {
    std::lock_guard<std::mutex> hold(m_);
    size_ = kSegments * chunk;
    ResetRingLocked();
    interrupted_ = false;
    notifyStop_ = false;
    state_ = 0;
  }
  if (!stepped_) notify_ = std::thread(&DslStreamSink::NotifyThread, this);
  return 1;
}

int DslStreamSink::Close() {
  {
    std::lock_guard<std::mutex> hold(m_);
    if (state_ != 0) return 0;
    notifyStop_ = true;
  }
  DSLsetNotify(e_, channel_, nullptr, 0);
  DSLstop(e_, channel_);
  stopCv_.notify_all();
  if (notify_.joinable()) notify_.join();
  std::lock_guard<std::mutex> hold(m_);
  playing_ = false;
  state_ = -1;
  freeCv_.notify_all();
  return 1;
}

uint32_t DslStreamSink::Write(const void* buf, uint32_t n) {
  std::unique_lock<std::mutex> lock(m_);
  if (state_ != 0 || n == 0) return 0;
  if (!stepped_) {
    writerWaiting_ = true;
    freeCv_.wait_for(lock, std::chrono::milliseconds(e_.sound.Timeouts.SegmentMs),
                     [&] { return free_ > 0 || interrupted_ || state_ != 0; });
    writerWaiting_ = false;
  }
  // No free segment in time: the segment is dropped.
  if (free_ <= 0 || interrupted_ || state_ != 0) return 0;
  --free_;
  const uint32_t written = DSLwrite(e_, channel_, writeOffset_, buf, n);
  segment_ = (segment_ + 1) % kSegments;
  writeOffset_ = size_ ? static_cast<uint32_t>((uint64_t{writeOffset_} + n) % size_) : 0;
  if (!playing_) {
    DSLplay(e_, channel_, 2);
    playing_ = true;
    DSLsetVolume(e_, channel_, std::max(l_, r_));
    DSLsetPan(e_, channel_, r_ - l_);
  }
  return written;
}

int DslStreamSink::Stop() {
  std::lock_guard<std::mutex> hold(m_);
  playing_ = false;
  DSLstop(e_, channel_);
  // The stopped buffer is rewound: whatever was queued will not play, so the
  // ring starts over and the next write plays again from its start.
  if (state_ == 0) {
    ResetRingLocked();
    DSLtakeNotify(e_, channel_);
    freeCv_.notify_all();
  }
  return 1;
}

int DslStreamSink::SetVolume(int32_t l, int32_t r) {
  std::lock_guard<std::mutex> hold(m_);
  l_ = l;
  r_ = r;
  DSLsetVolume(e_, channel_, std::max(l, r));
  DSLsetPan(e_, channel_, static_cast<int32_t>(static_cast<uint32_t>(r) - static_cast<uint32_t>(l)));
  return 1;
}

int DslStreamSink::FreeSegments() {
  std::lock_guard<std::mutex> hold(m_);
  return state_ == 0 ? free_ : -1;
}

void DslStreamSink::Interrupt() {
  std::lock_guard<std::mutex> hold(m_);
  interrupted_ = true;
  freeCv_.notify_all();
}

bool DslStreamSink::Playing() {
  std::lock_guard<std::mutex> hold(m_);
  return playing_;
}

bool DslStreamSink::IsOpen() {
  std::lock_guard<std::mutex> hold(m_);
  return state_ == 0;
}

bool DslStreamSink::WriterWaiting() {
  std::lock_guard<std::mutex> hold(m_);
  return writerWaiting_;
}

void DslStreamSink::NotifyStep() {
  std::lock_guard<std::mutex> hold(m_);
  if (state_ != 0) return;
  int events = std::popcount(DSLtakeNotify(e_, channel_));
  while (events-- > 0) {
    if (skipFirst_) {
      skipFirst_ = false;
      continue;
    }
    if (free_ < kSegments) ++free_;
    if (free_ == kSegments) {
      // Nothing is queued: an underrun. The next write starts again at 0.
      DSLstop(e_, channel_);
      ResetRingLocked();
      DSLtakeNotify(e_, channel_);
      break;
    }
  }
  freeCv_.notify_all();
}

void DslStreamSink::NotifyThread() {
  std::unique_lock<std::mutex> lock(m_);
  while (!notifyStop_) {
    lock.unlock();
    NotifyStep();
    lock.lock();
    stopCv_.wait_for(lock, kNotifyPoll, [&] { return notifyStop_; });
  }
}

// --- the player ---------------------------------------------------------------

OggPlayer::OggPlayer(Engine& e, int poolIndex, bool stepped) : e_(e), pool_(poolIndex), stepped_(stepped) {}

OggPlayer::~OggPlayer() {
  Close();
  JoinRun();
  platform::ResamplerClose(resampler_);
}

int OggPlayer::HostFileExists(const char* name) { return name && files::FpkExist(e_, name) ? 1 : 0; }

int OggPlayer::SetSink(SinkBase* sink) {
  if (state_ != 0) return 0;
  sink_ = sink;
  return 1;
}

int OggPlayer::SetCallback(OggCallback fn, void* user) {
  if (state_ != 0) return 0;
  callback_ = fn ? fn : OggNullCallback;
  user_ = user;
  return 1;
}

int OggPlayer::Open(const char* name, int) {
  if (!image_.empty() || !name) return 0;
  uint32_t size = 0;
  uint8_t* data = files::FileLoad(e_, name, &size, 0, 0);
  if (!data) return 0;
  image_.assign(data, data + size);
  files::FileFree(data);
  src_ = platform::MemSource{image_.data(), size, 0};
  pcm_.assign(kPcmBufferBytes, 0);
  filled_ = 0;
  chunk_ = kChunkBytes;
  vf_ = platform::VorbisOpen(&src_);
  if (!vf_) {
    Close();
    return 0;
  }
  return 1;
}

int OggPlayer::Close() {
  if (image_.empty() && !vf_) return 0;
  Stop();
  JoinRun();
  platform::VorbisClose(vf_);
  vf_ = nullptr;
  image_.clear();
  image_.shrink_to_fit();
  src_ = platform::MemSource{};
  return 1;
}

int OggPlayer::Play() {
  if (state_ != 0 || image_.empty() || !sink_ || !vf_) return 0;
  src_.Pos = 0;
  decoded_ = 0;
  written_ = 0;
  filled_ = 0;
  pcm_.assign(kPcmBufferBytes, 0);
  Stop();
  sinkOpened_ = false;
  abort_ = false;
  {
    std::lock_guard<std::mutex> hold(q_);
    running_ = true;
  }
  stage_ = Stage::Begin;
  // Playing from here on, so that a stop that comes before the run has
  // begun still reaches it.
  state_ = 1;
  if (!stepped_) thread_ = std::thread([this] { Run(true); });
  return 1;
}

bool OggPlayer::Running() {
  std::lock_guard<std::mutex> hold(q_);
  return running_;
}

void OggPlayer::JoinRun() {
  if (stepped_) {
    while (Running()) Run(false);
    return;
  }
  if (thread_.joinable()) thread_.join();
}

int OggPlayer::Stop() {
  if (state_ != 0) SendCommand(OggCmdStop, 0);
  // The image and the decoder are freed only after the run has ended.
  JoinRun();
  return 1;
}

int OggPlayer::Pause() {
  if (state_ == 1) SendCommand(OggCmdPause, 0);
  return 1;
}

int OggPlayer::Resume() {
  if (state_ == 2) SendCommand(OggCmdResume, 0);
  return 1;
}

int32_t OggPlayer::GetPos() {
  const int s = state_;
  if (s != 1 && s != 2) return -1;
  return static_cast<int32_t>(tell_.load());
}

int OggPlayer::Seek(int32_t samples) {
  const int s = state_;
  if (s == 1 || s == 2) SendCommand(OggCmdSeek, samples);
  return 1;
}

int OggPlayer::SetVolume(int32_t l, int32_t r) { return sink_ ? sink_->SetVolume(l, r) : 0; }

void OggPlayer::ApplyLoopStart(int32_t v) {
  const int64_t total = vf_ ? platform::VorbisPcmTotal(vf_) : 0;
  loopStart_ = v < 0 ? -1 : static_cast<int32_t>(std::min<int64_t>(v, std::max<int64_t>(total, 0)));
  if (loopStart_ >= 0 && loopEnd_ >= 0 && loopEnd_ < loopStart_) loopEnd_ = loopStart_;
}

void OggPlayer::ApplyLoopEnd(int32_t v) {
  const int64_t total = std::max<int64_t>(vf_ ? platform::VorbisPcmTotal(vf_) : 0, 0);
  loopEnd_ = static_cast<int32_t>(v < 0 ? std::min<int64_t>(total, INT32_MAX) : std::min<int64_t>(v, total));
  if (loopStart_ >= 0 && loopEnd_ >= 0 && loopEnd_ < loopStart_) loopEnd_ = loopStart_;
}

int OggPlayer::SetLoopStart(int32_t samples) {
  const int s = state_;
  if (s == 1 || s == 2) return SendCommand(OggCmdLoopStart, samples);
  ApplyLoopStart(samples);
  return 1;
}

int OggPlayer::SetLoopEnd(int32_t samples) {
  const int s = state_;
  if (s == 1 || s == 2) return SendCommand(OggCmdLoopEnd, samples);
  ApplyLoopEnd(samples);
  return 1;
}

int OggPlayer::SendCommand(uint32_t code, int32_t value) {
  auto answer = std::make_shared<OggAnswer>();
  {
    std::lock_guard<std::mutex> hold(q_);
    // A run that has ended answers nothing more: there is nobody to wait for.
    if (!running_) return 1;
    queue_.push_back(Msg{code, answer, value});
  }
  qCv_.notify_all();
  if (code == OggCmdStop) {
    abort_ = true;
    if (sink_) sink_->Interrupt();
  }
  if (stepped_) {
    // The decode run is this thread's own: it takes the command now.
    if (stage_ == Stage::Begin) Begin();
    Msg m;
    while (TakeMessage(m, false)) OnCommand(m);
    return 1;
  }
  std::unique_lock<std::mutex> lock(answer->M);
  answer->Cv.wait_for(lock, std::chrono::milliseconds(e_.sound.Timeouts.CommandMs), [&] { return answer->Set; });
  return 1;
}

bool OggPlayer::TakeMessage(Msg& m, bool wait) {
  std::unique_lock<std::mutex> lock(q_);
  if (wait) qCv_.wait(lock, [&] { return !queue_.empty(); });
  if (queue_.empty()) return false;
  m = queue_.front();
  queue_.pop_front();
  return true;
}

void OggPlayer::OnCommand(const Msg& m) {
  switch (m.Code) {
    case OggCmdStop: Halt(false); break;
    case OggCmdPause:
      if (sink_) sink_->Pause();
      state_ = 2;
      break;
    case OggCmdResume:
      if (sink_) sink_->Resume();
      state_ = 1;
      break;
    case OggCmdSeek: {
      const int32_t to = m.Value < 0 ? 0 : m.Value;
      if (sink_) sink_->Stop();
      src_.Pos = 0;
      decoded_ = 0;
      filled_ = 0;
      pendingN_ = 0;
      platform::ResamplerReset(resampler_);
      if (vf_) {
        platform::VorbisPcmSeek(vf_, to);
        tell_ = platform::VorbisPcmTell(vf_);
        prevTell_ = tell_;
      }
      Notify(OggNotifyProgress, to);
      break;
    }
    case OggCmdLoopStart: ApplyLoopStart(m.Value); break;
    case OggCmdLoopEnd: ApplyLoopEnd(m.Value); break;
    default: return;  // not a command: no answer
  }
  std::lock_guard<std::mutex> hold(m.Answer->M);
  m.Answer->Set = true;
  m.Answer->Cv.notify_all();
}

void OggPlayer::Notify(int kind, int value) { callback_(kind, value, user_); }

void OggPlayer::Halt(bool naturalEnd) {
  if (sink_) {
    if (!naturalEnd) sink_->Stop();
    sink_->Close();
  }
  state_ = 0;
  Notify(OggNotifyProgress, 0);
}

void OggPlayer::Begin() {
  state_ = 1;
  endFlag_ = false;
  failedReads_ = 0;
  int channels = 0;
  long rate = 0;
  const bool known = platform::VorbisFormat(vf_, channels, rate);
  channels_ = known ? std::clamp(channels, 1, 2) : 2;
  rate_ = known ? static_cast<int32_t>(rate) : 44100;
  // The layer plays four rates; any other is converted to the mixer's rate
  // (kept as it is only when no converter can be made).
  platform::ResamplerClose(resampler_);
  resampler_ = nullptr;
  if (rate_ != 11025 && rate_ != 16000 && rate_ != 22050 && rate_ != 44100) {
    resampler_ = platform::ResamplerOpen(channels_, rate_, kMixRate);
    raw_.assign(0x2000, 0);
  }
  bytesPerSecond_ = std::max(1, (resampler_ ? kMixRate : rate_) * channels_ * 2);
  Notify(OggNotifyProgress, 0);
  platform::VorbisPcmSeekPage(vf_, 0);
  if (src_.Pos >= src_.Size) src_.Pos = 0;
  tell_ = platform::VorbisPcmTell(vf_);
  prevTell_ = 0;
  lastSecond_ = 0;
  pendingN_ = 0;
  stage_ = Stage::Read;
}

// Converts the `frames` frames read aside onto the end of the PCM buffer
// (with what the converter still holds once the stream has ended); the
// frames added.
int64_t OggPlayer::Resample(int64_t frames) {
  // No input is no call: a call without input drains the converter, which
  // only the stream's end may do.
  if (frames <= 0 && !endFlag_) return 0;
  const int fb = 2 * channels_;
  int64_t added = 0;
  const int16_t* in = reinterpret_cast<const int16_t*>(raw_.data());
  for (;;) {
    const int cap = static_cast<int>((kPcmBufferBytes - filled_) / static_cast<uint32_t>(fb) - added);
    if (cap <= 0) break;
    int16_t* out = reinterpret_cast<int16_t*>(pcm_.data() + filled_) + added * channels_;
    const int n = platform::ResamplerConvert(resampler_, frames ? in : nullptr, static_cast<int>(frames), out, cap);
    if (n <= 0) break;
    added += n;
    // Input is given once; only the end of the stream drains the rest.
    frames = 0;
    if (!endFlag_) break;
  }
  return added;
}

void OggPlayer::Finish() {
  platform::ResamplerClose(resampler_);
  resampler_ = nullptr;
  platform::VorbisClose(vf_);
  vf_ = nullptr;
  std::deque<Msg> left;
  {
    std::lock_guard<std::mutex> hold(q_);
    left.swap(queue_);
    running_ = false;
  }
  // Everything still queued is run and answered, so no caller waits for a
  // thread that has ended.
  for (const Msg& m : left) {
    OnCommand(m);
    std::lock_guard<std::mutex> hold(m.Answer->M);
    m.Answer->Set = true;
    m.Answer->Cv.notify_all();
  }
  stage_ = Stage::Done;
}

void OggPlayer::Run(bool blocking) {
  int reads = 0;
  for (;;) {
    switch (stage_) {
      case Stage::Begin: Begin(); break;
      case Stage::Read: {
        if (state_ == 0) {  // halted by a command
          stage_ = Stage::Finish;
          break;
        }
        if (endFlag_ && filled_ == 0) {
          stage_ = Stage::Tail;
          silentLeft_ = -1;
          break;
        }
        if (!blocking && ++reads > kReadsPerSlice) return;
        // A stream of a rate without a code is read aside and converted.
        uint8_t* const into = resampler_ ? raw_.data() : pcm_.data() + filled_;
        const uint32_t room = std::min<uint32_t>(0x2000, resampler_ ? raw_.size() : kPcmBufferBytes - filled_);
        int bitstream = 0;
        const long got =
            room ? platform::VorbisRead(vf_, into, static_cast<int>(room), &bitstream) : 0;
        int64_t samples = got > 0 ? got / (2 * channels_) : 0;
        const int64_t tell = platform::VorbisPcmTell(vf_);
        int64_t nextPrev = tell;
        if (tell >= loopEnd_) {
          if (loopStart_ >= 0) {
            // The block is cut at the loop end; decoding goes on at the
            // loop start, which is where the next block's count starts.
            samples = std::clamp<int64_t>(loopEnd_ - prevTell_, 0, samples);
            // A loop of no length (its start at or past its end) has nothing
            // to repeat: the stream ends at the loop end instead of seeking
            // back to it for ever without a sample.
            if (loopStart_ < loopEnd_) {
              platform::VorbisPcmSeek(vf_, loopStart_);
              nextPrev = loopStart_;
            } else {
              endFlag_ = true;
            }
          } else {
            endFlag_ = true;
          }
        } else if (got == 0) {
          endFlag_ = true;  // the stream ended before its loop end
        } else if (got < 0 && ++failedReads_ >= kFailedReadsMax) {
          endFlag_ = true;  // a damaged stream that never decodes again
        }
        if (got > 0) failedReads_ = 0;
        if (resampler_) samples = Resample(samples);
        tell_ = nextPrev == tell ? tell : platform::VorbisPcmTell(vf_);
        const uint32_t bytes = static_cast<uint32_t>(samples) * static_cast<uint32_t>(channels_) * 2u;
        filled_ += bytes;
        decoded_ = static_cast<int32_t>(static_cast<uint32_t>(decoded_) + bytes);
        prevTell_ = nextPrev;
        pendingN_ = 0;
        if (endFlag_ || filled_ >= chunk_) {
          pendingN_ = std::min(filled_, chunk_);
          if (pendingN_ > 0 && !sinkOpened_) {
            SinkFormat f{channels_, 16, resampler_ ? kMixRate : rate_, static_cast<int32_t>(chunk_)};
            if (!sink_ || !sink_->Open(0, f)) {
              stage_ = Stage::Tail;  // a sink that cannot open ends the run
              silentLeft_ = -2;
              break;
            }
            sinkOpened_ = true;
          }
        }
        stage_ = Stage::Write;
        break;
      }
      case Stage::Write: {
        if (pendingN_ > 0) {
          if (!blocking && sink_->FreeSegments() == 0 && !abort_) return;
          written_ += sink_->Write(pcm_.data(), pendingN_);
          std::memmove(pcm_.data(), pcm_.data() + pendingN_, filled_ - pendingN_);
          filled_ -= pendingN_;
          pendingN_ = 0;
          reads = 0;
        }
        const int32_t second = decoded_ / bytesPerSecond_;
        if (second != lastSecond_) {
          lastSecond_ = second;
          Notify(OggNotifyProgress, 0);
        }
        stage_ = Stage::Messages;
        Msg m;
        if (TakeMessage(m, false)) OnCommand(m);
        break;
      }
      case Stage::Messages: {
        while (state_ == 2) {
          Msg m;
          if (!TakeMessage(m, blocking)) return;  // stepped: wait for the next pump
          OnCommand(m);
        }
        stage_ = state_ == 0 ? Stage::Finish : Stage::Read;
        break;
      }
      case Stage::Tail: {
        // The stream ended (or the sink would not open) with the player still
        // playing: nine silent segments let the real audio play out.
        if (state_ != 0) {
          if (silentLeft_ == -1) {
            silentLeft_ = endFlag_ ? sink_->SegmentCount() + 1 : 0;
            std::memset(pcm_.data(), 0, chunk_);
          } else if (silentLeft_ == -2) {
            silentLeft_ = 0;
          }
          while (silentLeft_ > 0) {
            if (!blocking && sink_->FreeSegments() == 0 && !abort_) return;
            written_ += sink_->Write(pcm_.data(), chunk_);
            --silentLeft_;
          }
          Halt(true);
          Notify(OggNotifyEnded, 0);
        }
        stage_ = Stage::Finish;
        break;
      }
      case Stage::Finish: Finish(); return;
      case Stage::Done: return;
    }
  }
}

void OggPlayer::Pump() {
  if (stepped_ && Running()) Run(false);
}

// --- the slot API ------------------------------------------------------------

namespace {

OggState* Module(Engine& e) { return e.sound.Ogg.get(); }

bool ValidSlot(int slot) { return slot >= 0 && slot < kMusicSlots; }

std::unique_ptr<OggPlayer> PlayerCreate(Engine& e, OggState& m) {
  for (int i = 0; i < kPlayerPool; ++i) {
    if (m.PoolUsed[i]) continue;
    m.PoolUsed[i] = true;
    return std::make_unique<OggPlayer>(e, i, m.Stepped);
  }
  return nullptr;
}

void PlayerDestroy(OggState& m, std::unique_ptr<OggPlayer>& p) {
  if (!p) return;
  const int i = p->PoolIndex();
  p.reset();
  if (i >= 0 && i < kPlayerPool) m.PoolUsed[i] = false;
}

void SlotDestroy(OggState& m, int slot) {
  PlayerDestroy(m, m.Players[slot]);
  m.Sinks[slot].reset();
}

}  // namespace

int OggInit(Engine& e) {
  if (e.sound.Ogg) OggExit(e);
  std::unique_ptr<OggState, OggStateDeleter> m(new OggState);
  const int32_t mode = e.sound.MusicStepping;
  m->Stepped = mode < 0 ? e.sys.AudioOnEngineThread() : mode != 0;
  m->Master = PlayerCreate(e, *m);
  if (!m->Master) return 0;
  e.sound.Ogg = std::move(m);
  return 1;
}

int OggExit(Engine& e) {
  OggState* m = Module(e);
  if (!m) return 1;
  for (int slot = 0; slot < kMusicSlots; ++slot) SlotDestroy(*m, slot);
  PlayerDestroy(*m, m->Master);
  e.sound.Ogg.reset();
  return 1;
}

int OggExist(Engine& e, const char* name) {
  OggState* m = Module(e);
  return m && m->Master ? m->Master->HostFileExists(name) : 0;
}

int OggOpen(Engine& e, int slot, const char* name) {
  OggState* m = Module(e);
  if (!m || !e.core.DslReady || !ValidSlot(slot) || !name) return 0;
  SlotDestroy(*m, slot);
  m->Sinks[slot] = std::make_unique<DslStreamSink>(e, slot, m->Stepped);
  m->Players[slot] = PlayerCreate(e, *m);
  OggPlayer* p = m->Players[slot].get();
  if (!p) return 0;
  p->SetSink(m->Sinks[slot].get());
  p->SetCallback(OggNullCallback, nullptr);
  return p->Open(name, 0);
}

int OggPlay(Engine& e, int slot, const char* name, int32_t loopStart, int32_t loopEnd, int32_t l, int32_t r) {
  OggState* m = Module(e);
  if (!m || !ValidSlot(slot) || !m->Players[slot] || !m->Sinks[slot]) return 0;
  OggPlayer& p = *m->Players[slot];
  DslStreamSink& s = *m->Sinks[slot];
  p.Stop();
  s.SetVolume(0, 0);
  p.SetLoopStart(loopStart);
  p.SetLoopEnd(loopEnd);
  if (!p.Play()) return 0;
  // Wait in 16 ms sleeps for the stream to start; give up when the run has
  // ended or after the time-out.
  const Clock::time_point start = Clock::now();
  uint32_t slept = 0;
  for (;;) {
    if (m->Stepped) {
      s.NotifyStep();
      p.Pump();
    }
    if (s.Playing()) break;
    if (!p.Running()) return 0;
    const uint32_t waited = m->Stepped ? slept : ElapsedMs(start);
    if (waited >= e.sound.Timeouts.StartMs) return 0;
    e.sys.Sleep(16);
    slept += 16;
  }
  s.SetVolume(l, r);
  if (name) CopyName(e.sound.DslChannels[slot].Name, name);
  return 1;
}

int OggStop(Engine& e, int slot) {
  OggState* m = Module(e);
  if (!m || !ValidSlot(slot) || !m->Players[slot]) return 0;
  return m->Players[slot]->Stop();
}

int OggLoop(Engine& e, int slot, int32_t loopStart, int32_t loopEnd) {
  OggState* m = Module(e);
  if (!m || !ValidSlot(slot) || !m->Players[slot]) return 0;
  m->Players[slot]->SetLoopStart(loopStart);
  return m->Players[slot]->SetLoopEnd(loopEnd);
}

int OggVol(Engine& e, int slot, int32_t l, int32_t r) {
  OggState* m = Module(e);
  if (!m || !ValidSlot(slot) || !m->Sinks[slot]) return 1;
  return m->Sinks[slot]->SetVolume(l, r);
}

int32_t OggGetPos(Engine& e, int slot) {
  OggState* m = Module(e);
  if (!m || !ValidSlot(slot) || !m->Players[slot]) return -1;
  return m->Players[slot]->GetPos();
}

void OggPump(Engine& e) {
  OggState* m = Module(e);
  if (!m || !m->Stepped) return;
  for (int slot = 0; slot < kMusicSlots; ++slot) {
    if (m->Sinks[slot]) m->Sinks[slot]->NotifyStep();
    if (m->Players[slot]) m->Players[slot]->Pump();
  }
}

}  // namespace tavo::sound
