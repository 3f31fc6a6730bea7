/*
 * Lets libvorbisfile decode from a memory image as if it were a file. The local Read, Seek, Close
 * and Tell fit the library's callback signatures onto the MemSource functions, and the Vorbis
 * functions wrap one OggVorbis_File each. VorbisOpen hands the library the MemSource pointer
 * itself, so decoding and seeking move that object's Pos, and two open streams need a MemSource
 * each.
 */
#include "platform/vorbis.h"

#include <vorbis/vorbisfile.h>

#include <cstdio>
#include <cstring>

namespace tavo::platform {

// The header spells the number out so that its users need no vorbisfile include; the build stops
// if the two differ.
static_assert(kVorbisHole == OV_HOLE);

size_t MemSourceRead(MemSource& s, void* dst, size_t size, size_t count) {
  if (!s.Data || s.Pos >= s.Size || size == 0) return 0;
  const uint64_t want = static_cast<uint64_t>(size) * count;
  // With 10 bytes left, size 4 and count 3, all 10 bytes are copied and Pos reaches the end, but
  // the answer is 10 / 4 = 2 items.
  const uint64_t n = want < s.Size - s.Pos ? want : s.Size - s.Pos;
  std::memcpy(dst, s.Data + s.Pos, static_cast<size_t>(n));
  s.Pos += static_cast<uint32_t>(n);
  // fread's answer: whole items read.
  return static_cast<size_t>(n / size);
}

int MemSourceSeek(MemSource& s, int64_t offset, int whence) {
  if (!s.Data) return -1;
  int64_t base;
  switch (whence) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = s.Pos; break;
    case SEEK_END: base = s.Size; break;
    default: return -1;
  }
  // A position before the start or beyond 32 bits is refused, never wrapped.
  if (offset < -base || offset > int64_t{0xFFFFFFFF} - base) return -1;
  // The position may lie past Size, as with fseek; the next read then answers 0.
  s.Pos = static_cast<uint32_t>(base + offset);
  return 0;
}

long MemSourceTell(const MemSource& s) { return static_cast<long>(s.Pos); }

namespace {

size_t Read(void* dst, size_t size, size_t count, void* source) {
  return source ? MemSourceRead(*static_cast<MemSource*>(source), dst, size, count) : 0;
}
int Seek(void* source, ogg_int64_t offset, int whence) {
  return source ? MemSourceSeek(*static_cast<MemSource*>(source), offset, whence) : -1;
}
// The image belongs to the caller, so there is nothing to release here.
int Close(void* source) { return source ? 0 : -1; }
long Tell(void* source) { return source ? MemSourceTell(*static_cast<MemSource*>(source)) : -1; }

}  // namespace

struct VorbisStream {
  OggVorbis_File vf{};
};

VorbisStream* VorbisOpen(MemSource* src) {
  if (!src) return nullptr;
  auto* vs = new VorbisStream;
  if (ov_open_callbacks(src, &vs->vf, nullptr, 0, ov_callbacks{Read, Seek, Close, Tell}) < 0) {
    delete vs;  // a failed open leaves nothing to clear
    return nullptr;
  }
  return vs;
}

void VorbisClose(VorbisStream* vs) {
  if (!vs) return;
  ov_clear(&vs->vf);
  delete vs;
}

bool VorbisFormat(VorbisStream* vs, int& channels, long& rate) {
  const vorbis_info* info = vs ? ov_info(&vs->vf, -1) : nullptr;
  if (!info) return false;
  channels = info->channels;
  rate = info->rate;
  return true;
}

int64_t VorbisPcmTotal(VorbisStream* vs) { return vs ? ov_pcm_total(&vs->vf, -1) : OV_EINVAL; }
int64_t VorbisPcmTell(VorbisStream* vs) { return vs ? ov_pcm_tell(&vs->vf) : OV_EINVAL; }
int VorbisPcmSeek(VorbisStream* vs, int64_t frame) { return vs ? ov_pcm_seek(&vs->vf, frame) : OV_EINVAL; }
int VorbisPcmSeekPage(VorbisStream* vs, int64_t frame) { return vs ? ov_pcm_seek_page(&vs->vf, frame) : OV_EINVAL; }

long VorbisRead(VorbisStream* vs, void* dst, int bytes, int* bitstream) {
  if (!vs) return OV_EINVAL;
  // The arguments 0, 2, 1 ask for little-endian, 16-bit, signed samples. A call may return fewer
  // bytes than asked for, so filling a buffer takes a loop.
  return ov_read(&vs->vf, static_cast<char*>(dst), bytes, 0, 2, 1, bitstream);
}

}  // namespace tavo::platform
