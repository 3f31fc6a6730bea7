/*
 * Encodes a synthetic movie frame by frame and muxes it to disk. WriteTestMovie sets up the muxer
 * and the encoders, writes the header, then for each picture sends one flat frame followed by the
 * sound due by its end, and Drain moves the finished packets into the file after each send. Null
 * frames flush the encoders before the trailer is written. Once the muxer exists, failures break
 * out to one cleanup path that frees what was allocated up to there.
 */
#include "support/movie_writer.h"

#include <cmath>
#include <filesystem>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

namespace tavo::test {

namespace {

// Running out of packets is the normal end: EAGAIN asks for more input, and EOF follows a flush.
// Other codes, or a failed write, count as failure.
bool Drain(AVCodecContext* c, AVStream* st, AVFormatContext* fmt) {
  AVPacket* pkt = av_packet_alloc();
  int r;
  while ((r = avcodec_receive_packet(c, pkt)) == 0) {
    // The encoder counts in its own time base, and the muxer may have picked another one for the
    // stream when it wrote the header.
    av_packet_rescale_ts(pkt, c->time_base, st->time_base);
    pkt->stream_index = st->index;
    if (av_interleaved_write_frame(fmt, pkt) < 0) {
      av_packet_free(&pkt);
      return false;
    }
  }
  av_packet_free(&pkt);
  return r == AVERROR(EAGAIN) || r == AVERROR_EOF;
}

}  // namespace

bool WriteTestMovie(const std::string& path, const MovieSpec& spec, std::string& error) {
  // This level is global, so it silences FFmpeg for the rest of the process.
  av_log_set_level(AV_LOG_QUIET);
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  AVFormatContext* fmt = nullptr;
  if (avformat_alloc_output_context2(&fmt, nullptr, "mpeg", path.c_str()) < 0) {
    error = "no mpeg muxer";
    return false;
  }
  bool ok = false;
  AVCodecContext* vc = nullptr;
  AVCodecContext* ac = nullptr;
  AVFrame* vf = av_frame_alloc();
  AVFrame* af = av_frame_alloc();
  AVStream* vs = nullptr;
  AVStream* as = nullptr;
  do {
    const AVCodec* venc = avcodec_find_encoder(AV_CODEC_ID_MPEG1VIDEO);
    if (!venc) { error = "no MPEG-1 encoder"; break; }
    vs = avformat_new_stream(fmt, nullptr);
    vc = avcodec_alloc_context3(venc);
    vc->width = spec.Width;
    vc->height = spec.Height;
    vc->time_base = AVRational{1, spec.Fps};
    vc->framerate = AVRational{spec.Fps, 1};
    vc->pix_fmt = AV_PIX_FMT_YUV420P;
    vc->gop_size = 5;
    vc->max_b_frames = 0;
    vc->bit_rate = 400000;
    if (fmt->oformat->flags & AVFMT_GLOBALHEADER) vc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(vc, venc, nullptr) < 0) { error = "cannot open the video encoder"; break; }
    // Copied after the encoder is opened, because opening fills in fields that the muxer needs.
    avcodec_parameters_from_context(vs->codecpar, vc);
    vs->time_base = vc->time_base;
    if (spec.Audio) {
      const AVCodec* aenc = avcodec_find_encoder(AV_CODEC_ID_MP2);
      if (!aenc) { error = "no MP2 encoder"; break; }
      as = avformat_new_stream(fmt, nullptr);
      ac = avcodec_alloc_context3(aenc);
      ac->sample_rate = 44100;
      ac->sample_fmt = AV_SAMPLE_FMT_S16;
      AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
      av_channel_layout_copy(&ac->ch_layout, &stereo);
      ac->bit_rate = 128000;
      ac->time_base = AVRational{1, 44100};
      if (avcodec_open2(ac, aenc, nullptr) < 0) { error = "cannot open the audio encoder"; break; }
      avcodec_parameters_from_context(as->codecpar, ac);
      as->time_base = ac->time_base;
    }
    if (avio_open(&fmt->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) { error = "cannot write " + path; break; }
    if (avformat_write_header(fmt, nullptr) < 0) { error = "cannot write the header"; break; }
    vf->format = AV_PIX_FMT_YUV420P;
    vf->width = spec.Width;
    vf->height = spec.Height;
    av_frame_get_buffer(vf, 0);
    bool failed = false;
    int64_t samplesDone = 0;
    const int64_t samplesTotal = int64_t{spec.Frames} * 44100 / spec.Fps;
    if (ac) {
      af->format = AV_SAMPLE_FMT_S16;
      af->nb_samples = ac->frame_size;
      av_channel_layout_copy(&af->ch_layout, &ac->ch_layout);
      af->sample_rate = 44100;
      av_frame_get_buffer(af, 0);
    }
    for (int i = 0; i < spec.Frames && !failed; ++i) {
      // The encoder may still hold a reference to the last picture's buffer.
      av_frame_make_writable(vf);
      const int y = LevelOf(i, spec.Frames);
      for (int r = 0; r < spec.Height; ++r)
        for (int c = 0; c < spec.Width; ++c) vf->data[0][r * vf->linesize[0] + c] = static_cast<uint8_t>(y);
      for (int r = 0; r < spec.Height / 2; ++r)
        for (int c = 0; c < spec.Width / 2; ++c) {
          vf->data[1][r * vf->linesize[1] + c] = 128;
          vf->data[2][r * vf->linesize[2] + c] = 128;
        }
      vf->pts = i;
      if (avcodec_send_frame(vc, vf) < 0 || !Drain(vc, vs, fmt)) failed = true;
      // The sound up to the end of this frame.
      const int64_t until = int64_t{i + 1} * 44100 / spec.Fps;
      // Sends whole audio frames only. At 25 fps the first picture ends at sample 1764, which
      // admits one frame of 1152; the second ends at 3528 and admits two more, up to 3456. The
      // maximum lets the first frame out even when a picture is shorter than it.
      while (ac && !failed && samplesDone + ac->frame_size <= std::max(until, int64_t{ac->frame_size}) &&
             samplesDone < samplesTotal) {
        av_frame_make_writable(af);
        auto* s = reinterpret_cast<int16_t*>(af->data[0]);
        for (int k = 0; k < ac->frame_size; ++k) {
          // The phase counts from the start of the movie, so the tone has no jump between frames.
          const auto v = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440.0 * double(samplesDone + k) / 44100.0));
          s[2 * k] = s[2 * k + 1] = v;
        }
        af->pts = samplesDone;
        samplesDone += ac->frame_size;
        if (avcodec_send_frame(ac, af) < 0 || !Drain(ac, as, fmt)) failed = true;
      }
    }
    if (failed) { error = "encoding failed"; break; }
    avcodec_send_frame(vc, nullptr);
    Drain(vc, vs, fmt);
    if (ac) {
      avcodec_send_frame(ac, nullptr);
      Drain(ac, as, fmt);
    }
    if (av_write_trailer(fmt) < 0) { error = "cannot finish the file"; break; }
    ok = true;
  } while (false);
  av_frame_free(&vf);
  av_frame_free(&af);
  avcodec_free_context(&vc);
  avcodec_free_context(&ac);
  // avformat_free_context does not close the file, so that comes first.
  if (fmt && fmt->pb) avio_closep(&fmt->pb);
  avformat_free_context(fmt);
  return ok;
}

}  // namespace tavo::test
