/*
 * Maps each tuner property id to its read or write call on the device of the property's family.
 * ReadProperty and WriteProperty choose a family's switch from property.family and cast
 * call.device to that family's class, so the device must have been made for the same family by
 * CreatePropertyDevice. A read leaves either one value in `value`, or a list in `list` with
 * `value` cleared, as for a level pair and RDS. Every function passes on the accessor's code (0 on
 * success), and kNoAccessor for an id the family's switch does not handle.
 */
#include "server/property_device.h"

#include <algorithm>

#include "access/dorvex_device.h"
#include "access/ferolo_device.h"
#include "model/text_helpers.h"
#include "protocol/vocabulary.h"
#include "server/written_values.h"

namespace korvane {
namespace {

using Id = TunerPropertyId;

// Shortest ages of the two RDS groups a request may ask for, in seconds.
constexpr int32_t kMinRdsPartAge = 10;
constexpr int32_t kMinRdsFullAge = 60;

// The property belongs to no accessor of the device's family.
constexpr int kNoAccessor = 1;

// The accessor call in the argument has already run, so left and right hold its output. They
// become the "left" and "right" items only for code 0, and `value` is cleared either way, so the
// caller takes the answer from the list.
int ReadPair(int code, const std::string& left, const std::string& right, std::string& value, ItemList& list) {
  if (code == 0) {
    list.SetValue(vocab::kKeyLeft, left);
    list.SetValue(vocab::kKeyRight, right);
  }
  value.clear();
  return code;
}

// Without an RDS copy in the call, the read gives kNoAccessor and touches no list.
int ReadRds(PropertyCall& call, std::string& value, ItemList& list) {
  value.clear();
  if (call.rds == nullptr) return kNoAccessor;
  auto& device = static_cast<TFeroloDevice&>(call.device);
  // A request can lengthen the ages but never shorten them below the minimums. For example,
  // PartAge "3" gives 10, PartAge "30" stays 30, and FullAge "20" gives 60.
  const int32_t part_age = std::max(TextToInt(call.request.Value(vocab::kKeyPartAge), 0), kMinRdsPartAge);
  const int32_t full_age = std::max(TextToInt(call.request.Value(vocab::kKeyFullAge), 0), kMinRdsFullAge);
  const int code = device.ReadRds(*call.rds, part_age, full_age);
  // On failure the list stays as the caller passed it.
  if (code == 0) list = call.rds->GetPropertyList();
  return code;
}

// Display mode, deviation, signal strength and PFC ignore the preset and read the live settings.
int ReadFerolo(Id id, PropertyCall& call, std::string& value, ItemList& list) {
  auto& device = static_cast<TFeroloDevice&>(call.device);
  const int32_t preset = call.sub;
  std::string left, right;
  switch (id) {
    case Id::kFeroloName: return device.GetName(value, preset);
    case Id::kFeroloFrequency: return device.GetFrequency(value, preset);
    case Id::kFeroloInput: return device.GetInput(value, preset);
    case Id::kFeroloDisplayMode: return device.GetDisplayMode(value);
    case Id::kFeroloIfMpx: return device.GetIfMpx(value, preset);
    case Id::kFeroloStereoTreshhold: return device.GetStereoTreshhold(value, preset);
    case Id::kFeroloTestTone: return device.GetTestTone(value, preset);
    case Id::kFeroloRds: return ReadRds(call, value, list);
    case Id::kFeroloAudioLevel: return ReadPair(device.GetAudioLevel(left, right), left, right, value, list);
    case Id::kFeroloDeviation: return device.GetDeviation(value);
    case Id::kFeroloSignalStrength: return device.GetSignalStrength(value);
    case Id::kFeroloPfc: return device.GetPfc(value);
    default: return kNoAccessor;
  }
}

// Only the audio properties use call.sub as their channel; the others read values that have no
// channel.
int ReadDorvex(Id id, PropertyCall& call, std::string& value, ItemList& list) {
  auto& device = static_cast<TDorvexDevice&>(call.device);
  const int channel = call.sub;
  std::string left, right;
  switch (id) {
    case Id::kDorvexName: return device.GetName(value);
    case Id::kDorvexHeadphone: return device.GetHeadphone(value);
    case Id::kDorvexFrequency: return device.GetFrequency(value);
    case Id::kDorvexLoFrequency: return device.GetLoFrequency(value);
    case Id::kDorvexLnb: return device.GetLnb(value);
    case Id::kDorvexPolarisation: return device.GetPolarisation(value);
    case Id::kDorvexDemodMode: return device.GetDemodMode(value);
    case Id::kDorvexDemodRate: return device.GetDemodRate(value);
    case Id::kDorvexDemodPunctureRate: return device.GetDemodPunctureRate(value);
    case Id::kDorvexServiceIds: return device.GetServiceIds(value);
    case Id::kDorvexCToN: return device.GetCToN(value);
    case Id::kDorvexBer: return device.GetBer(value);
    case Id::kDorvexTsRate: return device.GetTsRate(value);
    case Id::kDorvexAudioMode: return device.GetAudioMode(value, channel);
    case Id::kDorvexAudioLevel: return device.GetAudioLevel(value, channel);
    case Id::kDorvexAudioOut: return device.GetAudioOut(value, channel);
    case Id::kDorvexAudioPidmodePid: return device.GetAudioPidmodePid(value, channel);
    case Id::kDorvexAudioInfo: return device.GetAudioInfo(value, channel);
    case Id::kDorvexAudioVolume:
      return ReadPair(device.GetAudioVolume(left, right, channel), left, right, value, list);
    default: return kNoAccessor;
  }
}

// The settable FM properties: texts, flags and numbers each as the
// accessor takes them.
int WriteFerolo(Id id, TFeroloDevice& device, int32_t preset, const std::string& text, int32_t number) {
  // The test tone is switched on by any nonzero number. Properties without a setter here, such as
  // RDS, the audio level or the signal strength, give kNoAccessor.
  switch (id) {
    case Id::kFeroloName: return device.SetName(text, preset);
    case Id::kFeroloFrequency: return device.SetFrequency(number, preset);
    case Id::kFeroloInput: return device.SetInput(number, preset);
    case Id::kFeroloDisplayMode: return device.SetDisplayMode(number);
    case Id::kFeroloIfMpx: return device.SetIfMpx(number, preset);
    case Id::kFeroloStereoTreshhold: return device.SetStereoTreshhold(number, preset);
    case Id::kFeroloTestTone: return device.SetTestTone(number != 0, preset);
    default: return kNoAccessor;
  }
}

// The name takes the text and all the others take the number. Read-only values such as the service
// ids, C/N, BER, TS rate, audio info and audio volume give kNoAccessor.
int WriteDorvex(Id id, TDorvexDevice& device, int channel, const std::string& text, int32_t number) {
  switch (id) {
    case Id::kDorvexName: return device.SetName(text);
    case Id::kDorvexHeadphone: return device.SetHeadphone(number);
    case Id::kDorvexFrequency: return device.SetFrequency(number);
    case Id::kDorvexLoFrequency: return device.SetLoFrequency(number);
    case Id::kDorvexLnb: return device.SetLnb(number);
    case Id::kDorvexPolarisation: return device.SetPolarisation(number);
    case Id::kDorvexDemodMode: return device.SetDemodMode(number);
    case Id::kDorvexDemodRate: return device.SetDemodRate(number);
    case Id::kDorvexDemodPunctureRate: return device.SetDemodPunctureRate(number);
    case Id::kDorvexAudioMode: return device.SetAudioMode(number, channel);
    case Id::kDorvexAudioLevel: return device.SetAudioLevel(number, channel);
    case Id::kDorvexAudioOut: return device.SetAudioOut(number, channel);
    case Id::kDorvexAudioPidmodePid: return device.SetAudioPidmodePid(number, channel);
    default: return kNoAccessor;
  }
}

}  // namespace

// Any family other than kFerolo gets a TDorvexDevice.
std::unique_ptr<TBaseDevice> CreatePropertyDevice(TunerFamily family, InterfacePtr interface) {
  if (family == TunerFamily::kFerolo) return std::make_unique<TFeroloDevice>(std::move(interface));
  return std::make_unique<TDorvexDevice>(std::move(interface));
}

int ReadProperty(const TunerProperty& property, PropertyCall& call, std::string& value, ItemList& list) {
  if (property.family == TunerFamily::kFerolo) return ReadFerolo(property.id, call, value, list);
  return ReadDorvex(property.id, call, value, list);
}

// A name is stored as the tuner keeps it, a flag as it reads back, a number
// as its type holds it; the text of the request is read as a number once.
int WriteProperty(const TunerProperty& property, PropertyCall& call, const std::string& value, std::string& written) {
  // `written` is filled before the write and whatever its result, and the caller decides whether
  // to use it. For example, "1" for a VT_BOOL property gives WrittenFlag(true), while a name keeps
  // its text and is also read as a number that the name setter ignores.
  const int32_t number = TextToInt(value, 0);
  switch (property.type) {
    case VT_BSTR:
      written = WrittenName(value);
      break;
    case VT_BOOL:
      written = WrittenFlag(number != 0);
      break;
    default:
      written = WrittenInteger(number, property.type);
      break;
  }
  // Both the text and the number are passed on, and each setter takes the one its type needs.
  if (property.family == TunerFamily::kFerolo) {
    return WriteFerolo(property.id, static_cast<TFeroloDevice&>(call.device), call.sub, value, number);
  }
  return WriteDorvex(property.id, static_cast<TDorvexDevice&>(call.device), call.sub, value, number);
}

}  // namespace korvane
