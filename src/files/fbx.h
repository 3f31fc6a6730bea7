// FBX containers: a 16-byte header and a small LZ77 stream in blocks.
// Every decoder here takes explicit source and destination lengths.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tavo::files {

constexpr size_t kFbxHeaderSize = 16;
constexpr size_t kFbxWindow = 2048;
// No stream can expand more than this (a long match: 3 bytes and 2 bits for
// 2083 bytes), so a header that claims more than this times its stored bytes
// is broken; checking it first keeps a bad header from a huge allocation.
constexpr uint64_t kFbxMaxRatio = 1024;

// The unpacked size from the header, 0 when the magic is wrong or the data is
// shorter than the header.
uint32_t FbxSize(const uint8_t* data, size_t size);
// Byte-by-byte forward copy; the ranges may overlap (a match repeating itself).
void FbxCopyBack(uint8_t* dst, const uint8_t* src, size_t count);
// Decodes one block from src[inPos] into dst[outPos], where dst is the whole
// output of the container (matches may reach into earlier blocks) and
// dstSize its limit. Answers the bytes written and sets consumed to the bytes
// read, or answers -1 for a broken block (a match before the start of the
// output, output past dstSize, input past srcSize).
int64_t FbxDecodeBlock(uint8_t* dst, size_t dstSize, size_t outPos, const uint8_t* src, size_t srcSize,
                       size_t inPos, size_t* consumed);
// Unpacks a whole container into dst (dstSize at least FbxSize): 1, or 0 when
// the magic is wrong or the stream is broken. ext (optional, 4 bytes)
// receives the wrapped file's three-character extension.
int FbxUnpack(uint8_t* dst, size_t dstSize, const uint8_t* data, size_t size, char* ext = nullptr);

}  // namespace tavo::files
