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
TStringArray SetReply(const TTunerRequest& request, const std::string& tuner_id, int32_t sub) {
  if (request.Family() == TunerFamily::kFerolo) {
    return Pairs(vocab::kKeyTunerId, tuner_id, vocab::kKeyPresetId,
                 std::to_string(request.Request().ParamInt(vocab::kKeyPresetId)));
  }
  return Pairs(vocab::kKeyTunerId, tuner_id, vocab::kKeyChannel, std::to_string(sub));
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

// A get as far as it goes without the tuner: the property, its sub-number
// and cache key, and whether the request was answered already.
struct GetStart {
  bool answered = true;
  const TunerProperty* property = nullptr;
  std::string name;
  int32_t sub = 0;
  std::string key;
};

GetStart StartGet(TTunerRequest& request, double max_age) {
  GetStart get;
  if (!request.FindTuner()) return get;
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

}  // namespace

bool AnswerGetWithoutTuner(TTunerRequest& request, double max_age) { return StartGet(request, max_age).answered; }

void GetTunerProperty(TTunerRequest& request, double max_age) {
  const GetStart get = StartGet(request, max_age);
  if (get.answered) return;
  const CommandRequest& params = request.Request();
  const TunerProperty* property = get.property;
  const int32_t sub = get.sub;
  const std::string& key = get.key;
  TBaseTuner& tuner = *request.Tuner();
  std::string value;
  const std::unique_ptr<TBaseDevice> device = CreatePropertyDevice(request.Family(), tuner.GetInterface());
  if (!request.Reach(*device)) return;

  PropertyCall call{*device, tuner, params.Params(), sub};
  ItemList list;
  const int code = ReadProperty(*property, call, value, list);
  if (code != 0) {
    request.AnswerDeviceError(kCodeReadFailed, code, *device);
    return;
  }
  if (list.Empty()) tuner.PutCachedValue(key, value);
  request.Answer(kCodeOk, Pairs(vocab::kKeyValue, value), &list);
}

void SetTunerProperty(TTunerRequest& request) {
  if (!request.FindTuner()) return;
  const CommandRequest& params = request.Request();
  std::string name;
  const TunerProperty* property = RequestedProperty(request, name);
  if (property == nullptr || !property->Settable()) {
    request.Answer(kCodeUnknownCommand);
    return;
  }
  TBaseTuner& tuner = *request.Tuner();
  const std::unique_ptr<TBaseDevice> device = CreatePropertyDevice(request.Family(), tuner.GetInterface());
  if (!request.Reach(*device)) return;

  PropertyCall call{*device, tuner, params.Params(), SubNumberOf(*property, params)};
  std::string written;
  const int code = WriteProperty(*property, call, params.Param(vocab::kKeyValue), written);
  RunFollowUps(*property, tuner);
  if (code != 0) {
    request.AnswerDeviceError(kCodeSetFailed, code, *device);
    return;
  }
  tuner.CacheValue(name, call.sub, written);
  request.Answer(kCodeOk, SetReply(request, tuner.Id(), call.sub));
  request.Push(vocab::kPushChanged, ChangedPush(request.Family(), tuner.Id(), name, written, call.sub));
}

void RecallFerolo(TTunerRequest& request) {
  if (!request.FindTuner()) return;
  auto& tuner = static_cast<TFeroloTuner&>(*request.Tuner());
  TFeroloDevice device(tuner.GetInterface());
  if (!request.Reach(device)) return;
  const int32_t preset = request.Request().ParamInt(vocab::kKeyPresetId);
  const int code = device.ActivatePreset(preset);
  if (code != 0) {
    request.AnswerDeviceError(kCodeReadFailed, code, device);
    return;
  }
  tuner.PresetRecalled(preset);
  const std::string preset_text = std::to_string(preset);
  request.Answer(kCodeOk, Pairs(vocab::kKeyTunerId, request.TunerId(), vocab::kKeyPresetId, preset_text));
  request.Push(vocab::kPushRecalled, Pairs(vocab::kKeyObject, vocab::kObjectTunerState, vocab::kKeyTunerId,
                                           request.TunerId(), vocab::kKeyPresetId, preset_text));
}

}  // namespace korvane
