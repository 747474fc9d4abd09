// CloneStored and TakeStored: a change is tried on a copy of an element's
// stored values, and the element takes the copy's values once the change
// is stored. The copy holds every stored value exactly (what the ini
// section holds, the empty ones too); the element keeps its runtime state.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/booking.h"
#include "model/global_lists.h"
#include "model/preset.h"
#include "model/tuner.h"
#include "platform/ini_file.h"

namespace korvane {
namespace {

// One element of each class, with values a list would not give it: empty
// communities, an unusual Blocked, a sub type, audio channels, a booking
// whose weekly rule has no day.
constexpr char kIni[] =
    "[Tuner_vek_1_7]\r\nLastChanged=46000,5\r\nName=Eins\r\nComment=\r\nType=ferolo\r\nBlocked=3\r\n"
    "ComType=vek\r\nComPort=1\r\nAddress=7\r\n"
    "[Tuner_snmp_10.0.0.9]\r\nLastChanged=46000,75\r\nName=Sat\r\nType=dorvex\r\nSubType=dorvexa\r\n"
    "ComType=snmp\r\nHost=10.0.0.9\r\nPort=1161\r\nReadCommunity=\r\nWriteCommunity=\r\n"
    "[Preset_p1]\r\nLastChanged=46000,25\r\nName=\r\nType=ferolo\r\nRF_Frequency=9950\r\n"
    "[Preset_sat]\r\nLastChanged=46000,25\r\nName=Astra\r\nType=dorvex\r\nRF_Freq=11700\r\n"
    "Audio1_Mode=1\r\nAudio1_Level=7\r\nAudio2_Mode=0\r\nAudio3_PidmodePid=99\r\n"
    "[Booking_weekly]\r\nLastChanged=46000,125\r\nName=Woche\r\nComment=jede Woche\r\nStartDate=01.01.2020\r\n"
    "EndDate=01.01.2021\r\nStartTime=10:00:00\r\nEndTime=11:30:00\r\nIntervallType=2\r\n"
    "IntervallWeeklyEveryWeek=2\r\nIntervallWeeklyWDays=0000000\r\nUnlimited=0\r\nTunerId=vek_1_7\r\n"
    "PresetId=p1\r\nActive=0\r\nDeleteExpired=0\r\n";

struct Loaded {
  const char* id;
  ElementPtr (*create)();
};

const std::vector<Loaded> kLoaded = {
    {"vek_1_7", [] { return ElementPtr(CreateTuner("ferolo")); }},
    {"snmp_10.0.0.9", [] { return ElementPtr(CreateTuner("dorvex")); }},
    {"p1", [] { return ElementPtr(CreatePreset("ferolo")); }},
    {"sat", [] { return ElementPtr(CreatePreset("dorvex")); }},
    {"weekly", [] { return ElementPtr(std::make_shared<TBooking>()); }},
};

ElementPtr Load(const Loaded& loaded, IniFile& ini) {
  ElementPtr element = loaded.create();
  element->LoadFromIni(ini, loaded.id);
  return element;
}

// The property list without the runtime state.
ItemList StoredList(const TElement& element) {
  ItemList list = element.GetPropertyList();
  if (const int state = list.IndexOfName("State"); state >= 0) list.Delete(static_cast<size_t>(state));
  return list;
}

// The element's ini section as it writes it, with its own stamp.
std::vector<std::pair<std::string, std::string>> Section(TElement& element) {
  const std::string stamp = element.GetText(TElement::kLastChanged);
  const auto ini = IniFile::FromBytes("");
  element.SaveToIni(*ini);
  element.SetText(TElement::kLastChanged, stamp);
  auto values = ini->ReadSectionValues(element.SectionName());
  for (auto& [key, value] : values) {
    if (key == "LastChanged") value = stamp;
  }
  return values;
}

class StoredCopyTest : public ::testing::Test {
 protected:
  void SetUp() override { CreateLists(); }
  void TearDown() override { FreeLists(); }
  std::unique_ptr<IniFile> ini_ = IniFile::FromBytes(kIni);
};

TEST_F(StoredCopyTest, ACopyHoldsEveryStoredValueExactly) {
  for (const Loaded& loaded : kLoaded) {
    SCOPED_TRACE(loaded.id);
    const ElementPtr element = Load(loaded, *ini_);
    const ElementPtr copy = element->CloneStored();
    EXPECT_NE(copy, element);
    EXPECT_EQ(typeid(*copy), typeid(*element));
    EXPECT_EQ(StoredList(*copy), StoredList(*element));
    EXPECT_EQ(Section(*copy), Section(*element));
  }
}

// A change tried on the copy leaves the element as it was: a refused change
// needs no undo.
TEST_F(StoredCopyTest, AChangeOfTheCopyLeavesTheElementAlone) {
  for (const Loaded& loaded : kLoaded) {
    SCOPED_TRACE(loaded.id);
    const ElementPtr element = Load(loaded, *ini_);
    const ItemList before = StoredList(*element);
    const auto section = Section(*element);
    const ElementPtr copy = element->CloneStored();
    ItemList change;
    change.Add("LastChanged=" + element->GetText(TElement::kLastChanged));
    change.Add("Name=Neu");
    change.Add("ComType=vek");
    change.Add("ComPort=2");
    change.Add("Address=9");
    change.Add("IntervallWeeklyWDays=0100000");  // a booking's rule needs a day
    ASSERT_EQ(copy->SetPropertyList(&change, false), 0);
    EXPECT_EQ(copy->GetText(TElement::kName), "Neu");
    EXPECT_EQ(StoredList(*element), before);
    EXPECT_EQ(Section(*element), section);
  }
}

// The element takes every stored value of a changed copy and keeps what is
// its own at run time.
TEST_F(StoredCopyTest, TheElementTakesTheCopysValuesAndKeepsItsRuntimeState) {
  for (const Loaded& loaded : kLoaded) {
    SCOPED_TRACE(loaded.id);
    const ElementPtr element = Load(loaded, *ini_);
    const ElementPtr copy = element->CloneStored();
    ItemList change;
    change.Add("Name=Neu");
    change.Add("Comment=");
    change.Add("IntervallWeeklyWDays=0100000");
    ASSERT_EQ(copy->SetPropertyList(&change, true), 0);
    element->TakeStored(*copy);
    EXPECT_EQ(StoredList(*element), StoredList(*copy));
    EXPECT_EQ(Section(*element), Section(*copy));
  }
}

TEST_F(StoredCopyTest, ATunerKeepsItsStateAndItsCacheUnlessItsAddressChanged) {
  const auto tuner = std::static_pointer_cast<TBaseTuner>(Load(kLoaded[0], *ini_));
  tuner->SetState(kTunerPrepared);
  tuner->CacheValue("frequency", 0, "9950");

  const auto renamed = tuner->CloneStored();
  ItemList name;
  name.Add("Name=Zwei");
  ASSERT_EQ(renamed->SetPropertyList(&name, true), 0);
  tuner->TakeStored(*renamed);
  EXPECT_EQ(tuner->GetState(), kTunerPrepared);
  EXPECT_TRUE(tuner->HasCache());

  const auto moved = tuner->CloneStored();
  ItemList address;
  address.Add("Address=8");
  ASSERT_EQ(moved->SetPropertyList(&address, true), 0);
  tuner->TakeStored(*moved);
  EXPECT_EQ(tuner->GetState(), kTunerPrepared);
  std::string value;
  EXPECT_FALSE(tuner->GetCachedValue(TBaseTuner::CacheKey("frequency", 0), value, -1));
}

TEST_F(StoredCopyTest, ABookingKeepsItsState) {
  const auto booking = std::static_pointer_cast<TBooking>(Load(kLoaded[4], *ini_));
  booking->SetState(bsRunning);
  const auto copy = booking->CloneStored();
  EXPECT_EQ(std::static_pointer_cast<TBooking>(copy)->GetState(), bsWaiting);
  booking->TakeStored(*copy);
  EXPECT_EQ(booking->GetState(), bsRunning);
}

// A renamed element's lists find it under its new id.
TEST_F(StoredCopyTest, AListFindsAnElementUnderTheIdItTook) {
  const ElementPtr preset = Load(kLoaded[2], *ini_);
  Presets.Add(preset);
  const ElementPtr copy = preset->CloneStored();
  copy->SetText(TElement::kId, "p2");
  preset->TakeStored(*copy);
  EXPECT_EQ(FindElement("p2", Presets), preset);
  EXPECT_EQ(FindElement("p1", Presets), nullptr);
}

}  // namespace
}  // namespace korvane
