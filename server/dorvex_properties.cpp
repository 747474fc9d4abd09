/*
 * Serves the "set dorvex" and "get dorvex" tuner commands from one table that maps each property
 * name to its device setter, getter, value type and flags. Both commands find the table entry for
 * the request's Property, build a DorvexCall from a device on the tuner's interface and the
 * channel, and run the entry's function. A successful set caches what it wrote and answers and
 * pushes "changed". A get answers from the tuner's cache when it may, and otherwise reads the
 * device and caches the result.
 */
#include "server/dorvex_properties.h"

#include <string>

#include "access/dorvex_device.h"
#include "model/text_helpers.h"
#include "protocol/line_format.h"
#include "protocol/vocabulary.h"
#include "server/written_values.h"

namespace korvane {
namespace {

// Built on the stack for a single request; the device it refers to is local to the handler that
// made it.
struct DorvexCall {
  TDorvexDevice& device;
  int32_t channel;  // vocab::kKeyChannel for the audio properties, else 0
};

// A get fills `value` or, for list results, `list`.
using DorvexGet = int (*)(DorvexCall& call, std::string& value, ItemList& list);
using DorvexSetNumber = int (*)(DorvexCall& call, int32_t value);
using DorvexSetText = int (*)(DorvexCall& call, const std::string& value);

// In the table each entry has at most one setter; an entry with neither is read-only and a set of
// it is answered as an unknown command. Every entry has a getter.
struct DorvexProperty {
  std::string_view name;
  DorvexSetNumber set_number;  // the integer settings
  DorvexSetText set_text;      // the station name
  DorvexGet get;
  VarType type;    // of an integer setting, for what the tuner holds after a set
  bool audio;      // per audio channel
  bool reception;  // ReceptionChanged after the set
};

// The non-audio names first, then the audio names; only the latter read
// vocab::kKeyChannel.
constexpr DorvexProperty kDorvexProperties[] = {
    {"name", nullptr, [](DorvexCall& c, const std::string& v) { return c.device.SetName(v); },
     [](DorvexCall& c, std::string& v, ItemList&) { return c.device.GetName(v); }, VT_BSTR, false, false},
    {"headphone", [](DorvexCall& c, int32_t n) { return c.device.SetHeadphone(n); }, nullptr,
     [](DorvexCall& c, std::string& v, ItemList&) { return c.device.GetHeadphone(v); }, VT_UI1, false, false},
    {"frequency", [](DorvexCall& c, int32_t n) { return c.device.SetFrequency(n); }, nullptr,
     [](DorvexCall& c, std::string& v, ItemList&) { return c.device.GetFrequency(v); }, VT_I4, false, true},
    {"lo frequency", [](DorvexCall& c, int32_t n) { return c.device.SetLoFrequency(n); }, nullptr,
     [](DorvexCall& c, std::string& v, ItemList&) { return c.device.GetLoFrequency(v); }, VT_I4, false, true},
    {"lnb", [](DorvexCall& c, int32_t n) { return c.device.SetLnb(n); }, nullptr,
     [](DorvexCall& c, std::string& v, ItemList&) { return c.device.GetLnb(v); }, VT_UI1, false, true},
    {"polarisation", [](DorvexCall& c, int32_t n) { return c.device.SetPolarisation(n); }, nullptr,
     [](DorvexCall& c, std::string& v, ItemList&) { return c.device.GetPolarisation(v); }, VT_UI1, false, true},
    {"demod mode", [](DorvexCall& c, int32_t n) { return c.device.SetDemodMode(n); }, nullptr,
     [](DorvexCall& c, std::string& v, ItemList&) { return c.device.GetDemodMode(v); }, VT_UI1, false, true},
    {"demod rate", [](DorvexCall& c, int32_t n) { return c.device.SetDemodRate(n); }, nullptr,
     [](DorvexCall& c, std::string& v, ItemList&) { return c.device.GetDemodRate(v); }, VT_I4, false, true},
    {"demod puncture rate", [](DorvexCall& c, int32_t n) { return c.device.SetDemodPunctureRate(n); }, nullptr,
     [](DorvexCall& c, std::string& v, ItemList&) { return c.device.GetDemodPunctureRate(v); }, VT_UI1, false,
     true},
    {"service ids", nullptr, nullptr, [](DorvexCall& c, std::string& v, ItemList&) { return c.device.GetServiceIds(v); },
     VT_BSTR, false, false},
    {"c to n", nullptr, nullptr, [](DorvexCall& c, std::string& v, ItemList&) { return c.device.GetCToN(v); }, VT_BSTR,
     false, false},
    {"ber", nullptr, nullptr, [](DorvexCall& c, std::string& v, ItemList&) { return c.device.GetBer(v); }, VT_BSTR, false,
     false},
    {"ts rate", nullptr, nullptr, [](DorvexCall& c, std::string& v, ItemList&) { return c.device.GetTsRate(v); }, VT_BSTR,
     false, false},
    {"audio mode", [](DorvexCall& c, int32_t n) { return c.device.SetAudioMode(n, c.channel); }, nullptr,
     [](DorvexCall& c, std::string& v, ItemList&) { return c.device.GetAudioMode(v, c.channel); }, VT_UI1, true,
     false},
    {"audio level", [](DorvexCall& c, int32_t n) { return c.device.SetAudioLevel(n, c.channel); }, nullptr,
     [](DorvexCall& c, std::string& v, ItemList&) { return c.device.GetAudioLevel(v, c.channel); }, VT_I2, true,
     false},
    {"audio out", [](DorvexCall& c, int32_t n) { return c.device.SetAudioOut(n, c.channel); }, nullptr,
     [](DorvexCall& c, std::string& v, ItemList&) { return c.device.GetAudioOut(v, c.channel); }, VT_UI1, true,
     false},
    {"audio pidmode pid", [](DorvexCall& c, int32_t n) { return c.device.SetAudioPidmodePid(n, c.channel); }, nullptr,
     [](DorvexCall& c, std::string& v, ItemList&) { return c.device.GetAudioPidmodePid(v, c.channel); }, VT_I2,
     true, false},
    {"audio info", nullptr, nullptr,
     [](DorvexCall& c, std::string& v, ItemList&) { return c.device.GetAudioInfo(v, c.channel); }, VT_BSTR, true,
     false},
    {"audio volume", nullptr, nullptr,
     [](DorvexCall& c, std::string& v, ItemList& list) {
       // The only list result: left and right go into `list` only when the read succeeds, and the
       // scalar value is emptied. A non-empty list keeps GetDorvexProperty from caching it, and
       // with no setter there is nothing else to cache, so "audio volume" is read from the device
       // every time.
       std::string left, right;
       const int code = c.device.GetAudioVolume(left, right, c.channel);
       if (code == 0) {
         list.SetValue(vocab::kKeyLeft, left);
         list.SetValue(vocab::kKeyRight, right);
       }
       v.clear();
       return code;
     },
     VT_BSTR, true, false},
};

// A linear scan with exact comparison; both callers pass the Property parameter read through
// GetParamLower. Returns null for a name not in the table.
const DorvexProperty* FindDorvexProperty(std::string_view name) {
  for (const DorvexProperty& property : kDorvexProperties) {
    if (property.name == name) return &property;
  }
  return nullptr;
}

// A non-audio property ignores any Channel parameter and uses 0, which then goes into the cache
// key and the answer.
int32_t ChannelOf(const DorvexProperty& property, const TTcpAnswer& request) {
  return property.audio ? request.GetParamInt(vocab::kKeyChannel) : 0;
}

// Precondition: the property is settable. The text setter takes the value as sent. The integer
// path parses it with TextToInt (fallback 0) and keeps in `written` the value the tuner holds
// after the set, shaped by the entry's type. `written` is filled before the set, but the caller
// uses it only when the set succeeds.
int SetProperty(const DorvexProperty& property, DorvexCall& call, const std::string& value, std::string& written) {
  if (property.set_text != nullptr) {
    written = WrittenName(value);
    return property.set_text(call, value);
  }
  const int32_t number = TextToInt(value, 0);
  written = WrittenInteger(number, property.type);
  return property.set_number(call, number);
}

bool Settable(const DorvexProperty& property) {
  return property.set_number != nullptr || property.set_text != nullptr;
}

}  // namespace

// Checks run in order: tuner found, property known and settable, device reached. Each check that
// fails ends the request there.
void SetDorvexProperty(TTunerRequest& request) {
  if (!request.FindTuner()) return;
  const TTcpAnswer& params = request.Request();
  const std::string name = params.GetParamLower(vocab::kKeyProperty);
  const DorvexProperty* property = FindDorvexProperty(name);
  if (property == nullptr || !Settable(*property)) {
    request.Answer(kCodeUnknownCommand);
    return;
  }
  TBaseTuner& tuner = *request.Tuner();
  TDorvexDevice device(tuner.GetInterface());
  if (!request.Reach(device)) return;

  DorvexCall call{device, ChannelOf(*property, params)};
  std::string written;
  const int code = SetProperty(*property, call, params.GetParam(vocab::kKeyValue), written);
  // Runs before the result code is checked, so a failed set of a tuning property also reports the
  // reception as changed.
  if (property->reception) tuner.ReceptionChanged();
  if (code != 0) {
    request.AnswerDeviceError(kCodeSetFailed, code, device);
    return;
  }
  // Only a successful set updates the cache, keyed by name and channel, with the normalised value.
  tuner.CacheValue(name, call.channel, written);
  const std::string channel_text = std::to_string(call.channel);
  request.Answer(kCodeOk, Pairs(vocab::kKeyTunerId, tuner.Id(), vocab::kKeyChannel, channel_text));
  request.Push(vocab::kPushChanged, Pairs(vocab::kKeyObject, vocab::kObjectTunerState, vocab::kKeyTunerId, tuner.Id(), vocab::kKeyProperty, name, vocab::kKeyValue, written,
                           vocab::kKeyChannel, channel_text));
}

// Unlike a set, an unknown name is answered with the name echoed back under the command key.
void GetDorvexProperty(TTunerRequest& request, double max_age) {
  if (!request.FindTuner()) return;
  const TTcpAnswer& params = request.Request();
  const std::string name = params.GetParamLower(vocab::kKeyProperty);
  const DorvexProperty* property = FindDorvexProperty(name);
  if (property == nullptr) {
    request.Answer(kCodeUnknownCommand, Pairs(vocab::kKeyCommand, name));
    return;
  }
  TBaseTuner& tuner = *request.Tuner();
  const int32_t channel = ChannelOf(*property, params);
  const std::string key = TBaseTuner::CacheKey(name, channel);
  std::string value;
  // The cache is used only when Force is absent or 0, the tuner is not marked unreachable, and
  // GetCachedValue finds an entry within max_age. An unreachable tuner always goes to the device.
  if (params.GetParamInt(vocab::kKeyForce) == 0 && tuner.GetState() != kTunerUnreachable &&
      tuner.GetCachedValue(key, value, max_age)) {
    request.Answer(kCodeOk, Pairs(vocab::kKeyValue, value));
    return;
  }
  TDorvexDevice device(tuner.GetInterface());
  if (!request.Reach(device)) return;

  DorvexCall call{device, channel};
  ItemList list;
  const int code = property->get(call, value, list);
  if (code != 0) {
    request.AnswerDeviceError(kCodeReadFailed, code, device);
    return;
  }
  // Only scalar results are cached; a result that filled the list is answered with it and not
  // cached.
  if (list.Empty()) tuner.PutCachedValue(key, value);
  request.Answer(kCodeOk, Pairs(vocab::kKeyValue, value), &list);
}

}  // namespace korvane
