/*
 * Converts bus values to and from the value record. RecordBuilder is visited over a VekValue and
 * writes the four-byte header and then the big-endian value. DecodeValueRecord reads a record back
 * by switching on its type byte. Texts pass through the 1252 conversion in both directions, and
 * the device side reuses the text and error encoders.
 */
#include "buscontrol/vek_value.h"

#include <algorithm>

#include "platform/cp1252.h"

namespace korvane {

void AppendU16(Bytes& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value));
}

void AppendU32(Bytes& out, uint32_t value) {
  AppendU16(out, static_cast<uint16_t>(value >> 16));
  AppendU16(out, static_cast<uint16_t>(value));
}

// Reads in[offset] and in[offset + 1], so the caller must make sure both exist; the bytes 12 34
// give 0x1234.
uint16_t ReadU16(std::span<const uint8_t> in, size_t offset) {
  return static_cast<uint16_t>((in[offset] << 8) | in[offset + 1]);
}

uint32_t ReadU32(std::span<const uint8_t> in, size_t offset) {
  return (static_cast<uint32_t>(ReadU16(in, offset)) << 16) | ReadU16(in, offset + 2);
}

namespace {

void AppendHeader(Bytes& out, VekRecordType type, uint8_t length) {
  out.push_back(static_cast<uint8_t>(type));
  out.push_back(length);
  out.push_back(0);
  out.push_back(0);
}

struct RecordBuilder {
  Bytes& out;
  // No value cannot be sent, and returning false makes EncodeValueRecord refuse the write.
  bool operator()(std::monostate) const { return false; }
  bool operator()(bool value) const {
    AppendHeader(out, VekRecordType::kBoolean, 1);
    out.push_back(value ? 1 : 0);
    return true;
  }
  bool operator()(uint8_t value) const {
    AppendHeader(out, VekRecordType::kByte, 1);
    out.push_back(value);
    return true;
  }
  // A short takes four value bytes: -1 goes out as 03 04 00 00 FF FF 00 00.
  bool operator()(int16_t value) const {
    AppendHeader(out, VekRecordType::kShort, 4);
    AppendU16(out, static_cast<uint16_t>(value));
    AppendU16(out, 0);
    return true;
  }
  bool operator()(int32_t value) const {
    AppendHeader(out, VekRecordType::kLong, 4);
    AppendU32(out, static_cast<uint32_t>(value));
    return true;
  }
  bool operator()(const std::string& utf8) const {
    std::string text = Utf8ToCp1252(utf8);
    // The limit is checked after conversion, so it counts 1252 characters. A NUL is refused
    // because the decoder stops the text at the first 00.
    if (text.size() > kMaxTextChars || text.find('\0') != std::string::npos) return false;
    out = EncodeTextRecord(VekRecordType::kText, text);
    return true;
  }
};

}  // namespace

bool RecordTypeOf(const VekValue& value, VekRecordType& type) {
  // The cases follow the order of the VekValue alternatives, so reordering that variant changes
  // the record type each value gets.
  switch (value.index()) {
    case 1: type = VekRecordType::kBoolean; return true;
    case 2: type = VekRecordType::kByte; return true;
    case 3: type = VekRecordType::kShort; return true;
    case 4: type = VekRecordType::kLong; return true;
    case 5: type = VekRecordType::kText; return true;
    default: return false;
  }
}

bool EncodeValueRecord(const VekValue& value, Bytes& record) {
  // Building into a local leaves record untouched when the value is refused.
  Bytes built;
  if (!std::visit(RecordBuilder{built}, value)) return false;
  record = std::move(built);
  return true;
}

Bytes EncodeTextRecord(VekRecordType type, std::string_view text_1252) {
  Bytes out;
  // The length byte holds the characters plus the final 00, capped at 255. A longer text is still
  // written whole.
  AppendHeader(out, type, static_cast<uint8_t>(std::min<size_t>(text_1252.size() + 1, 255)));
  out.insert(out.end(), text_1252.begin(), text_1252.end());
  out.push_back(0);
  return out;
}

Bytes EncodeErrorRecord(int code) {
  Bytes out;
  AppendHeader(out, VekRecordType::kDeviceError, 2);
  AppendU16(out, static_cast<uint16_t>(code));
  return out;
}

bool DecodeValueRecord(std::span<const uint8_t> record, DecodedRecord& out) {
  out = DecodedRecord{};
  if (record.size() < 4) return false;
  auto needs = [&](size_t size) { return record.size() >= size; };
  switch (record[0]) {
    case 0:
      if (!needs(6)) return false;
      out.type = VekRecordType::kDeviceError;
      // Reading through int16_t sign-extends the code, so FF FE becomes -2.
      out.device_error = static_cast<int16_t>(ReadU16(record, 4));
      return true;
    case 1:
      if (!needs(5)) return false;
      out.type = VekRecordType::kBoolean;
      out.value = record[4] != 0;
      return true;
    case 2:
      if (!needs(5)) return false;
      out.type = VekRecordType::kByte;
      out.value = record[4];
      return true;
    case 3:
      if (!needs(6)) return false;
      out.type = VekRecordType::kShort;
      out.value = static_cast<int16_t>(ReadU16(record, 4));
      return true;
    case 4:
      if (!needs(8)) return false;
      out.type = VekRecordType::kLong;
      out.value = static_cast<int32_t>(ReadU32(record, 4));
      return true;
    case 5:
    // Texts need only the header; without a 00 the text runs to the end of the record. A partial
    // text fills only text_1252 and leaves value empty.
    case 6: {
      out.type = static_cast<VekRecordType>(record[0]);
      auto text = record.subspan(4);
      auto end = std::find(text.begin(), text.end(), uint8_t{0});
      out.text_1252.assign(text.begin(), end);
      if (out.type == VekRecordType::kText) out.value = Cp1252ToUtf8(out.text_1252);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace korvane
