#include "platform/movie_decoder.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace tavo::platform {

namespace {
constexpr int kOutRate = 44100;
// A stream whose packets pile up while only the other one is read stops
// growing here: a broken file cannot make the queues eat the memory.
constexpr size_t kMaxQueued = 2048;
// Frames decoded by one call that is behind the clock. Catching up on a long
// way at once (after a stall, or in a broken file whose frames all carry one
// time) would stall the frame it is called in; the rest follows in the next
// calls.
constexpr int kCatchUpFrames = 8;
}  // namespace

struct MovieDecoder {
  AVFormatContext* fmt = nullptr;
  int vIndex = -1, aIndex = -1;
  AVCodecContext* vDec = nullptr;
  AVCodecContext* aDec = nullptr;
  SwsContext* sws = nullptr;
  // What the scaler was made for. FFmpeg's own cached-context call cannot
  // tell: the scaler notes BGR0 output as BGRA, so each frame's call saw a
  // different format and built the whole scaler again.
  int swsSrcW = 0, swsSrcH = 0, swsSrcFormat = -1, swsDstW = 0, swsDstH = 0;
  SwrContext* swr = nullptr;
  std::deque<AVPacket*> vQueue, aQueue;
  bool demuxEnd = false;
  bool vFlushed = false, vEnd = false;  // flush packet sent; decoder drained
  bool aFlushed = false, aEnd = false;
  AVFrame* pending = nullptr;  // the next video frame, decoded but not yet due
  int64_t pendingMs = 0;
  bool shownAny = false;
  int64_t frameMs = 40;   // one frame's time (from the stream's rate)
  int64_t shownEndMs = 0; // where the last frame handed out stops being shown
  std::vector<int16_t> aBuf;  // converted audio not yet handed out
  size_t aPos = 0;
  AVFrame* aFrame = nullptr;
  // What the resampler was set up for; a frame that differs (a damaged or
  // changing stream) sets it up again.
  int swrFormat = -1, swrRate = 0;
  AVChannelLayout swrLayout{};
  MovieInfo info;
};

namespace {

void ClearQueue(std::deque<AVPacket*>& q) {
  for (AVPacket* p : q) av_packet_free(&p);
  q.clear();
}

// Reads one packet of the container into the queue of its stream.
bool DemuxOne(MovieDecoder* d) {
  if (d->demuxEnd) return false;
  if (d->vQueue.size() + d->aQueue.size() >= kMaxQueued) {
    d->demuxEnd = true;
    return false;
  }
  AVPacket* p = av_packet_alloc();
  if (!p) return false;
  for (;;) {
    if (av_read_frame(d->fmt, p) < 0) {
      av_packet_free(&p);
      d->demuxEnd = true;
      return false;
    }
    if (p->stream_index == d->vIndex) {
      d->vQueue.push_back(p);
      return true;
    }
    if (p->stream_index == d->aIndex) {
      d->aQueue.push_back(p);
      return true;
    }
    av_packet_unref(p);
  }
}

// Sends the next packet of one stream to its decoder (a flush at the end).
// False when there is nothing more to send.
bool Feed(MovieDecoder* d, AVCodecContext* c, std::deque<AVPacket*>& q, bool& flushed) {
  while (q.empty() && DemuxOne(d)) {
  }
  if (q.empty()) {
    if (flushed) return false;
    flushed = true;
    avcodec_send_packet(c, nullptr);
    return true;
  }
  AVPacket* p = q.front();
  q.pop_front();
  int r = avcodec_send_packet(c, p);
  av_packet_free(&p);
  (void)r;  // a bad packet is skipped; the decoder goes on with the next one
  return true;
}

// The next decoded frame of one stream into f; false at its end.
bool Decode(MovieDecoder* d, AVCodecContext* c, std::deque<AVPacket*>& q, bool& flushed, bool& ended, AVFrame* f) {
  while (!ended) {
    int r = avcodec_receive_frame(c, f);
    if (r == 0) return true;
    if (r == AVERROR_EOF) {
      ended = true;
      break;
    }
    if (r != AVERROR(EAGAIN)) {
      ended = true;
      break;
    }
    if (!Feed(d, c, q, flushed)) {
      ended = true;
      break;
    }
  }
  return false;
}

int64_t FrameMs(const MovieDecoder* d, const AVFrame* f) {
  int64_t ts = f->best_effort_timestamp;
  if (ts == AV_NOPTS_VALUE) ts = f->pts;
  if (ts == AV_NOPTS_VALUE) return 0;
  const AVStream* s = d->fmt->streams[d->vIndex];
  int64_t start = s->start_time == AV_NOPTS_VALUE ? 0 : s->start_time;
  return av_rescale_q(ts - start, s->time_base, AVRational{1, 1000});
}

// Sets the resampler up for input of this format, rate and layout.
bool SetupResampler(MovieDecoder* d, int format, int rate, const AVChannelLayout* layout) {
  swr_free(&d->swr);
  av_channel_layout_uninit(&d->swrLayout);
  d->swrFormat = -1;
  if (rate <= 0 || !layout || layout->nb_channels <= 0 || format < 0) return false;
  AVChannelLayout out = AV_CHANNEL_LAYOUT_STEREO;
  // (this FFmpeg takes the layouts without const; it does not change them)
  AVChannelLayout in{};
  if (av_channel_layout_copy(&in, layout) < 0) return false;
  const int r = swr_alloc_set_opts2(&d->swr, &out, AV_SAMPLE_FMT_S16, kOutRate, &in, static_cast<AVSampleFormat>(format),
                                    rate, 0, nullptr);
  av_channel_layout_uninit(&in);
  if (r < 0 ||
      swr_init(d->swr) < 0) {
    swr_free(&d->swr);
    return false;
  }
  d->swrFormat = format;
  d->swrRate = rate;
  av_channel_layout_copy(&d->swrLayout, layout);
  return true;
}

bool ResamplerFits(const MovieDecoder* d, const AVFrame* f) {
  return d->swr && f->format == d->swrFormat && f->sample_rate == d->swrRate &&
         av_channel_layout_compare(&f->ch_layout, &d->swrLayout) == 0;
}

AVCodecContext* OpenCodec(AVStream* s) {
  const AVCodec* codec = avcodec_find_decoder(s->codecpar->codec_id);
  if (!codec) return nullptr;
  AVCodecContext* c = avcodec_alloc_context3(codec);
  if (!c) return nullptr;
  c->thread_count = 1;  // the same frames on every machine, and no threads of its own
  if (avcodec_parameters_to_context(c, s->codecpar) < 0 || avcodec_open2(c, codec, nullptr) < 0) {
    avcodec_free_context(&c);
    return nullptr;
  }
  return c;
}

}  // namespace

MovieDecoder* MovieDecoderOpen(const std::string& path, std::string& error) {
  av_log_set_level(AV_LOG_QUIET);
  auto* d = new MovieDecoder;
  if (avformat_open_input(&d->fmt, path.c_str(), nullptr, nullptr) < 0) {
    error = "cannot open " + path;
    delete d;
    return nullptr;
  }
  if (avformat_find_stream_info(d->fmt, nullptr) < 0) {
    error = "no movie streams in " + path;
    MovieDecoderClose(d);
    return nullptr;
  }
  d->vIndex = av_find_best_stream(d->fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  d->aIndex = av_find_best_stream(d->fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (d->vIndex >= 0 && !(d->vDec = OpenCodec(d->fmt->streams[d->vIndex]))) d->vIndex = -1;
  if (d->aIndex >= 0 && !(d->aDec = OpenCodec(d->fmt->streams[d->aIndex]))) d->aIndex = -1;
  if (d->vIndex >= 0 && (d->vDec->width <= 0 || d->vDec->height <= 0 || d->vDec->width > 8192 ||
                         d->vDec->height > 8192)) {
    avcodec_free_context(&d->vDec);
    d->vIndex = -1;
  }
  if (d->aIndex >= 0 && !SetupResampler(d, d->aDec->sample_fmt, d->aDec->sample_rate, &d->aDec->ch_layout)) {
    avcodec_free_context(&d->aDec);
    d->aIndex = -1;
  }
  if (d->vIndex < 0 && d->aIndex < 0) {
    error = "no playable stream in " + path;
    MovieDecoderClose(d);
    return nullptr;
  }
  d->aFrame = av_frame_alloc();
  d->info.HasVideo = d->vIndex >= 0;
  d->info.HasAudio = d->aIndex >= 0;
  if (d->info.HasVideo) {
    d->info.Width = d->vDec->width;
    d->info.Height = d->vDec->height;
    const AVRational rate = d->fmt->streams[d->vIndex]->avg_frame_rate;
    if (rate.num > 0 && rate.den > 0) d->frameMs = std::max<int64_t>(1, av_rescale(1000, rate.den, rate.num));
  }
  if (d->fmt->duration > 0) d->info.DurationMs = d->fmt->duration / (AV_TIME_BASE / 1000);
  return d;
}

void MovieDecoderClose(MovieDecoder* d) {
  if (!d) return;
  ClearQueue(d->vQueue);
  ClearQueue(d->aQueue);
  av_frame_free(&d->pending);
  av_frame_free(&d->aFrame);
  sws_freeContext(d->sws);
  swr_free(&d->swr);
  av_channel_layout_uninit(&d->swrLayout);
  avcodec_free_context(&d->vDec);
  avcodec_free_context(&d->aDec);
  avformat_close_input(&d->fmt);
  delete d;
}

MovieInfo MovieDecoderInfo(const MovieDecoder* d) { return d ? d->info : MovieInfo{}; }

int MovieDecoderVideoAt(MovieDecoder* d, int64_t ms, int w, int h, uint8_t* out) {
  if (!d || d->vIndex < 0 || w <= 0 || h <= 0 || !out) return 0;
  AVFrame* show = nullptr;
  for (int decoded = 0;;) {
    if (!d->pending) {
      if (decoded++ == kCatchUpFrames) break;
      AVFrame* f = av_frame_alloc();
      if (!f) break;
      if (!Decode(d, d->vDec, d->vQueue, d->vFlushed, d->vEnd, f)) {
        av_frame_free(&f);
        break;
      }
      d->pending = f;
      d->pendingMs = FrameMs(d, f);
    }
    // The first frame shows at once; later ones when their time has come.
    if (d->shownAny && d->pendingMs > ms) break;
    d->shownAny = true;
    d->shownEndMs = std::max(d->shownEndMs, d->pendingMs + d->frameMs);
    av_frame_free(&show);
    show = d->pending;
    d->pending = nullptr;
  }
  if (!show) return 0;
  const AVPixelFormat src = static_cast<AVPixelFormat>(show->format);
  if (!d->sws || d->swsSrcW != show->width || d->swsSrcH != show->height || d->swsSrcFormat != src ||
      d->swsDstW != w || d->swsDstH != h) {
    sws_freeContext(d->sws);
    d->sws = sws_getContext(show->width, show->height, src, w, h, AV_PIX_FMT_BGR0, SWS_BILINEAR, nullptr, nullptr,
                            nullptr);
    d->swsSrcW = show->width;
    d->swsSrcH = show->height;
    d->swsSrcFormat = src;
    d->swsDstW = w;
    d->swsDstH = h;
  }
  int r = -1;
  if (d->sws) {
    uint8_t* dst[4] = {out, nullptr, nullptr, nullptr};
    int pitch[4] = {w * 4, 0, 0, 0};
    r = sws_scale(d->sws, show->data, show->linesize, 0, show->height, dst, pitch) > 0 ? 1 : -1;
  }
  av_frame_free(&show);
  return r;
}

int MovieDecoderReadAudio(MovieDecoder* d, int16_t* out, int frames) {
  if (!d || d->aIndex < 0 || !out || frames <= 0) return 0;
  int got = 0;
  while (got < frames) {
    if (d->aPos < d->aBuf.size()) {
      const size_t n = std::min<size_t>((d->aBuf.size() - d->aPos) / 2, static_cast<size_t>(frames - got));
      std::memcpy(out + 2 * got, d->aBuf.data() + d->aPos, n * 2 * sizeof(int16_t));
      d->aPos += 2 * n;
      got += static_cast<int>(n);
      continue;
    }
    d->aBuf.clear();
    d->aPos = 0;
    bool have = Decode(d, d->aDec, d->aQueue, d->aFlushed, d->aEnd, d->aFrame);
    if (have && !ResamplerFits(d, d->aFrame) &&
        !SetupResampler(d, d->aFrame->format, d->aFrame->sample_rate, &d->aFrame->ch_layout)) {
      // Sound the resampler cannot take: the soundtrack ends here.
      av_frame_unref(d->aFrame);
      d->aEnd = true;
      break;
    }
    if (!d->swr) break;
    const int cap = swr_get_out_samples(d->swr, have ? d->aFrame->nb_samples : 0);
    if (cap <= 0 && !have) break;
    d->aBuf.resize(static_cast<size_t>(std::max(cap, 1)) * 2);
    uint8_t* dst = reinterpret_cast<uint8_t*>(d->aBuf.data());
    const int n = swr_convert(d->swr, &dst, std::max(cap, 1), have ? const_cast<const uint8_t**>(d->aFrame->extended_data) : nullptr,
                              have ? d->aFrame->nb_samples : 0);
    if (have) av_frame_unref(d->aFrame);
    d->aBuf.resize(n > 0 ? static_cast<size_t>(n) * 2 : 0);
    if (!have && n <= 0) break;
  }
  return got;
}

bool MovieDecoderFinished(const MovieDecoder* d, int64_t ms) {
  if (!d) return true;
  const bool vDone = d->vIndex < 0 || (d->vEnd && !d->pending);
  const bool aDone = d->aIndex < 0 || (d->aEnd && d->aPos >= d->aBuf.size());
  return vDone && aDone && ms >= std::max(d->info.DurationMs, d->shownEndMs);
}

bool MovieDecoderSeek(MovieDecoder* d, int64_t ms) {
  if (!d) return false;
  const int64_t ts = av_rescale(std::max<int64_t>(ms, 0), AV_TIME_BASE, 1000);
  if (av_seek_frame(d->fmt, -1, ts, AVSEEK_FLAG_BACKWARD) < 0 &&
      avformat_seek_file(d->fmt, -1, INT64_MIN, ts, INT64_MAX, 0) < 0)
    return false;
  ClearQueue(d->vQueue);
  ClearQueue(d->aQueue);
  d->demuxEnd = false;
  if (d->vDec) avcodec_flush_buffers(d->vDec);
  if (d->aDec) avcodec_flush_buffers(d->aDec);
  d->vFlushed = d->vEnd = d->aFlushed = d->aEnd = false;
  av_frame_free(&d->pending);
  d->shownAny = false;
  d->shownEndMs = 0;
  d->aBuf.clear();
  d->aPos = 0;
  if (d->swr) swr_init(d->swr);
  // Frames before the target are decoded and dropped, so the picture and the
  // sound continue from the position asked for.
  if (d->vIndex >= 0) {
    for (;;) {
      AVFrame* f = av_frame_alloc();
      if (!f || !Decode(d, d->vDec, d->vQueue, d->vFlushed, d->vEnd, f)) {
        av_frame_free(&f);
        break;
      }
      d->pending = f;
      d->pendingMs = FrameMs(d, f);
      if (d->pendingMs >= ms) break;
      av_frame_free(&d->pending);
    }
  }
  return true;
}

}  // namespace tavo::platform
