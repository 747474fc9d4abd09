// The tuner property tables: each family's names as the clients send them,
// their scopes, the lookups by name and by value number, and the agreement
// of every row with the value number table (a settable property is written
// in the type its value number is written in; a read-only one is a
// measurement).
#include "model/tuner_properties.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "model/value_numbers.h"

namespace korvane {
namespace {

using Id = TunerPropertyId;

// Collects the names in table order, so the expectations below also pin the order of the rows
// within each scope.
std::vector<std::string> NamesOf(TunerFamily family, PropertyScope scope) {
  std::vector<std::string> names;
  for (const TunerProperty& property : TunerProperties(family)) {
    if (property.scope == scope) names.emplace_back(property.name);
  }
  return names;
}

// Names are compared as exact strings in table order; the FM family has no audio channel
// properties and the satellite family has no tuner preset ones.
TEST(TunerProperties, EachFamilyHasItsNamesByScope) {
  using Names = std::vector<std::string>;
  const TunerFamily fm = TunerFamily::kFerolo;
  const TunerFamily sat = TunerFamily::kDorvex;
  EXPECT_EQ(NamesOf(fm, PropertyScope::kTunerPreset),
            (Names{"name", "frequency", "input", "if mpx", "stereo treshhold", "test tone"}));
  EXPECT_EQ(NamesOf(fm, PropertyScope::kLiveSetting), (Names{"display mode"}));
  EXPECT_EQ(NamesOf(fm, PropertyScope::kMeasurement),
            (Names{"rds", "audio level", "deviation", "signal strength", "pfc"}));
  EXPECT_TRUE(NamesOf(fm, PropertyScope::kAudioChannel).empty());
  EXPECT_EQ(NamesOf(sat, PropertyScope::kLiveSetting),
            (Names{"name", "headphone", "frequency", "lo frequency", "lnb", "polarisation", "demod mode",
                   "demod rate", "demod puncture rate"}));
  EXPECT_EQ(NamesOf(sat, PropertyScope::kMeasurement), (Names{"service ids", "c to n", "ber", "ts rate"}));
  EXPECT_EQ(NamesOf(sat, PropertyScope::kAudioChannel),
            (Names{"audio mode", "audio level", "audio out", "audio pidmode pid", "audio info", "audio volume"}));
  EXPECT_TRUE(NamesOf(sat, PropertyScope::kTunerPreset).empty());
}

// The lookup ignores case ("Audio Level" is found) but not surrounding spaces, and finds only
// names of the given family; "audio level" is a read-only row for FM and a settable one for the
// satellite.
TEST(TunerProperties, FindByNameStaysInItsFamily) {
  const TunerProperty* fm_level = FindTunerProperty(TunerFamily::kFerolo, "Audio Level");
  ASSERT_NE(fm_level, nullptr);
  EXPECT_EQ(fm_level->id, Id::kFeroloAudioLevel);
  EXPECT_FALSE(fm_level->Settable());
  const TunerProperty* sat_level = FindTunerProperty(TunerFamily::kDorvex, "audio level");
  ASSERT_NE(sat_level, nullptr);
  EXPECT_EQ(sat_level->id, Id::kDorvexAudioLevel);
  EXPECT_TRUE(sat_level->Settable());
  EXPECT_EQ(FindTunerProperty(TunerFamily::kDorvex, "rds"), nullptr);
  EXPECT_EQ(FindTunerProperty(TunerFamily::kFerolo, "lnb"), nullptr);
  EXPECT_EQ(FindTunerProperty(TunerFamily::kFerolo, "frequency "), nullptr);
  EXPECT_EQ(FindTunerProperty(TunerFamily::kFerolo, ""), nullptr);
}

// An audio channel property answers the value number of each of its channels, so both 528 and 530
// give "audio mode"; a number outside every row of the family, or a number of another family,
// gives nullptr.
TEST(TunerProperties, FindByValueNumberTakesEveryAudioChannel) {
  const struct {
    TunerFamily family;
    int32_t number;
    const char* name;  // nullptr: none
  } cases[] = {
      {TunerFamily::kFerolo, value_number::kFeroloFrequency, "frequency"},
      {TunerFamily::kFerolo, value_number::kDisplayMode, "display mode"},
      {TunerFamily::kFerolo, value_number::kRdsTp, "rds"},
      {TunerFamily::kFerolo, value_number::kDorvexFrequency, nullptr},
      {TunerFamily::kDorvex, value_number::kDorvexFrequency, "frequency"},
      {TunerFamily::kDorvex, 528, "audio mode"},
      {TunerFamily::kDorvex, 530, "audio mode"},
      {TunerFamily::kDorvex, 533, "audio level"},
      {TunerFamily::kDorvex, 570, "audio info"},
      {TunerFamily::kDorvex, 531, nullptr},
      {TunerFamily::kDorvex, value_number::kDeviceType, nullptr},
  };
  for (const auto& c : cases) {
    const TunerProperty* found = FindTunerPropertyByValueNumber(c.family, c.number);
    // A null name marks a number that must find no property in that family.
    if (c.name == nullptr) {
      EXPECT_EQ(found, nullptr) << c.number;
    } else {
      ASSERT_NE(found, nullptr) << c.number;
      EXPECT_EQ(found->name, c.name) << c.number;
    }
  }
}

// Channel 1 of the level is 532 and channel 3 is 534, so each channel adds one to the number of
// channel 1; channels 0 and 4 lie outside and give -1, and a property without channels keeps its
// single number whatever the channel.
TEST(TunerProperties, AudioChannelNumbersFollowTheChannel) {
  const TunerProperty& level = TunerPropertyOf(Id::kDorvexAudioLevel);
  EXPECT_EQ(PropertyValueNumber(level, 1), 532);
  EXPECT_EQ(PropertyValueNumber(level, 3), 534);
  EXPECT_EQ(PropertyValueNumber(level, 0), -1);
  EXPECT_EQ(PropertyValueNumber(level, 4), -1);
  EXPECT_EQ(PropertyValueNumber(TunerPropertyOf(Id::kDorvexAudioPidmodePid), 2), 541);
  EXPECT_EQ(PropertyValueNumber(TunerPropertyOf(Id::kDorvexFrequency), 2), value_number::kDorvexFrequency);
}

// Every row against the value number table: the number exists and belongs
// to the family (the display mode is the one general setting), a settable
// property is written as its number is, a read-only one is a measurement.
TEST(TunerProperties, RowsAgreeWithTheValueNumbers) {
  // Ids are gathered over both families, so an id used twice anywhere fails; names are checked per
  // family only, since both families share names such as "frequency".
  std::set<int> ids;
  for (const TunerFamily family : {TunerFamily::kFerolo, TunerFamily::kDorvex}) {
    std::set<std::string_view> names;
    for (const TunerProperty& property : TunerProperties(family)) {
      SCOPED_TRACE(std::string(property.name));
      EXPECT_EQ(property.family, family);
      // TunerPropertyOf must give back this very table row, not a row with equal contents.
      EXPECT_EQ(&TunerPropertyOf(property.id), &property);
      EXPECT_TRUE(ids.insert(static_cast<int>(property.id)).second);
      EXPECT_TRUE(names.insert(property.name).second);
      const ValueNumberInfo* row = FindValueNumber(property.value_number);
      ASSERT_NE(row, nullptr);
      const ValueFamily expected = family == TunerFamily::kFerolo ? ValueFamily::kFerolo : ValueFamily::kDorvex;
      // The display mode uses a number outside the FM family, so only its family check is skipped.
      if (property.id != Id::kFeroloDisplayMode) {
        EXPECT_EQ(FamilyOf(property.value_number), expected);
      }
      // A settable row must match the value table's setting in its written type; a read-only row
      // must be a measurement and may not sit in a scope that a preset or a live setting writes.
      if (property.Settable()) {
        EXPECT_EQ(row->kind, ValueKind::kSetting);
        EXPECT_EQ(property.type, row->written_as);
      } else {
        EXPECT_EQ(row->kind, ValueKind::kMeasurement);
        EXPECT_NE(property.scope, PropertyScope::kTunerPreset);
        EXPECT_NE(property.scope, PropertyScope::kLiveSetting);
      }
    }
  }
  // Since each id was unique, this count means one row per enumerator, provided the ids run from
  // zero up to kDorvexAudioVolume.
  EXPECT_EQ(ids.size(), static_cast<size_t>(Id::kDorvexAudioVolume) + 1);
}

// FollowsUp says what a write of the property sets off: an FM frequency write asks for RDS to be
// read again, the test tone only changes the reception, and the satellite name and audio level set
// off neither.
TEST(TunerProperties, WritesThatChangeTheReceptionSayWhatFollows) {
  EXPECT_TRUE(TunerPropertyOf(Id::kFeroloFrequency).FollowsUp(kRdsReadAgain));
  EXPECT_TRUE(TunerPropertyOf(Id::kFeroloInput).FollowsUp(kReceptionChanged));
  EXPECT_FALSE(TunerPropertyOf(Id::kFeroloTestTone).FollowsUp(kRdsReadAgain));
  EXPECT_TRUE(TunerPropertyOf(Id::kFeroloTestTone).FollowsUp(kReceptionChanged));
  EXPECT_TRUE(TunerPropertyOf(Id::kDorvexDemodRate).FollowsUp(kReceptionChanged));
  EXPECT_FALSE(TunerPropertyOf(Id::kDorvexDemodRate).FollowsUp(kRdsReadAgain));
  EXPECT_FALSE(TunerPropertyOf(Id::kDorvexName).FollowsUp(kReceptionChanged));
  EXPECT_FALSE(TunerPropertyOf(Id::kDorvexAudioLevel).FollowsUp(kReceptionChanged));
}

}  // namespace
}  // namespace korvane
