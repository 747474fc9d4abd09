#pragma once
// TSNMPAccessInterface: the server's TSNMPInterface, which reaches the
// tuner's SNMP agent. Only the Ferolo values have object ids; reads are SNMP
// version 1 GetRequests with the read community, writes SetRequests with the
// write community, and a write counts only when the agent echoes exactly the
// text sent. Reachability (Open) is an ICMP echo. The tuner has no
// remote/local mode, no presets of its own and no commands: those
// operations succeed without sending anything.
//
// Codes: 0 success, 1 (kErrSnmpNoAnswer) no valid answer, 10
// (kErrUnreachable) no echo reply, 900 (kErrInvalidAddress) the host is no
// dotted-decimal IPv4 address or the port is outside 1..65535: nothing is
// sent. Network failures never throw; a value number without an object id
// (a Dorvex number) throws ModelError("Konstante nicht definiert (<n>)").
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "model/snmp_interface.h"

namespace korvane {

// The SNMP time-out setting in milliseconds (initially 1000), set by the
// server at service start. It limits the wait for every SNMP answer (each
// interface takes the value it has when the interface is created) and for
// the ICMP echo reply (taken at each Open).
void SetSnmpTimeout(int32_t milliseconds);
int32_t SnmpTimeout();

// Checks once whether ICMP echo requests may be sent and logs a missing
// permission (the server calls it at start). Open logs it too, once, should
// the check not have run. True when echoes can be sent.
bool CheckIcmpPermission();

class TSNMPAccessInterface : public TSNMPInterface {
 public:
  // ASN.1 types of SnmpSet.
  static constexpr int kAsnInteger = 2;
  static constexpr int kAsnOctetString = 4;

  TSNMPAccessInterface();

  int Open() override;
  std::string GetErrorText(int code) override;
  int SetRemoteMode(bool remote) override;
  bool GetRemoteMode(int* error = nullptr) override;
  int StoreSettings() override;
  int ActivatePreset(int32_t preset_nr) override;
  int ReadSetting(int32_t number, Variant& value) override;
  int ReadPresetSetting(int32_t number, int32_t preset_nr, Variant& value) override;
  int WriteSetting(int32_t number, const Variant& value, VarType var_type) override;
  int WritePresetSetting(int32_t number, int32_t preset_nr, const Variant& value, VarType var_type) override;
  int ReadMeasurement(int32_t number, Variant& value) override;
  int RunCommand(int32_t command, int32_t count, const CommandParams& params) override;

  // One GetRequest of `oid`: true when an answer with error-status 0 came;
  // `text` is then its value for the object id in text form (empty when the
  // answer holds none).
  bool SnmpGet(const std::string& oid, std::string& text);
  // One SetRequest of `oid` = `text` as INTEGER (kAsnInteger: the text read
  // as a decimal number, 0 when it is none) or OCTET STRING: true when the
  // answer has error-status 0 and echoes exactly that text.
  bool SnmpSet(const std::string& oid, const std::string& text, int asn_type);

  std::chrono::milliseconds RequestTimeout() const { return request_timeout_; }

 private:
  const std::chrono::milliseconds request_timeout_;
};

}  // namespace korvane
