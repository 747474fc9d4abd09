/*
 * Simulates one VEK tuner. Handle takes a command string and its payload, updates the device
 * state, and returns an Outcome: refused with an error code, a query reply of encoded bytes, or an
 * empty acceptance. Settings are kept per preset, where preset 0 holds the live values, and are
 * checked against per-id rules. Measurements come from a fixed table, and long texts are handed
 * out in parts over successive queries. Tests can queue reply bytes that replace the next replies,
 * either for all queries or for one setting id. They can also read the counters and the
 * last-command fields.
 */
#include "tools/vek_sim/sim_device.h"

#include <algorithm>

#include "platform/cp1252.h"

namespace korvane {

namespace {

constexpr uint16_t kMaxPreset = 99;

// Widens every numeric alternative to int32_t so range checks compare a single type. A bool
// becomes 0 or 1; any other alternative, such as text, gives 0.
int32_t AsNumber(const VekValue& value) {
  if (auto* v = std::get_if<bool>(&value)) return *v ? 1 : 0;
  if (auto* v = std::get_if<uint8_t>(&value)) return *v;
  if (auto* v = std::get_if<int16_t>(&value)) return *v;
  if (auto* v = std::get_if<int32_t>(&value)) return *v;
  return 0;
}

}  // namespace

SimDevice::SimDevice(SimFamily family, int address) : family_(family), address_(address) {
  using T = VekRecordType;
  auto byte = [](int v) { return VekValue(static_cast<uint8_t>(v)); };
  auto shrt = [](int v) { return VekValue(static_cast<int16_t>(v)); };
  auto lng = [](int32_t v) { return VekValue(v); };
  auto text = [](const char* v) { return VekValue(std::string(v)); };
  // In each rule, after the type and initial value come live_only, the text limit, min and max.
  // For example, Ferolo frequency 12 accepts 8750 to 10800, and station name 24 allows at most 8
  // characters.
  if (family == SimFamily::kFerolo) {
    rules_ = {
        {0, {T::kByte, byte(0), true}},                         // display mode, live only
        {12, {T::kShort, shrt(9870), false, kMaxTextChars, 8750, 10800}},  // frequency, 10 kHz
        {13, {T::kByte, byte(1)}},                              // antenna input
        {16, {T::kByte, byte(0)}},                              // IF/MPX filter
        {17, {T::kByte, byte(40)}},                             // stereo threshold
        {22, {T::kBoolean, VekValue(false)}},                   // test tone
        {24, {T::kText, text("Ferolo"), false, 8}},             // station name
    };
    // Measurements as the tuner reports them: no road scales them, so the
    // signal strength (10) is in dBµV as the operator sees it.
    measurements_ = {
        {0, text("Ferolo")},   {1, lng(100)},        {9, byte(1)},       {10, shrt(45)},
        {14, shrt(0)},         {15, shrt(75)},       {16, shrt(-12)},    {17, shrt(-13)},
        {18, byte(0)},         {19, byte(1)},        {20, lng(0xD312)},  {21, byte(0)},
        {22, text("KORVANE ")}, {23, byte(1)},       {24, byte(10)},
        {25, text("Korvane radio text: the quick brown fox jumps over the lazy dog!")},
        {26, text("12:34")},   {27, text("14.12.2026")},
    };
    // Maps each device command id to its required parameter count: here command 1 takes none and
    // command 2 takes one.
    command_params_ = {{1, 0}, {2, 1}};
  } else {
    rules_ = {
        {12, {T::kByte, byte(0)}},                              // headphone output
        {13, {T::kLong, lng(11836)}},                           // frequency, MHz
        {14, {T::kLong, lng(9750)}},                            // LNB oscillator, MHz
        {15, {T::kByte, byte(0)}},  {16, {T::kByte, byte(0)}},  // LNB, polarisation
        {17, {T::kByte, byte(0)}},                              // demodulator mode
        {18, {T::kLong, lng(27500)}},                           // demodulator rate
        {19, {T::kByte, byte(3)}},                              // puncture rate
        {35, {T::kText, text("Dorvex"), false, 8}},             // station name
    };
    // Three audio channels, with per-channel ids at base plus channel. For example, channel 2's
    // audio level is setting 25 and its right volume is measurement 17.
    for (uint16_t channel = 0; channel < 3; ++channel) {
      rules_[static_cast<uint16_t>(20 + channel)] = {T::kByte, byte(0)};   // audio mode
      rules_[static_cast<uint16_t>(23 + channel)] = {T::kShort, shrt(0)};  // audio level
      rules_[static_cast<uint16_t>(26 + channel)] = {T::kByte, byte(1)};   // audio output
      rules_[static_cast<uint16_t>(29 + channel)] = {T::kShort, shrt(0)};  // PID mode and PID
      measurements_[static_cast<uint16_t>(12 + channel)] = shrt(-20);       // volume left
      measurements_[static_cast<uint16_t>(15 + channel)] = shrt(-21);       // volume right
      measurements_[static_cast<uint16_t>(18 + channel)] = text("MPEG-1 Layer II 192 kbit/s stereo");
    }
    measurements_[0] = text("Dorvex");
    measurements_[9] = shrt(95);        // C/N
    measurements_[10] = lng(12);        // bit error rate
    measurements_[11] = lng(38000);     // transport stream rate
    // Handed out one at a time by measurements 21 and 22 (see MeasurementRecord).
    service_ids_ = {28106, 28107, 28108};
    command_params_ = {{1, 0}, {2, 2}};
  }
  // Preset 0 starts with every rule's initial value, live-only ones included, and saved_ starts as
  // a copy of it.
  for (const auto& [id, rule] : rules_) presets_[0][id] = rule.initial;
  saved_ = presets_[0];
}

// The code is kept in last_error, which VEKE? later reports.
SimDevice::Outcome SimDevice::Refuse(int code) {
  last_error = code;
  Outcome outcome;
  outcome.refused = true;
  return outcome;
}

SimDevice::Outcome SimDevice::Reply(Bytes data) {
  Outcome outcome;
  outcome.query = true;
  ++queries;
  // A queued override replaces the computed data. The last override stays for good when keep_last
  // was set, so with A and B queued the replies run A, B, B, B and so on.
  if (!reply_overrides_.empty()) {
    data = reply_overrides_.front();
    if (reply_overrides_.size() > 1 || !keep_last_override_) reply_overrides_.pop_front();
  }
  outcome.reply = std::move(data);
  return outcome;
}

// Each call overwrites keep_last_override_, so the flag from the latest call applies to whichever
// override ends up last.
void SimDevice::QueueReply(Bytes data, bool keep_last) {
  reply_overrides_.push_back(std::move(data));
  keep_last_override_ = keep_last;
}

void SimDevice::QueueSettingReply(uint16_t id, Bytes data) { setting_reply_overrides_[id].push_back(std::move(data)); }

// The counters and last-command fields change before any check, so refused frames are recorded
// too.
SimDevice::Outcome SimDevice::Handle(std::string_view command, std::span<const uint8_t> payload) {
  ++data_frames;
  last_command = std::string(command);
  last_payload.assign(payload.begin(), payload.end());
  bool writes = command == "VEKS=" || command == "VEKASE=" || command == "VEKPSR=" || command == "VEKC=";
  // With the remote check on, the four writing commands are refused with 103 while the device is
  // local. PWD= switches it to remote and DISC= back to local.
  if (writes && require_remote && !remote) return Refuse(103);

  // These three commands take no payload; any payload is refused with 102. VEKASE= copies the live
  // values into saved_ and counts a save.
  if (command == "DISC=" || command == "PWD=" || command == "VEKASE=") {
    if (!payload.empty()) return Refuse(102);
    if (command == "DISC=") remote = false;
    if (command == "PWD=") remote = true;
    if (command == "VEKASE=") {
      saved_ = presets_[0];
      ++saves;
    }
    // An empty Outcome means accepted, with no reply.
    return {};
  }
  if (command == "LOG?") return Reply({static_cast<uint8_t>(remote ? 1 : 0)});
  if (command == "VEKE?") {
    Bytes reply;
    AppendU16(reply, static_cast<uint16_t>(last_error));
    return Reply(reply);
  }
  if (command == "VEKS?") return QuerySetting(payload);
  if (command == "VEKS=") return WriteSetting(payload);
  if (command == "VEKPSR=") return RecallPreset(payload);
  if (command == "VEKM?") return QueryMeasurement(payload);
  if (command == "VEKC=") return RunDeviceCommand(payload);
  // Any other command is refused with 102.
  return Refuse(102);
}

bool SimDevice::CheckPreset(uint16_t preset, int& error) const {
  if (preset > kMaxPreset) {
    error = 200;
    return false;
  }
  return true;
}

// Creates a missing preset on first use, filled with the initial values of the rules that are not
// live-only, and returns a reference to it.
std::map<uint16_t, VekValue>& SimDevice::Preset(uint16_t preset) {
  auto it = presets_.find(preset);
  if (it != presets_.end()) return it->second;
  auto& values = presets_[preset];
  for (const auto& [id, rule] : rules_) {
    if (!rule.live_only) values[id] = rule.initial;
  }
  return values;
}

// Falls back to the rule's initial value when the preset or the id within it is absent, and
// creates nothing. Returns null for unknown ids and for live-only ids outside preset 0.
const VekValue* SimDevice::FindSetting(uint16_t preset, uint16_t id) const {
  auto rule = rules_.find(id);
  if (rule == rules_.end() || (preset != 0 && rule->second.live_only)) return nullptr;
  auto values = presets_.find(preset);
  if (values == presets_.end()) return &rule->second.initial;
  auto value = values->second.find(id);
  return value == values->second.end() ? &rule->second.initial : &value->second;
}

std::optional<VekValue> SimDevice::Setting(uint16_t preset, uint16_t id) const {
  const VekValue* value = FindSetting(preset, id);
  if (!value) return std::nullopt;
  return *value;
}

void SimDevice::SetSetting(uint16_t preset, uint16_t id, const VekValue& value) { Preset(preset)[id] = value; }

void SimDevice::SetMeasurement(uint16_t id, const VekValue& value) {
  measurements_[id] = value;
  // If the text being handed out in parts changes, its progress is dropped, so the next query
  // starts from the first part.
  if (text_id_ == id) text_id_.reset();
}

SimDevice::Outcome SimDevice::QuerySetting(std::span<const uint8_t> payload) {
  if (payload.size() != 4) return Refuse(102);
  uint16_t preset = ReadU16(payload, 0);
  uint16_t id = ReadU16(payload, 2);
  // A queued reply for this id comes before every check, even of the preset, and is used once. It
  // still passes through Reply, so a general override takes precedence over it.
  if (auto queued = setting_reply_overrides_.find(id); queued != setting_reply_overrides_.end()) {
    Bytes data = std::move(queued->second.front());
    queued->second.pop_front();
    if (queued->second.empty()) setting_reply_overrides_.erase(queued);
    return Reply(std::move(data));
  }
  int error = 0;
  // Query failures come back as error records inside a reply, not as refusals: 200 for a preset
  // above 99, 201 for an unknown id, and 202 for a live-only id outside preset 0.
  if (!CheckPreset(preset, error)) return Reply(EncodeErrorRecord(error));
  auto rule = rules_.find(id);
  if (rule == rules_.end()) return Reply(EncodeErrorRecord(201));
  const VekValue* value = FindSetting(preset, id);
  if (!value) return Reply(EncodeErrorRecord(202));
  Bytes record;
  EncodeValueRecord(*value, record);
  return Reply(record);
}

int SimDevice::ValidateSetting(uint16_t preset, uint16_t id, const DecodedRecord& record) const {
  int error = 0;
  if (!CheckPreset(preset, error)) return error;
  auto it = rules_.find(id);
  if (it == rules_.end()) return 201;
  const SettingRule& rule = it->second;
  if (preset != 0 && rule.live_only) return 202;
  if (record.type != rule.type) return 203;
  // The limit is counted in CP1252 bytes.
  if (rule.type == VekRecordType::kText) return record.text_1252.size() > rule.max_text ? 204 : 0;
  int32_t number = AsNumber(record.value);
  // For example, writing 10900 to Ferolo frequency gives 204, while 9500 passes.
  return number < rule.min || number > rule.max ? 204 : 0;
}

SimDevice::Outcome SimDevice::WriteSetting(std::span<const uint8_t> payload) {
  DecodedRecord record;
  // The payload is a u16 preset and a u16 id followed by a value record; device-error and
  // partial-text records cannot be written.
  if (payload.size() < 8 || !DecodeValueRecord(payload.subspan(4), record) ||
      record.type == VekRecordType::kDeviceError || record.type == VekRecordType::kPartialText) {
    return Refuse(102);
  }
  uint16_t preset = ReadU16(payload, 0);
  uint16_t id = ReadU16(payload, 2);
  // Unlike a query, an invalid write is refused with the validation code.
  if (int error = ValidateSetting(preset, id, record)) return Refuse(error);
  Preset(preset)[id] = record.value;
  return {};
}

SimDevice::Outcome SimDevice::RecallPreset(std::span<const uint8_t> payload) {
  if (payload.size() != 2) return Refuse(102);
  uint16_t preset = ReadU16(payload, 0);
  // Only presets 1 to 99 can be recalled into the live values.
  if (preset == 0 || preset > kMaxPreset) return Refuse(200);
  // Only the ids that the recalled preset holds are copied, and every other live value keeps its
  // value.
  for (const auto& [id, value] : Preset(preset)) presets_[0][id] = value;
  return {};
}

SimDevice::Outcome SimDevice::QueryMeasurement(std::span<const uint8_t> payload) {
  if (payload.size() != 2) return Refuse(102);
  return Reply(MeasurementRecord(ReadU16(payload, 0)));
}

Bytes SimDevice::MeasurementRecord(uint16_t id) {
  // On Dorvex, measurement 21 restarts the service list and returns its first id, and 22 returns
  // the next one. The sequence runs 21 gives 28106, then 22 gives 28107, 22 gives 28108, and the
  // next 22 gives error 301.
  if (family_ == SimFamily::kDorvex && (id == 21 || id == 22)) {
    if (id == 21) service_cursor_ = 0;
    if (service_cursor_ >= service_ids_.size()) return EncodeErrorRecord(301);
    Bytes record;
    EncodeValueRecord(VekValue(service_ids_[service_cursor_++]), record);
    return record;
  }
  auto it = measurements_.find(id);
  if (it == measurements_.end()) return EncodeErrorRecord(300);
  // Text measurements are converted from UTF-8 to CP1252 on each query and then handed out in
  // parts.
  if (auto* text = std::get_if<std::string>(&it->second)) return TextRecordInParts(id, Utf8ToCp1252(*text));
  Bytes record;
  EncodeValueRecord(it->second, record);
  return record;
}

Bytes SimDevice::TextRecordInParts(uint16_t id, const std::string& text_1252) {
  // Progress belongs to one id at a time: querying another text restarts at offset 0, and the
  // interrupted text starts over later.
  if (text_id_ != id) text_offset_ = 0;
  size_t chunk = std::max<size_t>(text_chunk, 1);
  size_t offset = std::min(text_offset_, text_1252.size());
  std::string rest = text_1252.substr(offset);
  // With text_chunk 32 and the 64-character radio text, the first query returns characters 0 to 31
  // as partial text and sets the offset to 32. The second query returns the last 32 as the final
  // text and resets the state.
  if (rest.size() > chunk) {
    text_id_ = id;
    text_offset_ = offset + chunk;
    return EncodeTextRecord(VekRecordType::kPartialText, rest.substr(0, chunk));
  }
  text_id_.reset();
  text_offset_ = 0;
  return EncodeTextRecord(VekRecordType::kText, rest);
}

SimDevice::Outcome SimDevice::RunDeviceCommand(std::span<const uint8_t> payload) {
  if (payload.size() < 4) return Refuse(102);
  uint16_t id = ReadU16(payload, 0);
  uint16_t count = ReadU16(payload, 2);
  // The length must be exactly 4 plus 4 bytes per parameter; for example, count 1 needs 8 bytes.
  if (payload.size() != 4 + 4 * static_cast<size_t>(count)) return Refuse(102);
  auto it = command_params_.find(id);
  // An unknown command is refused with 400 and a wrong parameter count with 401. Only an accepted
  // command is stored in last_device_command.
  if (it == command_params_.end()) return Refuse(400);
  if (it->second != count) return Refuse(401);
  DeviceCommand received{id, {}};
  for (size_t i = 0; i < count; ++i) received.params.push_back(static_cast<int32_t>(ReadU32(payload, 4 + 4 * i)));
  last_device_command = received;
  return {};
}

}  // namespace korvane
