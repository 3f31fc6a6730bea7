/*
 * Feeds the samples to libvorbis in chunks of at most 1024 frames, packs the resulting packets
 * into a single Ogg stream and appends each finished page to the returned bytes. A final write of
 * zero frames tells the encoder that the input has ended, so that its last packet carries the
 * end-of-stream mark.
 */
#include "support/ogg_writer.h"

#include <vorbis/vorbisenc.h>

#include <cstring>

namespace tavo::support {

namespace {
void Append(std::vector<uint8_t>& out, const ogg_page& page) {
  out.insert(out.end(), page.header, page.header + page.header_len);
  out.insert(out.end(), page.body, page.body + page.body_len);
}
}  // namespace

std::vector<uint8_t> OggFile(int channels, long rate, const std::vector<int16_t>& samples) {
  std::vector<uint8_t> out;
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, channels, rate, 0.3f) != 0) {
    vorbis_info_clear(&vi);
    return out;
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 1);
  ogg_packet header, comment, code;
  vorbis_analysis_headerout(&vd, &vc, &header, &comment, &code);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &comment);
  ogg_stream_packetin(&os, &code);
  // Flushing ends the page after the three header packets, because Vorbis in Ogg needs audio to
  // begin on a fresh page.
  ogg_page page;
  while (ogg_stream_flush(&os, &page) != 0) Append(out, page);

  // An incomplete last frame is dropped: 5 stereo samples give 2 frames.
  const size_t frames = samples.size() / static_cast<size_t>(channels);
  size_t done = 0;
  bool eos = false;
  while (!eos) {
    // 2500 frames go in as 1024, 1024, 452 and then 0.
    const size_t n = frames - done < 1024 ? frames - done : 1024;
    if (n == 0) {
      vorbis_analysis_wrote(&vd, 0);
    } else {
      float** buf = vorbis_analysis_buffer(&vd, static_cast<int>(n));
      // Splits the channels and scales to floats from -1 to just below 1: 16384 becomes 0.5.
      for (size_t i = 0; i < n; ++i)
        for (int c = 0; c < channels; ++c)
          buf[c][i] = samples[(done + i) * static_cast<size_t>(channels) + c] / 32768.0f;
      vorbis_analysis_wrote(&vd, static_cast<int>(n));
      done += n;
    }
    // One write may yield no block or several, so all that are ready are drained before the next.
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet op;
      while (vorbis_bitrate_flushpacket(&vd, &op)) {
        ogg_stream_packetin(&os, &op);
        while (ogg_stream_pageout(&os, &page) != 0) {
          Append(out, page);
          if (ogg_page_eos(&page)) eos = true;
        }
      }
    }
    // Writes out what is still held back after the end, then stops the loop even if no page
    // carried the end mark.
    if (n == 0 && !eos) {
      while (ogg_stream_flush(&os, &page) != 0) {
        Append(out, page);
        if (ogg_page_eos(&page)) eos = true;
      }
      eos = true;
    }
  }
  // vi goes last, since vd was set up with a pointer to it.
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return out;
}

}  // namespace tavo::support
