// The movie decoder: a small host service over FFmpeg that opens a movie file
// from a host path and hands out its video as BGRX frames scaled to a size the
// caller asks for, and its audio as 44.1 kHz signed 16-bit stereo. The movie
// player drives it by presentation time, so it plays the same on any clock.
#pragma once

#include <cstdint>
#include <string>

namespace tavo::platform {

struct MovieDecoder;  // opaque: the demuxer, the two decoders and their queues

struct MovieInfo {
  int Width = 0, Height = 0;  // the video's own size (0 without video)
  bool HasVideo = false, HasAudio = false;
  int64_t DurationMs = 0;     // 0 when the container does not tell
};

// Opens a movie; nullptr (with a reason in `error`) when the file is missing,
// is no movie FFmpeg can read, or has neither a video nor an audio stream.
MovieDecoder* MovieDecoderOpen(const std::string& path, std::string& error);
void MovieDecoderClose(MovieDecoder* d);
MovieInfo MovieDecoderInfo(const MovieDecoder* d);

// The video frame to show at time `ms` (from the start of the movie): decodes
// up to the last frame whose presentation time is not after `ms` and writes it
// scaled to w x h as BGRX (pitch w * 4) into `out`, which must hold w * h * 4
// bytes. 1 when a new frame was written, 0 when the frame already given is
// still the one to show (or there is no video), -1 on a decoding error.
int MovieDecoderVideoAt(MovieDecoder* d, int64_t ms, int w, int h, uint8_t* out);

// Reads up to `frames` audio frames (interleaved stereo, 44.1 kHz, s16) into
// `out`; the frames read, 0 at the end of the audio or without audio.
int MovieDecoderReadAudio(MovieDecoder* d, int16_t* out, int frames);

// True when every stream has given all it holds and `ms` has passed the
// movie's duration: the movie is over.
bool MovieDecoderFinished(const MovieDecoder* d, int64_t ms);

// Sets the position of both streams to `ms`; the next VideoAt and ReadAudio
// continue from there. False when the file cannot seek.
bool MovieDecoderSeek(MovieDecoder* d, int64_t ms);

}  // namespace tavo::platform
