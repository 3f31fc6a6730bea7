/*
 * Turns calls for single codes into a compressed byte stream, and compresses whole buffers by
 * choosing those calls itself. Each emitter of FbxStream first calls Code(), which packs a 2-bit
 * code into the current control byte, and then appends its own operand bytes, so a control byte
 * stands ahead of the data it governs. FbxCompress walks the input, gathers unmatched bytes in a
 * pending list, writes them out before each match or block end, and hands the finished stream to
 * FbxContainer for the 16-byte header.
 */
#include "support/fbx_writer.h"

#include <algorithm>

namespace tavo::support {

// A control byte holds four codes, the first in its low bits: codes 1 then 3 give 1 | 3 << 2 =
// 0x0D. control_ is an index, not a pointer, because bytes_ may move when it grows.
void FbxStream::Code(unsigned code) {
  if (index_ == 4) {
    control_ = bytes_.size();
    bytes_.push_back(0);
    index_ = 0;
  }
  bytes_[control_] = uint8_t(bytes_[control_] | (code & 3) << (2 * index_));
  ++index_;
}

void FbxStream::Literal(uint8_t b) {
  Code(0);
  bytes_.push_back(b);
}

void FbxStream::Literals(const std::vector<uint8_t>& bytes) {
  Code(1);
  bytes_.push_back(uint8_t(bytes.size() - 2));
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

void FbxStream::Run(const std::vector<uint8_t>& bytes) {
  // The 14-bit count starts at 258, where Literals ends; its upper six bits share the first byte
  // with a 00 tag.
  size_t n = bytes.size() - 258;
  Code(3);
  bytes_.push_back(uint8_t(n >> 8 & 63));
  bytes_.push_back(uint8_t(n));
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

void FbxStream::Match(unsigned distance, unsigned length) {
  unsigned w = (distance & 0x7FF) << 5 | ((length - 4) & 31);
  Code(2);
  bytes_.push_back(uint8_t(w >> 8));
  bytes_.push_back(uint8_t(w));
}

void FbxStream::LongMatch(unsigned distance, unsigned length) {
  unsigned n = length - 36;
  unsigned w = (distance & 0x7FF) << 5 | (n & 31);
  Code(3);
  bytes_.push_back(uint8_t(0x40 | (n >> 5 & 63)));
  bytes_.push_back(uint8_t(w >> 8));
  bytes_.push_back(uint8_t(w));
}

void FbxStream::Nop() {
  Code(3);
  bytes_.push_back(0x80);
}

void FbxStream::End(unsigned skip) {
  Code(3);
  bytes_.push_back(uint8_t(0xC0 | (skip & 63)));
  bytes_.insert(bytes_.end(), skip & 63, 0xEE);
  // Leaves the unused pairs at zero, so that the code after an end opens a new control byte.
  index_ = 4;
}

std::vector<uint8_t> FbxContainer(const std::vector<uint8_t>& stream, uint32_t unpackedSize, const std::string& ext) {
  std::vector<uint8_t> out(16, 0);
  std::copy_n("FBX\x01", 4, out.begin());
  for (size_t i = 0; i < 3 && i < ext.size(); ++i) out[4 + i] = uint8_t(ext[i]);
  for (int i = 0; i < 4; ++i) out[12 + i] = uint8_t(unpackedSize >> (8 * i));
  out.insert(out.end(), stream.begin(), stream.end());
  return out;
}

std::vector<uint8_t> FbxCompress(const std::vector<uint8_t>& data, const std::string& ext, size_t blockSize) {
  FbxStream s;
  std::vector<uint8_t> pending;
  auto flush = [&]() {
    size_t at = 0;
    while (at < pending.size()) {
      size_t n = std::min<size_t>(pending.size() - at, 16639);
      std::vector<uint8_t> part(pending.begin() + long(at), pending.begin() + long(at + n));
      if (n == 1) {
        s.Literal(part[0]);
      } else if (n <= 257) {
        s.Literals(part);
      } else {
        s.Run(part);
      }
      at += n;
    }
    pending.clear();
  };
  // Hash chains over 3-byte prefixes find match candidates in the window.
  const size_t kHash = 1 << 14;
  std::vector<int64_t> head(kHash, -1), prev(data.size(), -1);
  auto hash = [&](size_t i) { return (data[i] * 506832829u ^ data[i + 1] * 2654435761u ^ data[i + 2]) % kHash; };
  size_t inBlock = 0;
  size_t i = 0;
  auto insert = [&](size_t at) {
    if (at + 2 >= data.size()) return;
    size_t h = hash(at);
    prev[at] = head[h];
    head[h] = int64_t(at);
  };
  while (i < data.size()) {
    size_t bestLen = 0, bestDist = 0;
    if (i + 3 < data.size()) {
      int depth = 0;
      // bestDist - 1 must fit 11 bits, hence the limit of 2048. The newest candidate comes first
      // and wins a tie.
      for (int64_t c = head[hash(i)]; c >= 0 && i - size_t(c) <= 2048 && depth < 64; c = prev[size_t(c)], ++depth) {
        size_t len = 0, max = std::min<size_t>(2083, data.size() - i);
        while (len < max && data[size_t(c) + len] == data[i + len]) ++len;
        if (len > bestLen) {
          bestLen = len;
          bestDist = i - size_t(c);
        }
      }
    }
    if (bestLen >= 4) {
      flush();
      if (bestLen <= 35) {
        s.Match(unsigned(bestDist - 1), unsigned(bestLen));
      } else {
        s.LongMatch(unsigned(bestDist - 1), unsigned(bestLen));
      }
      // Covered positions enter the chains too, so later matches can start inside this one.
      for (size_t k = 0; k < bestLen; ++k) insert(i + k);
      i += bestLen;
      inBlock += bestLen;
    } else {
      pending.push_back(data[i]);
      insert(i);
      ++i;
      ++inBlock;
    }
    // A match is not cut at the limit, so a block can exceed blockSize.
    if (inBlock >= blockSize) {
      flush();
      s.EndBlock();
      inBlock = 0;
    }
  }
  flush();
  if (inBlock || data.empty()) s.EndBlock();
  return FbxContainer(s.Bytes(), uint32_t(data.size()), ext);
}

}  // namespace tavo::support
