#pragma once
// Byte-level rules of VEK frames, shared by the bus protocol (the control's
// side) and the bus device simulator (the devices' side):
//  - address frame   10 04 10 05 FAM DEV
//  - data frame      10 02 <command text> <payload, 10 doubled> 10 03 A B
//  - reply frame     10 02 FAM DEV' <data, 10 doubled> 10 03 A B
//  - acknowledges    10 11 FAM DEV (address), 10 12 FAM DEV (data),
//                    10 15 FAM DEV (data refused), 10 3B (busy),
//                    10 12 / 10 04 (reply taken), 10 04 (end of transfer)
// FAM and DEV are never doubled. Check values cover the command text and
// the payload of a data frame, the data of a reply frame (each byte once,
// before doubling).
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace korvane {

using Bytes = std::vector<uint8_t>;

namespace vek {
constexpr uint8_t DLE = 0x10;
constexpr uint8_t STX = 0x02;
constexpr uint8_t ETX = 0x03;
constexpr uint8_t EOT = 0x04;
constexpr uint8_t ENQ = 0x05;
constexpr uint8_t DC1 = 0x11;
constexpr uint8_t DC2 = 0x12;
constexpr uint8_t NAK = 0x15;
constexpr uint8_t BUSY = 0x3B;

// The family address byte the server gives every tuner.
constexpr uint8_t kTunerFamilyAddress = 28;
// Largest data frame, doubling included.
constexpr size_t kMaxDataFrame = 500;
// Largest reply data (after undoubling) the control accepts. The largest
// valid reply is a text record of 4 + 201 bytes.
constexpr size_t kMaxReplyData = 512;
}  // namespace vek

// Device byte of a device address: command phase (address * 2) mod 256,
// reply phase one more.
inline uint8_t CommandDeviceByte(int address) { return static_cast<uint8_t>((address * 2) & 0xFF); }
inline uint8_t ReplyDeviceByte(int address) { return static_cast<uint8_t>((address * 2 + 1) & 0xFF); }

// Appends a byte, doubling it when it is DLE.
void AppendDoubled(Bytes& out, uint8_t byte);

Bytes BuildAddressFrame(uint8_t family, uint8_t device_byte);
Bytes BuildDataFrame(std::string_view command, std::span<const uint8_t> payload);
Bytes BuildReplyFrame(uint8_t family, uint8_t device_byte, std::span<const uint8_t> data);

// Undoes DLE doubling one byte at a time: 10 10 gives 10, 10 03 is the end
// mark, 10 followed by any other byte x gives x.
class DleDecoder {
 public:
  enum class Result { kNothing, kData, kEnd };
  Result Feed(uint8_t byte, uint8_t& data);
  void Reset() { escape_ = false; }

 private:
  bool escape_ = false;
};

// Parses a frame body from `in` starting right after its header (10 02, and
// for a reply FAM DEV') up to and including the two check bytes.
struct FrameBody {
  Bytes data;       // undoubled
  uint8_t c1 = 0;
  uint8_t c2 = 0;
  size_t end = 0;   // index in `in` after C2
};
enum class ParseStatus { kNeedMore, kDone, kTooLong };
ParseStatus ParseFrameBody(std::span<const uint8_t> in, size_t start, size_t max_data, FrameBody& body);

}  // namespace korvane
