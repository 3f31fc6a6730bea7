// Writes FBX containers: a stream of explicit codes for tests of the decoder,
// and a small greedy compressor for whole files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tavo::support {

// The compressed stream, code by code (control bytes are placed as needed).
class FbxStream {
 public:
  void Literal(uint8_t b);                                 // code 0
  void Literals(const std::vector<uint8_t>& bytes);        // code 1: 2-257 bytes
  void Run(const std::vector<uint8_t>& bytes);             // code 3/00: 258-16639 bytes
  void Match(unsigned distance, unsigned length);          // code 2: distance 0-2047, length 4-35
  void LongMatch(unsigned distance, unsigned length);      // code 3/01: length 36-2083
  void Nop();                                              // code 3/10
  void End(unsigned skip = 0);                             // code 3/11 and `skip` filler bytes
  void EndBlock() {                                        // the two end codes that end a block
    End();
    End();
  }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  void Code(unsigned code);
  std::vector<uint8_t> bytes_;
  size_t control_ = 0;
  int index_ = 4;  // 4: the next code starts a new control byte
};

// A container: the header (magic, extension, zeros, unpacked size) and the stream.
std::vector<uint8_t> FbxContainer(const std::vector<uint8_t>& stream, uint32_t unpackedSize,
                                  const std::string& ext = "BMP");
// Compresses data into a container, ending a block every blockSize output bytes.
std::vector<uint8_t> FbxCompress(const std::vector<uint8_t>& data, const std::string& ext = "BMP",
                                 size_t blockSize = 0x8000);

}  // namespace tavo::support
