/*
 * Unpacks a container made of a fixed header and a run of compressed blocks. FbxUnpack checks the
 * header, then decodes block after block into one buffer until the stated size is reached. Each
 * block is a stream of two-bit codes that either copy literal bytes from the input or repeat bytes
 * already written. Input and output bounds are checked before every copy, and any failure abandons
 * the whole unpacking, leaving the output partly written.
 */
#include "files/fbx.h"

#include <cstring>

namespace tavo::files {

uint32_t FbxSize(const uint8_t* data, size_t size) {
  if (!data || size < kFbxHeaderSize) return 0;
  if (std::memcmp(data, "FBX\x01", 4) != 0) return 0;
  // The size is little-endian. A result of 0 can mean an empty container as well as a rejected
  // header.
  return uint32_t(data[12]) | uint32_t(data[13]) << 8 | uint32_t(data[14]) << 16 | uint32_t(data[15]) << 24;
}

void FbxCopyBack(uint8_t* dst, const uint8_t* src, size_t count) {
  // Copying upwards one byte at a time lets a match read bytes it has just written: a step back of
  // 1 repeats the last byte. memcpy does not allow such overlap.
  for (size_t i = 0; i < count; ++i) dst[i] = src[i];
}

int64_t FbxDecodeBlock(uint8_t* dst, size_t dstSize, size_t outPos, const uint8_t* src, size_t srcSize,
                       size_t inPos, size_t* consumed) {
  size_t in = inPos, out = outPos;
  // Testing the position first keeps the unsigned subtraction from wrapping.
  auto have = [&](size_t n) { return in <= srcSize && srcSize - in >= n; };
  auto room = [&](size_t n) { return out <= dstSize && dstSize - out >= n; };
  auto literals = [&](size_t n) {
    if (!have(n) || !room(n)) return false;
    std::memcpy(dst + out, src + in, n);
    in += n;
    out += n;
    return true;
  };
  auto match = [&](size_t distance, size_t n) {
    size_t back = distance + 1;
    // The limit is the start of dst, not of this block, so a match may reach into earlier blocks'
    // output.
    if (back > out || !room(n)) return false;
    if (back >= n) {
      std::memcpy(dst + out, dst + out - back, n);
    } else {
      FbxCopyBack(dst + out, dst + out - back, n);
    }
    out += n;
    return true;
  };
  if (!have(1)) return -1;
  uint8_t control = src[in++];
  int index = 0, ends = 0;
  for (;;) {
    // Codes are taken from the low bits up: 0xE4 yields 0, 1, 2, 3.
    int code = (control >> (2 * index)) & 3;
    bool newControl = false;
    bool ok = true;
    switch (code) {
      case 0:
        ok = literals(1);
        ends = 0;
        break;
      case 1:
        if (!have(1)) return -1;
        ok = literals(size_t(src[in++]) + 2);
        ends = 0;
        break;
      case 2: {
        if (!have(2)) return -1;
        unsigned w = unsigned(src[in]) << 8 | src[in + 1];
        in += 2;
        // Eleven bits of distance, five of length: 0x0041 gives distance 2 and length 5, so it
        // starts 3 bytes back and overlaps itself. Lengths run from 4 to 35.
        ok = match((w >> 5) & 0x7FF, (w & 31) + 4);
        ends = 0;
        break;
      }
      default: {
        if (!have(1)) return -1;
        uint8_t b = src[in++];
        switch (b >> 6) {
          case 0: {
            if (!have(1)) return -1;
            // Continues where the shorter literal run stops at 257: lengths 258 to 16641.
            size_t n = (size_t(b & 63) << 8) + src[in++] + 258;
            ok = literals(n);
            ends = 0;
            break;
          }
          case 1: {
            if (!have(2)) return -1;
            unsigned w = unsigned(src[in]) << 8 | src[in + 1];
            in += 2;
            // Long matches take over at 36 and reach 2083.
            ok = match((w >> 5) & 0x7FF, (size_t(b & 63) << 5) + (w & 31) + 36);
            ends = 0;
            break;
          }
          case 3: {
            size_t skip = b & 63;
            if (!have(skip)) return -1;
            in += skip;
            // A single marker skips padding and restarts with a fresh control byte. A second one
            // with no copy in between ends the block.
            ++ends;
            newControl = true;
            break;
          }
          default:  // 10xxxxxx: no effect
            break;
        }
        break;
      }
    }
    if (!ok) return -1;
    if (ends > 1) break;
    if (newControl || ++index == 4) {
      if (!have(1)) return -1;
      control = src[in++];
      index = 0;
    }
  }
  if (consumed) *consumed = in - inPos;
  return int64_t(out - outPos);
}

int FbxUnpack(uint8_t* dst, size_t dstSize, const uint8_t* data, size_t size, char* ext) {
  if (!data || size < kFbxHeaderSize || std::memcmp(data, "FBX\x01", 4) != 0) return 0;
  uint32_t total = FbxSize(data, size);
  // A stated size of 0 succeeds even with a null dst.
  if (total > dstSize || (total && !dst)) return 0;
  if (ext) {
    std::memcpy(ext, data + 4, 3);
    ext[3] = 0;
  }
  size_t in = kFbxHeaderSize, out = 0;
  while (out < total) {
    size_t consumed = 0;
    // Passing total as the limit stops a block from writing past the stated size. Even a block
    // without output consumes its control byte, so the loop cannot run forever.
    int64_t n = FbxDecodeBlock(dst, total, out, data, size, in, &consumed);
    if (n < 0) return 0;
    out += size_t(n);
    in += consumed;
  }
  return 1;
}

}  // namespace tavo::files
