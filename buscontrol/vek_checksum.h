#pragma once
// The 16-bit check value of VEK frames: two bytes A and B, both FF at the
// start, updated for each covered byte through a 256-row table indexed by
// the byte alone (not a CRC). A frame ends with A, then B.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace korvane {

struct ChecksumRow {
  uint8_t t0;
  uint8_t t1;
};

extern const std::array<ChecksumRow, 256> ChecksumTable;

class VekChecksum {
 public:
  VekChecksum() { InitChecksum(); }

  void InitChecksum() { a_ = 0xFF; b_ = 0xFF; }
  void AddToChecksum(uint8_t byte) {
    const ChecksumRow& row = ChecksumTable[byte];
    uint8_t a = static_cast<uint8_t>(b_ ^ row.t1);
    uint8_t b = static_cast<uint8_t>(a_ ^ row.t0);
    a_ = a;
    b_ = b;
  }
  void Add(std::span<const uint8_t> bytes) {
    for (uint8_t byte : bytes) AddToChecksum(byte);
  }
  void Add(std::string_view text) {
    for (char c : text) AddToChecksum(static_cast<uint8_t>(c));
  }

  uint8_t A() const { return a_; }
  uint8_t B() const { return b_; }

 private:
  uint8_t a_ = 0xFF;
  uint8_t b_ = 0xFF;
};

}  // namespace korvane
