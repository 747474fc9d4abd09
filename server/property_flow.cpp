#include "server/property_flow.h"

#include <memory>
#include <optional>
#include <string>

#include "access/ferolo_device.h"
#include "protocol/line_format.h"
#include "protocol/vocabulary.h"
#include "server/property_device.h"

namespace korvane {
namespace {

// The tuner preset or audio channel a request names for the property; 0
// (the live settings) for a property of neither scope.
int32_t SubNumberOf(const TunerProperty& property, const CommandRequest& request) {
  switch (property.scope) {
    case PropertyScope::kTunerPreset: return request.ParamInt(vocab::kKeyPresetId);
    case PropertyScope::kAudioChannel: return request.ParamInt(vocab::kKeyChannel);
    default: return 0;
  }
}

// The property of the request's "Property" in the tuner's family.
const TunerProperty* RequestedProperty(const TTunerRequest& request, std::string& name) {
  name = request.Request().ParamLower(vocab::kKeyProperty);
  return FindTunerProperty(request.Family(), name);
}

// A set answers with the FM tuner preset the request named, or with the
// satellite audio channel of the property.
TStringArray SetReply(const TTunerRequest& request, int32_t sub) {
  if (request.Family() == TunerFamily::kFerolo) {
    return Pairs(vocab::kKeyTunerId, request.TunerId(), vocab::kKeyPresetId,
                 std::to_string(request.Request().ParamInt(vocab::kKeyPresetId)));
  }
  return Pairs(vocab::kKeyTunerId, request.TunerId(), vocab::kKeyChannel, std::to_string(sub));
}

// What a set writes besides its value: the RDS groups are read afresh after
// a new frequency or input, the reception follow-up after a reception
// setting; whether the tuner took the value or not.
void NoteFollowUps(const TunerProperty& property, TunerFindings& findings) {
  if (property.FollowsUp(kRdsReadAgain)) findings.RdsReadAgain();
  if (property.FollowsUp(kReceptionChanged)) findings.ReceptionChanged();
}

// A written value as "changed" pushes it: an FM value with its tuner preset,
// a satellite value with its audio channel (0 for the others).
TunerFindings::WrittenValue Written(TunerFamily family, const std::string& key, const std::string& name,
                                    const std::string& written, int32_t sub, TCacheStamp found) {
  TunerFindings::WrittenValue value{key, written, found};
  value.property = name;
  (family == TunerFamily::kFerolo ? value.preset_id : value.channel) = std::to_string(sub);
  return value;
}

}  // namespace

namespace {

// A get as far as it goes without talking to the tuner: the property, its
// sub-number and cache key, and whether the request was answered already.
struct GetStart {
  bool answered = true;
  const TunerProperty* property = nullptr;
  std::string name;
  int32_t sub = 0;
  std::string key;
};

GetStart StartGet(TTunerRequest& request, double max_age) {
  GetStart get;
  const CommandRequest& params = request.Request();
  get.property = RequestedProperty(request, get.name);
  if (get.property == nullptr) {
    request.Answer(kCodeUnknownCommand, Pairs(vocab::kKeyCommand, get.name));
    return get;
  }
  TBaseTuner& tuner = *request.Tuner();
  get.sub = SubNumberOf(*get.property, params);
  get.key = TBaseTuner::CacheKey(get.name, get.sub);
  std::string value;
  if (params.ParamInt(vocab::kKeyForce) == 0 && tuner.GetState() != kTunerUnreachable &&
      tuner.GetCachedValue(get.key, value, max_age)) {
    request.Answer(kCodeOk, Pairs(vocab::kKeyValue, value));
    return get;
  }
  get.answered = false;
  return get;
}

// The RDS read brings a copy of the tuner's RDS data up to date; the tuner
// takes back the groups it read, each unless it changed meanwhile.
std::optional<TunerFindings::RdsRead> RdsCopyFor(const TunerProperty& property, TBaseTuner& tuner) {
  auto* ferolo = dynamic_cast<TFeroloTuner*>(&tuner);
  if (property.id != TunerPropertyId::kFeroloRds || ferolo == nullptr) return std::nullopt;
  TunerFindings::RdsRead read{std::make_unique<TRds>(), {}};
  read.started = ferolo->Rds().CopyTo(*read.data);
  return read;
}

}  // namespace

bool AnswerGetWithoutTuner(TTunerRequest& request, double max_age) { return StartGet(request, max_age).answered; }

void GetTunerProperty(TTunerRequest& request, double max_age) {
  const GetStart get = StartGet(request, max_age);
  if (get.answered) return;
  const std::unique_ptr<TBaseDevice> device = CreatePropertyDevice(request.Family(), request.Interface());
  TunerFindings findings;
  if (!request.Reach(*device, findings)) return;

  TBaseTuner& tuner = *request.Tuner();
  const TCacheStamp found = tuner.CacheStamp(get.key);
  std::optional<TunerFindings::RdsRead> rds = RdsCopyFor(*get.property, tuner);
  PropertyCall call{*device, request.Request().Params(), get.sub, rds ? rds->data.get() : nullptr};
  std::string value;
  ItemList list;
  const int code = ReadProperty(*get.property, call, value, list);
  if (code != 0) return request.ConcludeDeviceError(findings, kCodeReadFailed, code, *device);
  if (rds) {
    findings.ReadRds(std::move(*rds));
  } else if (list.Empty()) {
    findings.Read(get.key, value, found);
  }
  request.Conclude(findings, kCodeOk, Pairs(vocab::kKeyValue, value), &list);
}

void SetTunerProperty(TTunerRequest& request) {
  const CommandRequest& params = request.Request();
  std::string name;
  const TunerProperty* property = RequestedProperty(request, name);
  if (property == nullptr || !property->Settable()) return request.Answer(kCodeUnknownCommand);
  const std::unique_ptr<TBaseDevice> device = CreatePropertyDevice(request.Family(), request.Interface());
  TunerFindings findings;
  if (!request.Reach(*device, findings)) return;

  PropertyCall call{*device, params.Params(), SubNumberOf(*property, params)};
  const std::string key = TBaseTuner::CacheKey(name, call.sub);
  const TCacheStamp found = request.Tuner()->CacheStamp(key);
  std::string written;
  const int code = WriteProperty(*property, call, params.Param(vocab::kKeyValue), written);
  NoteFollowUps(*property, findings);
  if (code != 0) return request.ConcludeDeviceError(findings, kCodeSetFailed, code, *device);
  findings.Wrote(Written(request.Family(), key, name, written, call.sub, found));
  request.Conclude(findings, kCodeOk, SetReply(request, call.sub));
}

void RecallFerolo(TTunerRequest& request) {
  TFeroloDevice device(request.Interface());
  TunerFindings findings;
  if (!request.Reach(device, findings)) return;
  const int32_t preset = request.Request().ParamInt(vocab::kKeyPresetId);
  const int code = device.ActivatePreset(preset);
  if (code != 0) return request.ConcludeDeviceError(findings, kCodeReadFailed, code, device);
  findings.Recalled(preset);
  request.Conclude(findings, kCodeOk,
                   Pairs(vocab::kKeyTunerId, request.TunerId(), vocab::kKeyPresetId, std::to_string(preset)));
}

}  // namespace korvane
