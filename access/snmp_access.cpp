#include "access/snmp_access.h"

#include <atomic>
#include <mutex>

#include "access/access_log.h"
#include "access/snmp_session.h"
#include "model/interface_errors.h"
#include "model/value_numbers.h"
#include "model/text_helpers.h"
#include "platform/cp1252.h"
#include "platform/icmp_ping.h"

namespace korvane {
namespace {

std::atomic<int32_t> snmp_timeout_ms{1000};
std::once_flag icmp_permission_logged;

void LogIcmpProblemOnce(const IcmpEchoResult& result) {
  std::call_once(icmp_permission_logged, [&] {
    std::string line = "ICMP echo is not available (";
    line += IcmpEchoStatusText(result.status);
    if (result.error_number != 0) line += ", errno " + std::to_string(result.error_number);
    line += "): networked tuners are reported as unreachable. Run as root, grant CAP_NET_RAW, "
            "or include the server's group in net.ipv4.ping_group_range.";
    AccessLog(line);
  });
}

// The agent's text of a value; nullopt when the value has no text form.
std::optional<std::string> AgentText(const SnmpResult& result) {
  if (!result.value) return std::string();  // no binding for the id: the empty text
  return result.value->TextForm();
}

bool IsIntegerType(VarType type) { return type == VT_I2 || type == VT_I4 || type == VT_UI1; }

}  // namespace

void SetSnmpTimeout(int32_t milliseconds) { snmp_timeout_ms = milliseconds; }
int32_t SnmpTimeout() { return snmp_timeout_ms; }

bool CheckIcmpPermission() {
  IcmpEchoResult result = IcmpEchoAvailable();
  if (result.status == IcmpEchoStatus::kReply) return true;
  LogIcmpProblemOnce(result);
  return false;
}

TSNMPAccessInterface::TSNMPAccessInterface() : request_timeout_(SnmpTimeout()) {}

int TSNMPAccessInterface::Open() {
  // No locks: an echo may run beside requests to the same host.
  auto host = NormalizedHost();
  if (!host || !AddressValid()) return kErrInvalidAddress;
  IcmpEchoResult result = IcmpEcho(*host, std::chrono::milliseconds(SnmpTimeout()));
  if (result.status == IcmpEchoStatus::kReply) return kErrSuccess;
  if (result.status == IcmpEchoStatus::kNoPermission || result.status == IcmpEchoStatus::kFailed) {
    LogIcmpProblemOnce(result);
  }
  return kErrUnreachable;
}

std::string TSNMPAccessInterface::GetErrorText(int code) { return InterfaceErrorText(code); }

int TSNMPAccessInterface::SetRemoteMode(bool /*remote*/) { return kErrSuccess; }

bool TSNMPAccessInterface::GetRemoteMode(int* /*error*/) { return false; }

int TSNMPAccessInterface::StoreSettings() { return kErrSuccess; }

int TSNMPAccessInterface::ActivatePreset(int32_t /*preset_nr*/) { return kErrSuccess; }

int TSNMPAccessInterface::RunCommand(int32_t /*command*/, int32_t /*count*/, const CommandParams& /*params*/) {
  return kErrSuccess;
}

int TSNMPAccessInterface::ReadSetting(int32_t number, Variant& value) {
  AccessFrame frame(*this);
  SnmpMapping mapping = NumberToOid(number);  // throws for numbers without an object id
  if (mapping.oid.empty()) return kErrSnmpNoAnswer;  // the display mode travels on the bus only
  if (!AddressValid()) return kErrInvalidAddress;
  std::string text;
  if (!SnmpGet(mapping.oid, text)) return kErrSnmpNoAnswer;
  value = mapping.read(text);
  return kErrSuccess;
}

int TSNMPAccessInterface::ReadPresetSetting(int32_t number, int32_t /*preset_nr*/, Variant& value) {
  return ReadSetting(number, value);
}

int TSNMPAccessInterface::ReadMeasurement(int32_t number, Variant& value) { return ReadSetting(number, value); }

int TSNMPAccessInterface::WriteSetting(int32_t number, const Variant& value, VarType var_type) {
  AccessFrame frame(*this);
  SnmpMapping mapping = NumberToOid(number);
  if (mapping.oid.empty()) return kErrSnmpNoAnswer;
  if (!AddressValid()) return kErrInvalidAddress;
  if (var_type == VT_BOOL) {
    Variant flag;
    if (value.ChangeType(VT_BOOL, flag) != S_OK) return kErrSnmpNoAnswer;  // nothing sensible to send
    // The agent's enumeration form of true and false.
    return SnmpSet(mapping.oid, flag.BoolValue() ? "2" : "1", kAsnInteger) ? kErrSuccess : kErrSnmpNoAnswer;
  }
  int asn_type = IsIntegerType(var_type) ? kAsnInteger : kAsnOctetString;
  return SnmpSet(mapping.oid, mapping.write(value), asn_type) ? kErrSuccess : kErrSnmpNoAnswer;
}

int TSNMPAccessInterface::WritePresetSetting(int32_t number, int32_t /*preset_nr*/, const Variant& value,
                                             VarType var_type) {
  return WriteSetting(number, value, var_type);
}

bool TSNMPAccessInterface::SnmpGet(const std::string& oid, std::string& text) {
  AccessFrame frame(*this);
  auto host = NormalizedHost();
  if (!host) return false;
  SnmpResult result = SnmpSession(*host, Port(), request_timeout_).Get(ReadCommunity(), oid);
  if (!result.Ok()) return false;
  auto agent_text = AgentText(result);
  if (!agent_text) return false;  // a value without a text form is no valid answer
  text = *agent_text;
  return true;
}

bool TSNMPAccessInterface::SnmpSet(const std::string& oid, const std::string& text, int asn_type) {
  AccessFrame frame(*this);
  auto host = NormalizedHost();
  if (!host) return false;
  SnmpValue value = asn_type == kAsnInteger ? SnmpValue::Integer(TextToInt(text, 0)) : SnmpValue::OctetString(text);
  SnmpResult result = SnmpSession(*host, Port(), request_timeout_).Set(WriteCommunity(), oid, value);
  if (!result.Ok() || !result.value) return false;
  auto echoed = result.value->TextForm();
  if (!echoed) return false;
  if (asn_type == kAsnInteger) return *echoed == text;
  // Compared as the bytes on the wire: a character 1252 cannot hold went out
  // as '?', and the agent echoing that is the agent having taken the text.
  return Utf8ToCp1252(*echoed) == Utf8ToCp1252(text);
}

}  // namespace korvane
