#pragma once
// CVekCommands: the typed bus commands and queries on top of the framed
// transactions (one command or query transaction each; a measurement may
// take several). Each returns true on success, false with GetErrorCode()
// set on failure:
//   transport codes of CBusProtocol (5, 7..12),
//   13  the device answered a query with an error record; its own code is
//       handed out (the automation layer reports it in place of 13),
//   8   a reply the command cannot use: too short for its type, an unknown
//       record type, a partial text where none may come, a measurement
//       text that never ends,
//   14  a value refused before anything was sent (no or unsupported value
//       type, text over 200 characters, parameter count outside 0..8).
//
//   command          text       payload (big-endian)
//   SendSetLocal     "DISC="    -
//   SendSetRemote    "PWD="     -
//   QueryIsRemote    "LOG?"     -                         reply byte 0: remote flag
//   QuerySetting     "VEKS?"    preset, setting id        reply: value record
//   SendSetting      "VEKS="    preset, setting id, record
//   SendSaveSettings "VEKASE="  -
//   SendRecallPreset "VEKPSR="  preset
//   QueryMeasurement "VEKM?"    measurement id            reply: value record,
//                                                           repeated for partial texts
//   SendDeviceCommand "VEKC="   command id, n, n x 32-bit parameters
//   QueryDeviceError "VEKE?"    -                         reply bytes 0-1: device code
#include <array>
#include <cstdint>

#include "buscontrol/bus_protocol.h"
#include "buscontrol/vek_value.h"

namespace korvane {

class CVekCommands : public CBusProtocol {
 public:
  // Bounds of a measurement text that comes in parts.
  static constexpr int kMaxMeasurementParts = 64;
  static constexpr size_t kMaxMeasurementText = 4096;

  bool SendSetLocal(uint8_t family, int address);
  bool SendSetRemote(uint8_t family, int address);
  bool SendSaveSettings(uint8_t family, int address);
  bool SendRecallPreset(uint8_t family, int address, uint16_t preset);

  bool QueryIsRemote(uint8_t family, int address, bool& remote);
  bool QueryIsLocal(uint8_t family, int address, bool& local);

  // Preset 0 is the live settings. On a device error record (13) the
  // device's code goes to `device_error`. `value` is set only on success.
  bool QuerySetting(uint8_t family, int address, uint16_t preset, uint16_t setting_id, VekValue& value,
                    int& device_error);
  bool SendSetting(uint8_t family, int address, uint16_t preset, uint16_t setting_id, const VekValue& value);

  bool QueryMeasurement(uint8_t family, int address, uint16_t measurement_id, VekValue& value,
                        int& device_error);

  // Sends the first `count` (0..8) of the eight parameters.
  bool SendDeviceCommand(uint8_t family, int address, uint16_t command_id, int count,
                         const std::array<int32_t, 8>& params);

  // The device's own error code (signed 16-bit); unchanged on failure.
  bool QueryDeviceError(uint8_t family, int address, int& code);

 private:
  bool QueryRecord(uint8_t family, int address, std::string_view command, const Bytes& payload,
                   DecodedRecord& record);
};

}  // namespace korvane
