#pragma once
// Typed values of the VEK bus and the value record they travel in (in a
// "VEKS=" payload, and as the whole reply of "VEKS?" and "VEKM?"):
//   byte 0  type (VekRecordType)
//   byte 1  length of the value: boolean 1, byte 1, short 4, long 4,
//           text characters + 1, device error 2
//   byte 2,3  00 00
//   byte 4..  the value, numbers big-endian: boolean/byte one byte; short a
//           signed 16-bit number then 00 00; long a signed 32-bit number;
//           text its 1252 characters then 00; device error a 16-bit code.
// Texts are UTF-8 in VekValue and 1252 on the bus; the 200-character limit
// counts 1252 characters.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "buscontrol/vek_frame.h"

namespace korvane {

enum class VekRecordType : uint8_t {
  kDeviceError = 0,
  kBoolean = 1,
  kByte = 2,
  kShort = 3,
  kLong = 4,
  kText = 5,
  kPartialText = 6,
};

// A value of a setting or measurement. std::monostate is "no value": what a
// failed read gives, and what stands for a value type the bus cannot carry
// (the automation layer maps e.g. doubles and dates to it), which a write
// refuses.
using VekValue = std::variant<std::monostate, bool, uint8_t, int16_t, int32_t, std::string>;

constexpr size_t kMaxTextChars = 200;

// The record type a value is sent as; false for a value the bus cannot carry.
bool RecordTypeOf(const VekValue& value, VekRecordType& type);

// Builds the record of a value. False, with nothing built, for no value, a
// text over 200 characters after conversion to 1252, or a text holding a
// NUL character (a record text ends at the first 00).
bool EncodeValueRecord(const VekValue& value, Bytes& record);

// Device side: a text or partial-text record of 1252 bytes, a device error record.
Bytes EncodeTextRecord(VekRecordType type, std::string_view text_1252);
Bytes EncodeErrorRecord(int code);

struct DecodedRecord {
  VekRecordType type = VekRecordType::kDeviceError;
  VekValue value;           // types 1..5 (text as UTF-8)
  std::string text_1252;    // types 5 and 6: the text as it came
  int device_error = 0;     // type 0: the device's code, sign-extended
};

// Reads a record. False for an unknown type or a record shorter than its
// type needs (a text ends at its 00 or at the end of the record). The length
// byte is not relied on.
bool DecodeValueRecord(std::span<const uint8_t> record, DecodedRecord& out);

// Big-endian helpers of the bus.
void AppendU16(Bytes& out, uint16_t value);
void AppendU32(Bytes& out, uint32_t value);
uint16_t ReadU16(std::span<const uint8_t> in, size_t offset);
uint32_t ReadU32(std::span<const uint8_t> in, size_t offset);

}  // namespace korvane
