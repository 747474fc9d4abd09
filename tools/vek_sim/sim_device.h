#pragma once
// SimDevice: one Ferolo (FM) or Dorvex (satellite) tuner as the VEK bus sees
// it, for the bus simulator. It runs the command of one data frame and says
// whether to acknowledge or refuse it and, for a query, what to reply.
//
// Behaviour (our own choice wherever the bus leaves it open):
//  - starts in local mode; with RequireRemote (default) the writing commands
//    ("VEKS=", "VEKASE=", "VEKPSR=", "VEKC=") are refused with 103 while
//    local; "PWD=" makes it remote, "DISC=" local again;
//  - presets 0 (live) to 99; a higher one is refused with 200; settings of
//    its family (bus setting ids of the value-number table); an unknown id
//    gives 201, a live-only setting in a stored preset 202, a record of the
//    wrong type 203, a value out of range or a text too long 204;
//  - measurements of its family; an unknown id gives an error record with
//    300; texts longer than the text chunk (default 32) come in partial-text
//    records; the Dorvex service ids (21 first, 22 next) end with 301;
//  - commands: Ferolo 1 (no parameter) and 2 (one), Dorvex 1 (none) and 2
//    (two); another id gives 400, a wrong parameter count 401;
//  - a refusal keeps its code for "VEKE?"; an unknown command text or a
//    malformed payload is refused with 102.
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "buscontrol/vek_frame.h"
#include "buscontrol/vek_value.h"

namespace korvane {

enum class SimFamily { kFerolo, kDorvex };

class SimDevice {
 public:
  SimDevice(SimFamily family, int address);

  struct Outcome {
    bool refused = false;   // answer the data frame with 10 15
    bool query = false;     // a reply follows in the reply phase
    Bytes reply;
  };
  Outcome Handle(std::string_view command, std::span<const uint8_t> payload);
  // A data frame whose check value was wrong: refused with 100.
  Outcome RefuseCorruptFrame() { return Refuse(100); }

  SimFamily Family() const { return family_; }
  int Address() const { return address_; }

  bool remote = false;
  bool require_remote = true;
  size_t text_chunk = 32;
  int last_error = 0;             // what "VEKE?" answers
  int saves = 0;                  // "VEKASE=" count
  int data_frames = 0;            // data frames received (acknowledged or refused)
  int queries = 0;                // queries answered
  std::string last_command;       // command text of the last data frame
  Bytes last_payload;             // its payload, undoubled
  struct DeviceCommand {
    uint16_t id = 0;
    std::vector<int32_t> params;
  };
  std::optional<DeviceCommand> last_device_command;

  std::optional<VekValue> Setting(uint16_t preset, uint16_t id) const;
  void SetSetting(uint16_t preset, uint16_t id, const VekValue& value);
  void SetMeasurement(uint16_t id, const VekValue& value);
  void SetServiceIds(std::vector<int32_t> ids) { service_ids_ = std::move(ids); }

  // Test hook: the next queries reply with these data bytes instead of the
  // device's own answer (the command itself still runs). With `keep_last`
  // the last one queued stays.
  void QueueReply(Bytes data, bool keep_last = false);
  // Test hook: the next query of setting `id` (in any preset) replies with
  // these data bytes. Unlike QueueReply, no other query takes them (a poll
  // of the device meanwhile, say).
  void QueueSettingReply(uint16_t id, Bytes data);

 private:
  // The record type, start value and limits of one setting.
  struct SettingRule {
    VekRecordType type;
    VekValue initial;
    bool live_only = false;
    size_t max_text = kMaxTextChars;
    int32_t min = INT32_MIN;
    int32_t max = INT32_MAX;
  };

  Outcome Refuse(int code);
  Outcome Reply(Bytes data);
  bool CheckPreset(uint16_t preset, int& error) const;
  int ValidateSetting(uint16_t preset, uint16_t id, const DecodedRecord& record) const;
  Outcome QuerySetting(std::span<const uint8_t> payload);
  Outcome WriteSetting(std::span<const uint8_t> payload);
  Outcome RecallPreset(std::span<const uint8_t> payload);
  Outcome QueryMeasurement(std::span<const uint8_t> payload);
  Outcome RunDeviceCommand(std::span<const uint8_t> payload);
  Bytes MeasurementRecord(uint16_t id);
  Bytes TextRecordInParts(uint16_t id, const std::string& text_1252);
  std::map<uint16_t, VekValue>& Preset(uint16_t preset);
  const VekValue* FindSetting(uint16_t preset, uint16_t id) const;

  SimFamily family_;
  int address_;
  std::map<uint16_t, SettingRule> rules_;
  std::map<uint16_t, std::map<uint16_t, VekValue>> presets_;  // 0 = live
  std::map<uint16_t, VekValue> saved_;
  std::map<uint16_t, VekValue> measurements_;
  std::map<uint16_t, int> command_params_;
  std::vector<int32_t> service_ids_;
  size_t service_cursor_ = 0;
  std::optional<uint16_t> text_id_;   // measurement text being sent in parts
  size_t text_offset_ = 0;
  std::deque<Bytes> reply_overrides_;
  std::map<uint16_t, std::deque<Bytes>> setting_reply_overrides_;
  bool keep_last_override_ = false;
};

}  // namespace korvane
