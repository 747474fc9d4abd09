/*
 * Runs the FM tuner property commands from one table whose entries hold a property name, its
 * scope, a setter (null for read-only measurements), a getter and two follow-up flags. Set and get
 * look up the lower-cased "Property" parameter, find the tuner and reach its device through a
 * TFeroloDevice built on the tuner's interface. They then call the entry with a FeroloCall that
 * bundles the device, tuner, request and resolved preset. Results go into the tuner's value cache,
 * keyed by property name and preset, then into the answer, and for set and recall also into a
 * push.
 */
#include "server/ferolo_properties.h"

#include <algorithm>
#include <string>

#include "access/ferolo_device.h"
#include "model/text_helpers.h"
#include "protocol/line_format.h"
#include "protocol/vocabulary.h"
#include "server/written_values.h"

namespace korvane {
namespace {

// Shortest ages of the two RDS groups a request may ask for, in seconds.
constexpr int32_t kMinRdsPartAge = 10;
// Client ages below these floors are raised to them. For example, a PartAge of 0 reads with 10 and
// a FullAge of 30 reads with 60.
constexpr int32_t kMinRdsFullAge = 60;

enum class Scope {
  kPreset,       // live settings or the tuner preset vocab::kKeyPresetId
  kLive,         // live settings only
  kMeasurement,  // read only
};

struct FeroloCall {
  TFeroloDevice& device;
  TFeroloTuner& tuner;
  const TTcpAnswer& request;
  int32_t preset;  // vocab::kKeyPresetId for preset-scope properties, else 0
};

// A get fills `value` or, for list results, `list`.
using FeroloGet = int (*)(FeroloCall& call, std::string& value, ItemList& list);
// A set reports in `written` the value as the tuner holds it.
using FeroloSet = int (*)(FeroloCall& call, const std::string& value, std::string& written);

struct FeroloProperty {
  std::string_view name;
  Scope scope;
  FeroloSet set;     // null: get only
  FeroloGet get;
  bool resets_rds;   // a new reception: both RDS groups are read afresh
  bool reception;    // ReceptionChanged after the set
};

// Passes the device's return code through unchanged. `written` is filled even when the set failed,
// but SetFeroloProperty caches and pushes it only when the code is 0.
int SetInteger(int32_t value, VarType type, std::string& written, int code) {
  written = WrittenInteger(value, type);
  return code;
}

// In the order in which the name is tested.
constexpr FeroloProperty kFeroloProperties[] = {
    {"name", Scope::kPreset,
     [](FeroloCall& c, const std::string& v, std::string& w) {
       // The written form comes from the requested text and is computed before the device call.
       w = WrittenName(v);
       return c.device.SetName(v, c.preset);
     },
     [](FeroloCall& c, std::string& v, ItemList&) { return c.device.GetName(v, c.preset); }, false, false},
    {"frequency", Scope::kPreset,
     [](FeroloCall& c, const std::string& v, std::string& w) {
       // The text is parsed once, and the same number is both sent to the device and rendered by
       // WrittenInteger at the entry's VT_ width, so the cached value matches what was sent.
       const int32_t n = TextToInt(v, 0);
       return SetInteger(n, VT_I2, w, c.device.SetFrequency(n, c.preset));
     },
     [](FeroloCall& c, std::string& v, ItemList&) { return c.device.GetFrequency(v, c.preset); }, true, true},
    {"input", Scope::kPreset,
     [](FeroloCall& c, const std::string& v, std::string& w) {
       const int32_t n = TextToInt(v, 0);
       return SetInteger(n, VT_UI1, w, c.device.SetInput(n, c.preset));
     },
     [](FeroloCall& c, std::string& v, ItemList&) { return c.device.GetInput(v, c.preset); }, true, true},
    {"display mode", Scope::kLive,
     [](FeroloCall& c, const std::string& v, std::string& w) {
       const int32_t n = TextToInt(v, 0);
       return SetInteger(n, VT_UI1, w, c.device.SetDisplayMode(n));
     },
     [](FeroloCall& c, std::string& v, ItemList&) { return c.device.GetDisplayMode(v); }, false, false},
    {"if mpx", Scope::kPreset,
     [](FeroloCall& c, const std::string& v, std::string& w) {
       const int32_t n = TextToInt(v, 0);
       return SetInteger(n, VT_UI1, w, c.device.SetIfMpx(n, c.preset));
     },
     [](FeroloCall& c, std::string& v, ItemList&) { return c.device.GetIfMpx(v, c.preset); }, false, false},
    {"stereo treshhold", Scope::kPreset,
     [](FeroloCall& c, const std::string& v, std::string& w) {
       const int32_t n = TextToInt(v, 0);
       return SetInteger(n, VT_UI1, w, c.device.SetStereoTreshhold(n, c.preset));
     },
     [](FeroloCall& c, std::string& v, ItemList&) { return c.device.GetStereoTreshhold(v, c.preset); }, false,
     false},
    {"test tone", Scope::kPreset,
     [](FeroloCall& c, const std::string& v, std::string& w) {
       // Any nonzero number switches the tone on. The cached value is the normalized flag, so "5"
       // is stored as WrittenFlag(true), not as "5".
       const bool on = TextToInt(v, 0) != 0;
       w = WrittenFlag(on);
       return c.device.SetTestTone(on, c.preset);
     },
     [](FeroloCall& c, std::string& v, ItemList&) { return c.device.GetTestTone(v, c.preset); }, false, true},
    {"rds", Scope::kMeasurement, nullptr,
     [](FeroloCall& c, std::string& v, ItemList& list) {
       const int32_t part_age = std::max(c.request.GetParamInt(vocab::kKeyPartAge), kMinRdsPartAge);
       const int32_t full_age = std::max(c.request.GetParamInt(vocab::kKeyFullAge), kMinRdsFullAge);
       // The RDS data is read into the tuner's own Rds object, and the answer list is built from
       // that object only when the read succeeded.
       const int code = c.device.ReadRds(c.tuner.Rds(), part_age, full_age);
       if (code == 0) list = c.tuner.Rds().GetPropertyList();
       // List results leave the value empty. Because the list is non-empty on success,
       // GetFeroloProperty does not cache them.
       v.clear();
       return code;
     },
     false, false},
    {"audio level", Scope::kMeasurement, nullptr,
     [](FeroloCall& c, std::string& v, ItemList& list) {
       std::string left, right;
       const int code = c.device.GetAudioLevel(left, right);
       if (code == 0) {
         list.SetValue(vocab::kKeyLeft, left);
         list.SetValue(vocab::kKeyRight, right);
       }
       v.clear();
       return code;
     },
     false, false},
    {"deviation", Scope::kMeasurement, nullptr,
     [](FeroloCall& c, std::string& v, ItemList&) { return c.device.GetDeviation(v); }, false, false},
    {"signal strength", Scope::kMeasurement, nullptr,
     [](FeroloCall& c, std::string& v, ItemList&) { return c.device.GetSignalStrength(v); }, false, false},
    {"pfc", Scope::kMeasurement, nullptr,
     [](FeroloCall& c, std::string& v, ItemList&) { return c.device.GetPfc(v); }, false, false},
};

// Exact, case-sensitive comparison. Callers pass names lower-cased by GetParamLower, and the table
// names are lower case and distinct, so at most one entry matches.
const FeroloProperty* FindFeroloProperty(std::string_view name) {
  for (const FeroloProperty& property : kFeroloProperties) {
    if (property.name == name) return &property;
  }
  return nullptr;
}

// Live and measurement properties always use preset 0, which also keys their cache entries even
// when the request carries a PresetId.
int32_t PresetOf(const FeroloProperty& property, const TTcpAnswer& request) {
  return property.scope == Scope::kPreset ? request.GetParamInt(vocab::kKeyPresetId) : 0;
}

// Precondition: the request's tuner is a TFeroloTuner. static_cast does no runtime check.
TFeroloTuner& FeroloTuner(TTunerRequest& request) { return static_cast<TFeroloTuner&>(*request.Tuner()); }

}  // namespace

void SetFeroloProperty(TTunerRequest& request) {
  if (!request.FindTuner()) return;
  const TTcpAnswer& params = request.Request();
  const std::string name = params.GetParamLower(vocab::kKeyProperty);
  const FeroloProperty* property = FindFeroloProperty(name);
  // Unknown names and read-only measurements get the same answer, and unlike the get path it does
  // not echo the name.
  if (property == nullptr || property->set == nullptr) {
    request.Answer(kCodeUnknownCommand);
    return;
  }
  TFeroloTuner& tuner = FeroloTuner(request);
  TFeroloDevice device(tuner.GetInterface());
  if (!request.Reach(device)) return;

  FeroloCall call{device, tuner, params, PresetOf(*property, params)};
  std::string written;
  const int code = property->set(call, params.GetParam(vocab::kKeyValue), written);
  // Both follow-ups run before the code check, so a failed frequency or input set still resets the
  // RDS read times and reports a reception change.
  if (property->resets_rds) tuner.Rds().ResetReadTimes();
  if (property->reception) tuner.ReceptionChanged();
  if (code != 0) {
    request.AnswerDeviceError(kCodeSetFailed, code, device);
    return;
  }
  // Cached under the scope-resolved preset. A live-scope set like "display mode" caches under
  // preset 0 whatever PresetId was sent.
  tuner.CacheValue(name, call.preset, written);
  const std::string preset_text = std::to_string(call.preset);
  request.Answer(kCodeOk, Pairs(vocab::kKeyTunerId, tuner.Id(), vocab::kKeyPresetId, std::to_string(params.GetParamInt(vocab::kKeyPresetId))));
  request.Push(vocab::kPushChanged, Pairs(vocab::kKeyObject, vocab::kObjectTunerState, vocab::kKeyTunerId, tuner.Id(), vocab::kKeyPresetId, preset_text, vocab::kKeyProperty,
                           name, vocab::kKeyValue, written));
}

void GetFeroloProperty(TTunerRequest& request, double max_age) {
  if (!request.FindTuner()) return;
  const TTcpAnswer& params = request.Request();
  const std::string name = params.GetParamLower(vocab::kKeyProperty);
  const FeroloProperty* property = FindFeroloProperty(name);
  if (property == nullptr) {
    request.Answer(kCodeUnknownCommand, Pairs(vocab::kKeyCommand, name));
    return;
  }
  TFeroloTuner& tuner = FeroloTuner(request);
  const int32_t preset = PresetOf(*property, params);
  const std::string key = TBaseTuner::CacheKey(name, preset);
  std::string value;
  // Force nonzero or an unreachable tuner bypasses the cache, so the device is asked again. A
  // cache hit never touches the device and cannot fail.
  if (params.GetParamInt(vocab::kKeyForce) == 0 && tuner.GetState() != kTunerUnreachable &&
      tuner.GetCachedValue(key, value, max_age)) {
    request.Answer(kCodeOk, Pairs(vocab::kKeyValue, value));
    return;
  }
  TFeroloDevice device(tuner.GetInterface());
  if (!request.Reach(device)) return;

  FeroloCall call{device, tuner, params, preset};
  ItemList list;
  // On a nonzero code, whatever the getter put into `value` or `list` is discarded and not cached.
  const int code = property->get(call, value, list);
  if (code != 0) {
    request.AnswerDeviceError(kCodeReadFailed, code, device);
    return;
  }
  // Only single values are cached. RDS and audio level return lists and are never put into the
  // cache here.
  if (list.Empty()) tuner.PutCachedValue(key, value);
  request.Answer(kCodeOk, Pairs(vocab::kKeyValue, value), &list);
}

void RecallFerolo(TTunerRequest& request) {
  if (!request.FindTuner()) return;
  TFeroloTuner& tuner = FeroloTuner(request);
  TFeroloDevice device(tuner.GetInterface());
  if (!request.Reach(device)) return;
  const int32_t preset = request.Request().GetParamInt(vocab::kKeyPresetId);
  // The preset number is taken from the request unchanged; no property scope applies to recall.
  const int code = device.ActivatePreset(preset);
  if (code != 0) {
    request.AnswerDeviceError(kCodeReadFailed, code, device);
    return;
  }
  // Runs only after the device reported success, so a failed recall leaves the tuner's cached live
  // values as they were.
  tuner.PresetRecalled(preset);
  const std::string preset_text = std::to_string(preset);
  request.Answer(kCodeOk, Pairs(vocab::kKeyTunerId, request.TunerId(), vocab::kKeyPresetId, preset_text));
  request.Push(vocab::kPushRecalled, Pairs(vocab::kKeyObject, vocab::kObjectTunerState, vocab::kKeyTunerId, request.TunerId(), vocab::kKeyPresetId, preset_text));
}

}  // namespace korvane
