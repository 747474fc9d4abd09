#pragma once
// The settings an operator edits on the tuner page, in one table. Every
// edit is known by its property code (1..16); the table gives the name the
// server knows the property by, the families that have it, whether it
// addresses an audio channel and what follows a transmitted change.
//
// Beside the table:
//  - the tuner's Live values (the client's mirror of the settings last read
//    from or sent to the server) and the work preset's fields, both read
//    and written as the texts that travel (the name as it stands, numbers in
//    decimal, the test tone "1"/"0"), so comparing and sending need no
//    cases;
//  - the pushed live value ("changed" with Object "tuner state") applied to
//    the Live values of the tuner it names.
// The wire names come from the model's property table.
// No widgets: tested as plain functions.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/item_list.h"

namespace korvane {

class TBaseTuner;
class TBasePreset;

namespace property_code {
inline constexpr int kAll = -1;  // every property of the family (loading a preset)
inline constexpr int kNone = 0;  // nothing pending
inline constexpr int kName = 1;
inline constexpr int kFrequency = 2;
inline constexpr int kTestTone = 3;
inline constexpr int kInput = 4;
inline constexpr int kIfMpx = 5;
inline constexpr int kStereoTreshhold = 6;
inline constexpr int kLoFrequency = 7;
inline constexpr int kLnb = 8;
inline constexpr int kPolarisation = 9;
inline constexpr int kDemodMode = 10;
inline constexpr int kDemodRate = 11;
inline constexpr int kDemodPunctureRate = 12;
inline constexpr int kAudioMode = 13;
inline constexpr int kAudioLevel = 14;
inline constexpr int kAudioOut = 15;
inline constexpr int kAudioPidmodePid = 16;
}  // namespace property_code

// What the tuner page does after a change of the property was sent.
enum class FollowUp {
  kNone,
  kClearRds,        // FM: the RDS display belonged to the old reception
  kReadServiceIds,  // satellite: the services follow the reception
  kTabCaptions,     // satellite: the audio tab captions show the channel
};

struct PageProperty {
  int code;
  std::string_view name;   // Property of get/set ferolo and get/set dorvex
  std::string_view label;  // the control as the page labels it
  bool ferolo;
  bool dorvex;
  bool audio;  // carries Channel
  FollowUp ferolo_follow_up;
  FollowUp dorvex_follow_up;
};

// Codes 1..16 in order.
std::span<const PageProperty> PageProperties();
const PageProperty* FindPageProperty(int code);
// By its name, letter case ignored.
const PageProperty* FindPagePropertyByName(std::string_view name);
// Whether the tuner's family has the property.
bool HasProperty(const TBaseTuner& tuner, const PageProperty& property);
// What follows a sent change of the property on this tuner.
FollowUp FollowUpOf(const PageProperty& property, const TBaseTuner& tuner);
bool IsFerolo(const TBaseTuner& tuner);
bool IsDorvex(const TBaseTuner& tuner);
// The tuner has presets of its own (an FM tuner on the bus: 1..63).
bool HasTunerPresets(const TBaseTuner& tuner);
// False for a satellite tuner without frequency, LNB and demodulator
// control ("dorvexa"): it never reports its reception and takes none.
bool HasReceptionControl(const TBaseTuner& tuner);

// The control of the property as the page names it to the operator; an
// audio value with its channel: "PID (Kanal 2)".
std::string ControlName(const PageProperty& property, int channel);

// One value of a tuner's settings as it is sent: its property code, the
// audio channel (1..3 for the audio codes, else 0) and the text.
struct PageValue {
  int code = 0;
  int channel = 0;
  std::string text;
};
// The values of a stored preset that a change of property `code` (-1: all
// of the preset's family) would send: an audio value of the preset's
// channel 1 for the tuner's channel `channel` (code above 0), or of each
// channel n for channel n (-1). None for code 0.
std::vector<PageValue> PresetValues(const TBasePreset& preset, int code, int channel);

// The Live value of the property as the text that is sent (`channel` 1..3
// for the audio codes); "" for a code the tuner does not have.
std::string LiveText(const TBaseTuner& tuner, int code, int channel = 1);
// Sets the Live value from such a text (numbers: 0 when none).
void SetLiveText(TBaseTuner& tuner, int code, int channel, const std::string& text);
// The work preset's value of the property; the audio codes read the
// preset's channel `channel`.
std::string PresetText(const TBasePreset& preset, int code, int channel = 1);

// A pushed live value taken into a tuner's Live values.
struct AppliedLiveValue {
  int code = 0;
  int channel = 0;  // 1..3 for the audio codes, else 0
};
// Applies a live-value push to the tuner it names. Taken are the page's
// properties of the tuner's family; an FM tuner with presets of its own
// takes only values of the preset its Live values mirror
// (`mirrored_preset`, 0 = current settings); an audio value only for
// channels 1..3. None when nothing was taken.
std::optional<AppliedLiveValue> ApplyLivePush(TBaseTuner& tuner, const ItemList& push, int mirrored_preset);


}  // namespace korvane
