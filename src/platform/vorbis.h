// Ogg Vorbis decoding over libvorbisfile, reading a file image in memory: the
// sound layer decodes sounds whole and streams music through it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tavo::platform {

// A file image read the way the decoder reads a file. The image must outlive
// every stream opened on it.
struct MemSource {
  const uint8_t* Data = nullptr;
  uint32_t Size = 0;
  uint32_t Pos = 0;
};
// fread's answer: the whole items of `size` bytes read, never past the end.
size_t MemSourceRead(MemSource& s, void* dst, size_t size, size_t count);
// fseek (whence SEEK_SET, SEEK_CUR or SEEK_END): 0, or -1 for a position
// before the start or beyond 32 bits, which is refused, never wrapped.
int MemSourceSeek(MemSource& s, int64_t offset, int whence);
long MemSourceTell(const MemSource& s);

struct VorbisStream;  // opaque

// nullptr when the source holds no Vorbis stream. The stream reads through
// `src`, which must outlive it.
VorbisStream* VorbisOpen(MemSource* src);
void VorbisClose(VorbisStream* vs);

// The channel count and rate of the stream; false when it has none.
bool VorbisFormat(VorbisStream* vs, int& channels, long& rate);
// Sample frames of the whole stream (negative on an error), the frame the
// next read starts at, and seeks to a frame (exact, or to the page holding
// it); the seeks answer 0 or a negative error.
int64_t VorbisPcmTotal(VorbisStream* vs);
int64_t VorbisPcmTell(VorbisStream* vs);
int VorbisPcmSeek(VorbisStream* vs, int64_t frame);
int VorbisPcmSeekPage(VorbisStream* vs, int64_t frame);

// A gap in the data: the next read goes on after it.
constexpr long kVorbisHole = -3;
// Decodes up to `bytes` bytes of interleaved signed 16-bit little-endian
// samples: the bytes written, 0 at the end, kVorbisHole, or another negative
// for damaged data.
long VorbisRead(VorbisStream* vs, void* dst, int bytes, int* bitstream);

}  // namespace tavo::platform
