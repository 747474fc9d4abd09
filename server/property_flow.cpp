#include "server/property_flow.h"

#include <memory>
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

// "changed" of a written value: an FM value names its tuner preset, a
// satellite value its audio channel.
TStringArray ChangedPush(TunerFamily family, const std::string& tuner_id, const std::string& name,
                         const std::string& written, int32_t sub) {
  const std::string sub_text = std::to_string(sub);
  if (family == TunerFamily::kFerolo) {
    return Pairs(vocab::kKeyObject, vocab::kObjectTunerState, vocab::kKeyTunerId, tuner_id, vocab::kKeyPresetId,
                 sub_text, vocab::kKeyProperty, name, vocab::kKeyValue, written);
  }
  return Pairs(vocab::kKeyObject, vocab::kObjectTunerState, vocab::kKeyTunerId, tuner_id, vocab::kKeyProperty, name,
               vocab::kKeyValue, written, vocab::kKeyChannel, sub_text);
}

void RunFollowUps(const TunerProperty& property, TBaseTuner& tuner) {
  if (property.FollowsUp(kRdsReadAgain)) {
    if (auto* ferolo = dynamic_cast<TFeroloTuner*>(&tuner)) ferolo->Rds().ResetReadTimes();
  }
  if (property.FollowsUp(kReceptionChanged)) tuner.ReceptionChanged();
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
// takes it in with the rest of what the request learnt.
std::unique_ptr<TRds> RdsCopyFor(const TunerProperty& property, TBaseTuner& tuner) {
  auto* ferolo = dynamic_cast<TFeroloTuner*>(&tuner);
  if (property.id != TunerPropertyId::kFeroloRds || ferolo == nullptr) return nullptr;
  auto copy = std::make_unique<TRds>();
  CopyRds(ferolo->Rds(), *copy);
  return copy;
}

}  // namespace

bool AnswerGetWithoutTuner(TTunerRequest& request, double max_age) { return StartGet(request, max_age).answered; }

void GetTunerProperty(TTunerRequest& request, double max_age) {
  const GetStart get = StartGet(request, max_age);
  if (get.answered) return;
  const std::unique_ptr<TBaseDevice> device = CreatePropertyDevice(request.Family(), request.Interface());
  if (!request.Reach(*device)) return;

  TBaseTuner& tuner = *request.Tuner();
  const std::unique_ptr<TRds> rds = RdsCopyFor(*get.property, tuner);
  PropertyCall call{*device, request.Request().Params(), get.sub, rds.get()};
  std::string value;
  ItemList list;
  const int code = ReadProperty(*get.property, call, value, list);
  if (code != 0) {
    request.AnswerDeviceError(kCodeReadFailed, code, *device);
    return;
  }
  request.TakeIn([&] {
    if (rds) CopyRds(*rds, static_cast<TFeroloTuner&>(tuner).Rds());
    if (list.Empty()) tuner.PutCachedValue(get.key, value);
  });
  request.Answer(kCodeOk, Pairs(vocab::kKeyValue, value), &list);
}

void SetTunerProperty(TTunerRequest& request) {
  const CommandRequest& params = request.Request();
  std::string name;
  const TunerProperty* property = RequestedProperty(request, name);
  if (property == nullptr || !property->Settable()) {
    request.Answer(kCodeUnknownCommand);
    return;
  }
  const std::unique_ptr<TBaseDevice> device = CreatePropertyDevice(request.Family(), request.Interface());
  if (!request.Reach(*device)) return;

  PropertyCall call{*device, params.Params(), SubNumberOf(*property, params)};
  std::string written;
  const int code = WriteProperty(*property, call, params.Param(vocab::kKeyValue), written);
  TBaseTuner& tuner = *request.Tuner();
  request.TakeIn([&] {
    RunFollowUps(*property, tuner);
    if (code != 0) return;
    tuner.CacheValue(name, call.sub, written);
    request.Push(vocab::kPushChanged, ChangedPush(request.Family(), tuner.Id(), name, written, call.sub));
  });
  if (code != 0) {
    request.AnswerDeviceError(kCodeSetFailed, code, *device);
    return;
  }
  request.Answer(kCodeOk, SetReply(request, call.sub));
}

void RecallFerolo(TTunerRequest& request) {
  TFeroloDevice device(request.Interface());
  if (!request.Reach(device)) return;
  const int32_t preset = request.Request().ParamInt(vocab::kKeyPresetId);
  const int code = device.ActivatePreset(preset);
  if (code != 0) {
    request.AnswerDeviceError(kCodeReadFailed, code, device);
    return;
  }
  const std::string preset_text = std::to_string(preset);
  TBaseTuner& tuner = *request.Tuner();
  request.TakeIn([&] {
    tuner.PresetRecalled(preset);
    request.Push(vocab::kPushRecalled, Pairs(vocab::kKeyObject, vocab::kObjectTunerState, vocab::kKeyTunerId,
                                             tuner.Id(), vocab::kKeyPresetId, preset_text));
  });
  request.Answer(kCodeOk, Pairs(vocab::kKeyTunerId, request.TunerId(), vocab::kKeyPresetId, preset_text));
}

}  // namespace korvane
