// The tuner page's property table without widgets: the Live values and
// work preset fields as the texts that travel, and pushed live values
// taken into the tuner they name.
#include "client/core/page_properties.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/preset.h"
#include "model/tuner.h"
#include "model/vek_interface.h"

namespace korvane {
namespace {

namespace pc = property_code;

// Builds an FM tuner with the id "vek_1_12" and a VEK interface on 1, 12. The interface is what
// sets it apart from the interface-less `network` tuner further down, whose pushes skip the preset
// check.
std::shared_ptr<TFeroloTuner> BusFerolo() {
  auto tuner = std::make_shared<TFeroloTuner>();
  tuner->SetText(TElement::kId, "vek_1_12");
  tuner->SetInterface(std::make_shared<TVEKInterface>(1, 12));
  return tuner;
}

// Every live push starts with "Info=changed" and "Object=tuner state". The given items follow in
// order, so each case adds only the TunerId, PresetId, Property, Value or Channel it needs.
ItemList Push(std::initializer_list<std::string> items) {
  ItemList push{"Info=changed", "Object=tuner state"};
  for (const std::string& item : items) push.Add(item);
  return push;
}

TEST(TunerProperties, EveryCodeHasItsNameFamilyAndFollowUp) {
  // One row per property code: its expected name, whether FM (ferolo) and satellite (dorvex)
  // tuners carry it, and the follow-up each family expects after a change.
  struct Case {
    int code;
    const char* name;
    bool ferolo, dorvex;
    FollowUp fm, sat;
  };
  // Nine of the table's sixteen properties are checked row by row. The rest are covered only by
  // the count and the upper-case lookup below.
  const Case cases[] = {
      {pc::kName, "name", true, true, FollowUp::kNone, FollowUp::kNone},
      {pc::kFrequency, "frequency", true, true, FollowUp::kClearRds, FollowUp::kReadServiceIds},
      {pc::kTestTone, "test tone", true, false, FollowUp::kClearRds, FollowUp::kNone},
      {pc::kInput, "input", true, false, FollowUp::kClearRds, FollowUp::kNone},
      {pc::kIfMpx, "if mpx", true, false, FollowUp::kNone, FollowUp::kNone},
      {pc::kStereoTreshhold, "stereo treshhold", true, false, FollowUp::kNone, FollowUp::kNone},
      {pc::kLoFrequency, "lo frequency", false, true, FollowUp::kNone, FollowUp::kReadServiceIds},
      {pc::kDemodPunctureRate, "demod puncture rate", false, true, FollowUp::kNone, FollowUp::kReadServiceIds},
      {pc::kAudioPidmodePid, "audio pidmode pid", false, true, FollowUp::kNone, FollowUp::kTabCaptions},
  };
  TFeroloTuner fm;
  TDorvexTuner sat;
  for (const Case& c : cases) {
    const PageProperty* property = FindPageProperty(c.code);
    ASSERT_NE(property, nullptr) << c.code;
    EXPECT_EQ(property->name, c.name);
    // The name lookup must hand back the very entry the code lookup found, not an equal copy.
    EXPECT_EQ(FindPagePropertyByName(std::string(c.name)), property);
    EXPECT_EQ(HasProperty(fm, *property), c.ferolo) << c.name;
    EXPECT_EQ(HasProperty(sat, *property), c.dorvex) << c.name;
    // A family that lacks the property expects kNone as its follow-up, as with test tone on the
    // satellite tuner.
    EXPECT_EQ(FollowUpOf(*property, fm), c.fm) << c.name;
    EXPECT_EQ(FollowUpOf(*property, sat), c.sat) << c.name;
  }
  EXPECT_EQ(PageProperties().size(), 16u);
  // Name lookup ignores case: "AUDIO LEVEL" finds the entry named "audio level".
  EXPECT_EQ(FindPagePropertyByName("AUDIO LEVEL")->code, pc::kAudioLevel);
  EXPECT_EQ(FindPagePropertyByName("rds"), nullptr) << "a measurement is no page property";
}

TEST(TunerProperties, LiveValuesAndPresetFieldsTravelAsTexts) {
  TFeroloTuner fm;
  EXPECT_EQ(LiveText(fm, pc::kFrequency), "-1") << "unknown until read";
  EXPECT_EQ(LiveText(fm, pc::kTestTone), "0");
  SetLiveText(fm, pc::kTestTone, 0, "1");
  SetLiveText(fm, pc::kName, 0, "Studio A");
  // A text that is no number leaves the numeric live value at 0 afterwards rather than failing.
  SetLiveText(fm, pc::kStereoTreshhold, 0, "abc");
  EXPECT_TRUE(fm.LiveTestTone);
  EXPECT_EQ(LiveText(fm, pc::kName), "Studio A");
  EXPECT_EQ(fm.LiveStereoTreshhold, 0);
  EXPECT_EQ(LiveText(fm, pc::kLnb), "") << "not an FM value";

  TDorvexTuner sat;
  // The third argument is the audio channel. Channels 1 to 3 exist, so channel 4 changes nothing.
  SetLiveText(sat, pc::kAudioLevel, 3, "-7");
  SetLiveText(sat, pc::kAudioLevel, 4, "9");  // no channel 4: nothing
  EXPECT_EQ(sat.Audio(3).GetValue(TDorvexAudio::kLevel), -7);
  EXPECT_EQ(LiveText(sat, pc::kAudioLevel, 3), "-7");
  // An audio value never set reads "-1", like the FM frequency before its first read.
  EXPECT_EQ(LiveText(sat, pc::kAudioMode, 1), "-1");

  TFeroloPreset fm_preset;
  EXPECT_EQ(PresetText(fm_preset, pc::kFrequency), "8750");
  EXPECT_EQ(PresetText(fm_preset, pc::kTestTone), "0");
  TDorvexPreset sat_preset;
  // Preset audio values are per channel too: channel 2 is set here and read back through that same
  // channel.
  sat_preset.Audio(2).SetValue(TDorvexAudio::kPidmodePid, 4011);
  EXPECT_EQ(PresetText(sat_preset, pc::kAudioPidmodePid, 2), "4011");
  EXPECT_EQ(PresetText(sat_preset, pc::kDemodRate), "1250");
}

// Every pushed live value reaches the Live values of the tuner it names,
// whether it is shown or not, but only for the preset they mirror.
TEST(TunerProperties, PushedLiveValuesGoToTheTunerTheyName) {
  // `applied` is whether ApplyLivePush returned a value. `frequency` is the tuner's frequency text
  // afterwards, "-1" when nothing was taken.
  struct Case {
    const char* what;
    ItemList push;
    int mirrored_preset;
    bool applied;
    std::string frequency;  // LiveFrequency afterwards
  };
  const std::vector<Case> cases = {
      {"current settings", Push({"TunerId=vek_1_12", "PresetId=0", "Property=frequency", "Value=9950"}), 0, true,
       "9950"},
      {"property name in any case", Push({"PresetId=0", "Property=Frequency", "Value=9960"}), 0, true, "9960"},
      {"another preset than mirrored", Push({"PresetId=3", "Property=frequency", "Value=9950"}), 0, false, "-1"},
      {"the mirrored tuner preset", Push({"PresetId=3", "Property=frequency", "Value=9950"}), 3, true, "9950"},
      {"a measurement", Push({"PresetId=0", "Property=rds", "Value=1"}), 0, false, "-1"},
      {"a satellite property", Push({"PresetId=0", "Property=lnb", "Value=1"}), 0, false, "-1"},
  };
  for (const Case& c : cases) {
    // A fresh bus tuner for each case, so no case sees a value left by an earlier one.
    auto tuner = BusFerolo();
    const auto applied = ApplyLivePush(*tuner, c.push, c.mirrored_preset);
    EXPECT_EQ(applied.has_value(), c.applied) << c.what;
    EXPECT_EQ(LiveText(*tuner, pc::kFrequency), c.frequency) << c.what;
  }

  // A networked FM tuner has no presets of its own: every value counts.
  TFeroloTuner network;
  // PresetId 7 against mirrored preset 0 is still applied, because this tuner has no interface and
  // so no preset check.
  ASSERT_TRUE(ApplyLivePush(network, Push({"PresetId=7", "Property=test tone", "Value=1"}), 0));
  EXPECT_TRUE(network.LiveTestTone);
  // A push with neither TunerId nor PresetId is still applied. The returned value names the
  // property that changed.
  auto named = ApplyLivePush(network, Push({"Property=name", "Value=NEU"}), 0);
  ASSERT_TRUE(named);
  EXPECT_EQ(named->code, pc::kName);
  EXPECT_EQ(network.LiveName, "NEU");
}

TEST(TunerProperties, PushedAudioValuesNeedAChannelOneToThree) {
  TDorvexTuner sat;
  const auto level = ApplyLivePush(sat, Push({"Property=audio level", "Value=-3", "Channel=2"}), 0);
  ASSERT_TRUE(level);
  EXPECT_EQ(level->code, pc::kAudioLevel);
  EXPECT_EQ(level->channel, 2);
  EXPECT_EQ(sat.Audio(2).GetValue(TDorvexAudio::kLevel), -3);
  EXPECT_FALSE(ApplyLivePush(sat, Push({"Property=audio level", "Value=5", "Channel=4"}), 0));
  EXPECT_FALSE(ApplyLivePush(sat, Push({"Property=audio mode", "Value=2"}), 0)) << "no channel";
  // The satellite tuner takes a PresetId that does not match the mirrored one. A property without
  // channels reports channel 0.
  const auto rate = ApplyLivePush(sat, Push({"Property=demod rate", "Value=27500", "PresetId=9"}), 0);
  ASSERT_TRUE(rate) << "satellite values have no preset check";
  EXPECT_EQ(sat.LiveDemodRate, 27500);
  EXPECT_EQ(rate->channel, 0);
}

}  // namespace
}  // namespace korvane
