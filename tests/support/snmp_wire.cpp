/*
 * Encodes and decodes BER for SNMP messages with at most one binding. Small helpers build a
 * tag-length-value, a two's-complement integer or an object id, and EncodeSnmp nests them as
 * message, PDU and binding list. DecodeSnmp walks the same nesting with one Reader per level, each
 * cutting TLVs off the front of its slice, and turns the binding's id back into dotted text.
 */
#include "support/snmp_wire.h"

#include <vector>

namespace korvane::test {
namespace {

// The short form covers lengths below 128; otherwise the first byte is 0x80 plus the count of
// big-endian length bytes, so 300 becomes 82 01 2C.
std::string Length(size_t length) {
  if (length < 0x80) return std::string(1, static_cast<char>(length));
  std::string bytes;
  for (size_t rest = length; rest > 0; rest >>= 8) bytes.insert(bytes.begin(), static_cast<char>(rest & 0xFF));
  return std::string(1, static_cast<char>(0x80 | bytes.size())) + bytes;
}

std::string Tlv(uint8_t type, std::string_view content) {
  return std::string(1, static_cast<char>(type)) + Length(content.size()) + std::string(content);
}

// Emits the fewest two's-complement bytes, most significant first, stopping once the rest is only
// sign extension of the top byte: 128 gives 00 80, -129 gives FF 7F, and 0 gives a single 00.
std::string IntegerContent(int64_t value) {
  std::string bytes;
  for (;;) {
    bytes.insert(bytes.begin(), static_cast<char>(value & 0xFF));
    int64_t rest = value >> 8;
    bool sign = (static_cast<uint8_t>(bytes.front()) & 0x80) != 0;
    if ((rest == 0 && !sign) || (rest == -1 && sign)) break;
    value = rest;
  }
  return bytes;
}

// Folds the first two parts into 40*a+b and writes each value in base 128, with the high bit set
// on every byte but the last: 1.3.6 gives 2B 06, and 300 gives 82 2C.
std::string OidContent(std::string_view dotted) {
  std::vector<uint64_t> parts;
  uint64_t current = 0;
  for (char c : dotted) {
    if (c == '.') {
      parts.push_back(current);
      current = 0;
    } else {
      current = current * 10 + static_cast<uint64_t>(c - '0');
    }
  }
  parts.push_back(current);
  std::string bytes;
  auto base128 = [&bytes](uint64_t value) {
    std::string chunk(1, static_cast<char>(value & 0x7F));
    for (value >>= 7; value > 0; value >>= 7) chunk.insert(chunk.begin(), static_cast<char>(0x80 | (value & 0x7F)));
    bytes += chunk;
  };
  base128(parts.size() >= 2 ? parts[0] * 40 + parts[1] : 0);
  for (size_t i = 2; i < parts.size(); ++i) base128(parts[i]);
  return bytes;
}

// Reads one TLV from the front of `in`.
struct Reader {
  std::string_view in;

  bool Next(uint8_t& type, std::string_view& content) {
    if (in.size() < 2) return false;
    type = static_cast<uint8_t>(in[0]);
    // Long-form lengths take one to four bytes; a count of zero or above four fails the read.
    size_t length = static_cast<uint8_t>(in[1]);
    size_t header = 2;
    if (length & 0x80) {
      size_t count = length & 0x7F;
      if (count == 0 || count > 4 || in.size() < 2 + count) return false;
      length = 0;
      for (size_t i = 0; i < count; ++i) length = (length << 8) | static_cast<uint8_t>(in[2 + i]);
      header += count;
    }
    // The header never exceeds in.size() here, so the subtraction cannot wrap, and a length longer
    // than what remains fails instead of reading past the end.
    if (in.size() - header < length) return false;
    content = in.substr(header, length);
    in.remove_prefix(header + length);
    return true;
  }
  bool Expect(uint8_t wanted, std::string_view& content) {
    uint8_t type = 0;
    return Next(type, content) && type == wanted;
  }
  bool Integer(int32_t& value) {
    std::string_view content;
    if (!Expect(asn::kInteger, content) || content.empty() || content.size() > 4) return false;
    // The first byte is sign-extended and the rest are shifted in, so FF 7F reads as -129; more
    // than four bytes are refused as outside int32_t.
    int64_t number = static_cast<int8_t>(content[0]);
    for (size_t i = 1; i < content.size(); ++i) number = (number << 8) | static_cast<uint8_t>(content[i]);
    value = static_cast<int32_t>(number);
    return true;
  }
};

// Reverses the base-128 coding: bytes with the high bit set keep accumulating, and the first
// finished value is split by 40 into two parts, so 2B 06 reads as 1.3.6.
std::string OidText(std::string_view content) {
  std::string text;
  uint64_t value = 0;
  bool first = true;
  for (char c : content) {
    value = (value << 7) | (static_cast<uint8_t>(c) & 0x7F);
    if (static_cast<uint8_t>(c) & 0x80) continue;
    if (first) {
      text = std::to_string(value / 40) + "." + std::to_string(value % 40);
      first = false;
    } else {
      text += "." + std::to_string(value);
    }
    value = 0;
  }
  return text;
}

}  // namespace

int64_t SnmpMessage::IntegerValue() const {
  if (value.empty()) return 0;
  int64_t number = static_cast<int8_t>(value[0]);
  for (size_t i = 1; i < value.size(); ++i) number = (number << 8) | static_cast<uint8_t>(value[i]);
  return number;
}

void SnmpMessage::SetInteger(int64_t number) {
  value_type = asn::kInteger;
  value = IntegerContent(number);
}

void SnmpMessage::SetOctets(std::string bytes) {
  value_type = asn::kOctetString;
  value = std::move(bytes);
}

std::string EncodeSnmp(const SnmpMessage& m) {
  std::string bindings;
  if (m.has_binding) {
    bindings = Tlv(asn::kSequence, Tlv(asn::kObjectId, OidContent(m.oid)) + Tlv(m.value_type, m.value));
  }
  std::string pdu = Tlv(asn::kInteger, IntegerContent(m.request_id)) +
                    Tlv(asn::kInteger, IntegerContent(m.error_status)) +
                    Tlv(asn::kInteger, IntegerContent(m.error_index)) + Tlv(asn::kSequence, bindings);
  return Tlv(asn::kSequence, Tlv(asn::kInteger, IntegerContent(m.version)) +
                                 Tlv(asn::kOctetString, m.community) + Tlv(m.pdu_type, pdu));
}

std::optional<SnmpMessage> DecodeSnmp(std::string_view datagram) {
  SnmpMessage m;
  std::string_view message, community, pdu, bindings;
  Reader outer{datagram};
  if (!outer.Expect(asn::kSequence, message)) return std::nullopt;
  Reader body{message};
  if (!body.Integer(m.version) || !body.Expect(asn::kOctetString, community)) return std::nullopt;
  m.community = std::string(community);
  if (!body.Next(m.pdu_type, pdu)) return std::nullopt;
  Reader fields{pdu};
  if (!fields.Integer(m.request_id) || !fields.Integer(m.error_status) || !fields.Integer(m.error_index) ||
      !fields.Expect(asn::kSequence, bindings)) {
    return std::nullopt;
  }
  Reader list{bindings};
  std::string_view binding, oid, value;
  // An empty binding list is accepted and leaves has_binding false; a binding that is present must
  // hold an object id and one value, and any further bindings are not read.
  m.has_binding = list.Expect(asn::kSequence, binding);
  if (m.has_binding) {
    Reader pair{binding};
    if (!pair.Expect(asn::kObjectId, oid) || !pair.Next(m.value_type, value)) return std::nullopt;
    m.oid = OidText(oid);
    m.value = std::string(value);
  }
  return m;
}

}  // namespace korvane::test
