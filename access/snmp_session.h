#pragma once
// SnmpSession: SNMP version 1 GetRequest and SetRequest of one object id to
// one agent, through net-snmp's single-session API: no retries, no MIBs, no
// configuration files, one UDP exchange per request with a fixed time-out.
// The peer is built only from a dotted-decimal IPv4 address and a port, so a
// host text can never choose another transport or resolve a name. Octet
// strings are Windows-1252 on the wire and UTF-8 here.
// Requests of different sessions (or threads) run in parallel.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

struct SnmpValue {
  enum class Type {
    kInteger,      // INTEGER
    kOctetString,  // OCTET STRING
    kUnsigned,     // Counter32, Gauge32, TimeTicks
    kOther,        // anything else (NULL, OBJECT IDENTIFIER, IpAddress, ...)
  };
  Type type = Type::kOther;
  int64_t number = 0;  // kInteger, kUnsigned
  std::string text;    // kOctetString, UTF-8

  static SnmpValue Integer(int32_t value) { return {Type::kInteger, value, {}}; }
  static SnmpValue OctetString(std::string utf8) { return {Type::kOctetString, 0, std::move(utf8)}; }

  // The value as text: a number in decimal, a string as it is; nullopt for kOther.
  std::optional<std::string> TextForm() const;
};

enum class SnmpStatus {
  kOk,           // a response with error-status 0
  kBadAddress,   // host or port not acceptable; nothing was sent
  kBadOid,       // object id is no dotted number; nothing was sent
  kTimeout,      // no response in time
  kAgentError,   // a response with non-zero error-status
  kFailed,       // socket or library failure, or a response from elsewhere
};

struct SnmpResult {
  SnmpStatus status = SnmpStatus::kFailed;
  long error_status = 0;               // of kAgentError
  std::optional<SnmpValue> value;      // the response's value for the requested id, if any

  bool Ok() const { return status == SnmpStatus::kOk; }
};

class SnmpSession {
 public:
  static constexpr int kDefaultPort = 161;

  SnmpSession(std::string host, int port, std::chrono::milliseconds timeout);

  const std::string& Host() const { return host_; }
  int Port() const { return port_; }
  std::chrono::milliseconds Timeout() const { return timeout_; }

  SnmpResult Get(std::string_view community, std::string_view oid) const;
  SnmpResult Set(std::string_view community, std::string_view oid, const SnmpValue& value) const;

  // "1.3.6.1..." (a leading dot allowed) to its sub-ids; nullopt unless every
  // part is a decimal number below 2^32 and there are 2 to 128 of them.
  static std::optional<std::vector<uint32_t>> ParseOid(std::string_view oid);

 private:
  SnmpResult Exchange(std::string_view community, std::string_view oid, const SnmpValue* set_value) const;

  std::string host_;
  int port_;
  std::chrono::milliseconds timeout_;
};

const char* SnmpStatusText(SnmpStatus status);

}  // namespace korvane
