/*
 * Builds each typed bus command as a text prefix plus a binary payload and hands it to Transact
 * for commands or TransactQuery for queries, which also yield the reply bytes. Setting and
 * measurement queries share QueryRecord, which decodes the reply into a record. The callers then
 * split device-error records, whose code goes to `device_error`, from plain values.
 * QueryMeasurement repeats one query while partial texts arrive and joins them within fixed
 * bounds. Values and parameter counts are checked before anything is sent, so a refusal leaves the
 * bus untouched.
 */
#include "buscontrol/vek_commands.h"

#include "buscontrol/vek_error.h"
#include "platform/cp1252.h"

namespace korvane {

// No payload; the result is Transact's own, so any transport failure code passes through
// unchanged.
bool CVekCommands::SendSetLocal(uint8_t family, int address) { return Transact(family, address, "DISC=", {}); }

bool CVekCommands::SendSetRemote(uint8_t family, int address) { return Transact(family, address, "PWD=", {}); }

bool CVekCommands::SendSaveSettings(uint8_t family, int address) {
  return Transact(family, address, "VEKASE=", {});
}

bool CVekCommands::SendRecallPreset(uint8_t family, int address, uint16_t preset) {
  Bytes payload;
  AppendU16(payload, preset);
  return Transact(family, address, "VEKPSR=", payload);
}

// Only byte 0 of the reply is read and any extra bytes are ignored: every nonzero byte counts as
// remote, and an empty reply is code 8.
bool CVekCommands::QueryIsRemote(uint8_t family, int address, bool& remote) {
  Bytes reply;
  if (!TransactQuery(family, address, "LOG?", {}, reply)) return false;
  if (reply.empty()) return Fail(kVekBadAnswer);
  remote = reply[0] != 0;
  return true;
}

// Uses one LOG? query; `local` is left untouched when that query fails.
bool CVekCommands::QueryIsLocal(uint8_t family, int address, bool& local) {
  bool remote = false;
  if (!QueryIsRemote(family, address, remote)) return false;
  local = !remote;
  return true;
}

// Any decode failure is reported as code 8, whatever the reason, so callers only see records that
// decoded.
bool CVekCommands::QueryRecord(uint8_t family, int address, std::string_view command, const Bytes& payload,
                               DecodedRecord& record) {
  Bytes reply;
  if (!TransactQuery(family, address, command, payload, reply)) return false;
  if (!DecodeValueRecord(reply, record)) return Fail(kVekBadAnswer);
  return true;
}

// The payload is four bytes, the preset and then the setting id; preset 0 with setting 5 gives 00
// 00 00 05.
bool CVekCommands::QuerySetting(uint8_t family, int address, uint16_t preset, uint16_t setting_id,
                                VekValue& value, int& device_error) {
  Bytes payload;
  AppendU16(payload, preset);
  AppendU16(payload, setting_id);
  DecodedRecord record;
  if (!QueryRecord(family, address, "VEKS?", payload, record)) return false;
  switch (record.type) {
    case VekRecordType::kDeviceError:
      device_error = record.device_error;
      return Fail(kVekDeviceErrorRecord);
    case VekRecordType::kPartialText:
      return Fail(kVekBadAnswer);  // only measurements come in parts
    default:
      // `value` is written only here and `device_error` only for an error record, so neither is
      // touched on other outcomes.
      value = std::move(record.value);
      return true;
  }
}

bool CVekCommands::SendSetting(uint8_t family, int address, uint16_t preset, uint16_t setting_id,
                               const VekValue& value) {
  Bytes record;
  // The record is encoded before any transaction, so an unencodable value fails with 14 and
  // nothing goes on the line.
  if (!EncodeValueRecord(value, record)) return Fail(kVekInvalidValue);
  Bytes payload;
  AppendU16(payload, preset);
  AppendU16(payload, setting_id);
  payload.insert(payload.end(), record.begin(), record.end());
  return Transact(family, address, "VEKS=", payload);
}

bool CVekCommands::QueryMeasurement(uint8_t family, int address, uint16_t measurement_id, VekValue& value,
                                    int& device_error) {
  Bytes payload;
  AppendU16(payload, measurement_id);
  std::string gathered;  // 1252
  // Each pass sends the identical VEKM? query and appends the text parts in arrival order. After
  // 64 partial parts without a final text, the loop ends with code 8.
  for (int part = 0; part < kMaxMeasurementParts; ++part) {
    DecodedRecord record;
    if (!QueryRecord(family, address, "VEKM?", payload, record)) return false;
    switch (record.type) {
      case VekRecordType::kDeviceError:
        device_error = record.device_error;
        return Fail(kVekDeviceErrorRecord);
      case VekRecordType::kPartialText:
        gathered += record.text_1252;
        // The bound counts Windows-1252 bytes, one per character, before conversion, so 4096
        // limits characters and not UTF-8 bytes.
        if (gathered.size() > kMaxMeasurementText) return Fail(kVekBadAnswer);
        continue;
      case VekRecordType::kText:
        gathered += record.text_1252;
        if (gathered.size() > kMaxMeasurementText) return Fail(kVekBadAnswer);
        // The text is converted to UTF-8 only once, after the final part, so no character is split
        // between parts during conversion.
        value = Cp1252ToUtf8(gathered);
        return true;
      default:
        value = std::move(record.value);
        return true;
    }
  }
  return Fail(kVekBadAnswer);  // a text that never ends
}

bool CVekCommands::SendDeviceCommand(uint8_t family, int address, uint16_t command_id, int count,
                                     const std::array<int32_t, 8>& params) {
  // A count outside 0..8 is refused here with 14, which also keeps the params index in range.
  if (count < 0 || count > static_cast<int>(params.size())) return Fail(kVekInvalidValue);
  Bytes payload;
  AppendU16(payload, command_id);
  AppendU16(payload, static_cast<uint16_t>(count));
  // The cast keeps the bit pattern, so -1 goes out as FFFFFFFF; with a count of 2 the payload is
  // 2+2+8 = 12 bytes.
  for (int i = 0; i < count; ++i) AppendU32(payload, static_cast<uint32_t>(params[static_cast<size_t>(i)]));
  return Transact(family, address, "VEKC=", payload);
}

bool CVekCommands::QueryDeviceError(uint8_t family, int address, int& code) {
  Bytes reply;
  if (!TransactQuery(family, address, "VEKE?", {}, reply)) return false;
  if (reply.size() < 2) return Fail(kVekBadAnswer);
  // The two bytes are read as unsigned and then taken as signed, so 0xFFFE becomes -2.
  code = static_cast<int16_t>(ReadU16(reply, 0));
  return true;
}

}  // namespace korvane
