#pragma once
// A minimal SNMP version 1 message codec for tests: enough BER to build the
// probe request of the snmpd harness and the answers of the fake agent, and
// to read the one binding of a request. Independent of net-snmp on purpose,
// so the code under test is checked against a second implementation.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvane::test {

namespace asn {
constexpr uint8_t kInteger = 0x02;
constexpr uint8_t kOctetString = 0x04;
constexpr uint8_t kNull = 0x05;
constexpr uint8_t kObjectId = 0x06;
constexpr uint8_t kSequence = 0x30;
constexpr uint8_t kGauge = 0x42;
constexpr uint8_t kGetRequest = 0xA0;
constexpr uint8_t kGetResponse = 0xA2;
constexpr uint8_t kSetRequest = 0xA3;
}  // namespace asn

// One message with (at most) one variable binding.
struct SnmpMessage {
  int32_t version = 0;  // 0 = SNMP version 1
  std::string community;
  uint8_t pdu_type = asn::kGetRequest;
  int32_t request_id = 0;
  int32_t error_status = 0;
  int32_t error_index = 0;
  bool has_binding = true;
  std::string oid;                    // dotted, no leading dot
  uint8_t value_type = asn::kNull;
  std::string value;                  // raw content bytes of the value

  // The value as a number (INTEGER content), for kInteger values.
  int64_t IntegerValue() const;
  void SetInteger(int64_t number);    // value_type := INTEGER
  void SetOctets(std::string bytes);  // value_type := OCTET STRING
};

std::string EncodeSnmp(const SnmpMessage& message);
// nullopt for anything that is not a well-formed message of this shape.
std::optional<SnmpMessage> DecodeSnmp(std::string_view datagram);

}  // namespace korvane::test
