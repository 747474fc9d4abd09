/*
 * Tests the tuner classes: their defaults, the value cache with its ages and conditional stores,
 * loading and saving ini sections with the interface keys, reading and writing property lists that
 * may replace the communication interface, taking in what an exchange learnt, and id collisions. A
 * tuner reaches its device through an interface built by NewVEKInterface or NewSNMPInterface; a
 * write that changes the address or road gives it a new interface and drops the cached values and
 * RDS data, while whoever still holds the old interface keeps it. Cache times come from a
 * FixedClock installed by ScopedClock and counted in days, so ages are exact.
 */
#include "model/tuner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "model/interface_factory.h"
#include "model/snmp_interface.h"
#include "support/wait_until.h"
#include "model/vek_interface.h"
#include "model/global_lists.h"
#include "model/model_error.h"
#include "model/model_side.h"
#include "platform/clock.h"
#include "platform/ini_file.h"
#include "support/temp_dir.h"

namespace korvane {
namespace {

using KeyValues = std::vector<std::pair<std::string, std::string>>;

// Turns pairs into "key=value" items in their given order, the form a client sends.
ItemList ListOf(const KeyValues& values) {
  ItemList list;
  for (const auto& [key, value] : values) list.Add(key + "=" + value);
  return list;
}

// A bus tuner whose id is its interface's address id; port 1 and address 5 give "vek_1_5", as the
// address change test shows.
std::shared_ptr<TFeroloTuner> BusTuner(int port, int address) {
  auto tuner = std::make_shared<TFeroloTuner>();
  tuner->SetInterface(NewVEKInterface(port, address));
  tuner->SetText(TElement::kId, tuner->GetInterface()->GetAddressId());
  return tuner;
}

// ---- construction ----

TEST(TunerDefaults, NewTunersAreUnreachableWithoutInterface) {
  // A new tuner has the id "-", no interface and no cache, and is unreachable and idle.
  TFeroloTuner fm;
  EXPECT_EQ(fm.Kind(), "Tuner");
  EXPECT_EQ(fm.Id(), "-");
  EXPECT_EQ(fm.GetTunerType(), "ferolo");
  EXPECT_EQ(fm.GetState(), kTunerUnreachable);
  EXPECT_FALSE(fm.GetBlocked());
  EXPECT_EQ(fm.GetInterface(), nullptr);
  EXPECT_FALSE(fm.HasCache());
  EXPECT_TRUE(fm.IsIdle());
  EXPECT_EQ(fm.LiveFrequency, -1);
  EXPECT_FALSE(fm.LiveTestTone);
  EXPECT_EQ(fm.Rds().GetInt(TRds::kPTY), 0);

  TDorvexTuner sat;
  EXPECT_EQ(sat.GetTunerType(), "dorvex");
  EXPECT_EQ(sat.GetSubType(), "dorvex");
  EXPECT_EQ(sat.LiveDemodRate, 0);
  // Audio channels are counted from 1, so channel 0 throws std::out_of_range; channel 3 starts
  // with the PID value 32.
  EXPECT_EQ(sat.Audio(3).GetValue(TDorvexAudio::kPidmodePid), 32);
  EXPECT_THROW(sat.Audio(0), std::out_of_range);
}

// The type word is matched in any case; an unknown word gives nullptr instead of throwing.
TEST(TunerDefaults, FactoryBuildsTheClassOfTheTypeWordInAnyCase) {
  EXPECT_NE(dynamic_cast<TFeroloTuner*>(CreateTuner("FEROLO").get()), nullptr);
  EXPECT_NE(dynamic_cast<TDorvexTuner*>(CreateTuner("Dorvex").get()), nullptr);
  EXPECT_EQ(CreateTuner("schupo"), nullptr);
}

// Without an interface a tuner is unreachable, never a crash.
TEST(TunerDefaults, NoInterfaceMeansNoBookingPresetAndNoCrash) {
  TFeroloTuner fm;
  EXPECT_EQ(fm.BookingPresetNr(), 0);
  // The error text must also be formed while the tuner has no interface.
  EXPECT_NO_THROW(fm.GetErrorText(10));
  fm.SetInterface(NewVEKInterface(1, 5));
  // Only an FM tuner on the bus gives 64; no interface, an SNMP interface or a satellite tuner on
  // the bus give 0.
  EXPECT_EQ(fm.BookingPresetNr(), 64);
  fm.SetInterface(NewSNMPInterface("10.0.0.1", 161, "a", "b"));
  EXPECT_EQ(fm.BookingPresetNr(), 0);
  TDorvexTuner sat;
  sat.SetInterface(NewVEKInterface(1, 5));
  EXPECT_EQ(sat.BookingPresetNr(), 0);
}

// ---- value cache ----

class TunerCache : public ::testing::Test {
 protected:
  // All cache stamps are read from this clock, so Advance ages every entry by exactly the given
  // fraction of a day.
  std::shared_ptr<FixedClock> clock_ = std::make_shared<FixedClock>(45000.5);
  ScopedClock scope_{clock_};
  TFeroloTuner fm_;
};

// The key lowercases the property name; in a request the PresetId gives the sub number when it is
// above 0, else the Channel does, and a negative or unreadable value gives 0. Request keys
// themselves match in any case.
TEST_F(TunerCache, KeysNamePropertyAndSubNumberInLowerCase) {
  EXPECT_EQ(TBaseTuner::CacheKey("Frequency", 3), "property=frequency subproperty=3");
  struct Case {
    ItemList request;
    std::string key;
  };
  const std::vector<Case> cases = {
      {{"Property=Frequency", "PresetId=5", "Channel=2"}, "property=frequency subproperty=5"},
      {{"Property=audio mode", "PresetId=0", "Channel=2"}, "property=audio mode subproperty=2"},
      {{"property=IF MPX", "presetid=-3", "channel=x"}, "property=if mpx subproperty=0"},
      {{"Property=name"}, "property=name subproperty=0"},
  };
  for (const auto& c : cases) EXPECT_EQ(TBaseTuner::RequestCacheKey(c.request), c.key);
}

TEST_F(TunerCache, EntriesAgeAndAStoreRefreshesThem) {
  const double hour = 1.0 / 24;
  std::string value = "stale";
  EXPECT_FALSE(fm_.GetCachedValue(TBaseTuner::CacheKey("name", 0), value, -1));
  EXPECT_EQ(value, "");

  fm_.CacheValue("Name", 0, "RADIO");
  const std::string key = TBaseTuner::CacheKey("name", 0);
  EXPECT_TRUE(fm_.GetCachedValue(key, value, -1));
  EXPECT_EQ(value, "RADIO");
  EXPECT_FALSE(fm_.GetCachedValue(key, value, 0));  // maximum age 0 finds nothing
  EXPECT_EQ(value, "");
  EXPECT_TRUE(fm_.GetCachedValue("PROPERTY=NAME SUBPROPERTY=0", value, hour));

  clock_->Advance(hour / 2);
  EXPECT_TRUE(fm_.GetCachedValue(key, value, hour));
  clock_->Advance(hour * 0.6);
  EXPECT_FALSE(fm_.GetCachedValue(key, value, hour));
  EXPECT_TRUE(fm_.GetCachedValue(key, value, -1));     // no limit

  fm_.CacheIntValue("name", 0, 42);  // a fresh read replaces and refreshes the entry
  EXPECT_TRUE(fm_.GetCachedValue(key, value, hour));
  EXPECT_EQ(value, "42");

  // Removing the last entry leaves an empty cache in place, so HasCache stays true; only the
  // unreachable state or ClearCache removes it.
  fm_.RemoveCachedValue("NAME", 0);
  EXPECT_FALSE(fm_.GetCachedValue(key, value, -1));
  EXPECT_TRUE(fm_.HasCache());
}

// A value read or written before a change of its entry (a store, a
// removal, the cache emptied) is taken only while the entry is as it was
// found; a change of another entry does not matter.
TEST_F(TunerCache, AValueIsTakenOnlyWhileItsEntryIsAsFound) {
  // Each case takes the entry's stamp, runs a change, then tries a conditional store; any store of
  // the same entry, even of the same text, a removal, or the emptied cache counts as a change, and
  // a change of another entry does not.
  const std::string key = TBaseTuner::CacheKey("frequency", 0);
  struct Case {
    const char* what;
    std::function<void(TBaseTuner& tuner)> meanwhile;
    bool taken;
  } cases[] = {
      {"nothing", [](TBaseTuner&) {}, true},
      {"another entry stored", [](TBaseTuner& tuner) { tuner.CacheValue("name", 0, "Jazz"); }, true},
      {"the entry stored", [](TBaseTuner& tuner) { tuner.CacheValue("frequency", 0, "9000"); }, false},
      {"the same text stored again", [](TBaseTuner& tuner) { tuner.CacheValue("Frequency", 0, "9870"); }, false},
      {"the entry removed", [](TBaseTuner& tuner) { tuner.RemoveCachedValue("frequency", 0); }, false},
      {"the cache emptied", [](TBaseTuner& tuner) { tuner.SetState(kTunerUnreachable); }, false},
  };
  for (const Case& c : cases) {
    // Both with an entry and without one: a stamp taken of an absent entry must still match only
    // while the entry stays absent.
    for (const bool cached_before : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (cached_before ? ", cached before" : ", nothing cached before"));
      TFeroloTuner fm;
      if (cached_before) fm.CacheValue("frequency", 0, "9870");
      const TCacheStamp found = fm.CacheStamp(key);
      c.meanwhile(fm);
      std::string before;
      const bool had = fm.GetCachedValue(key, before, -1);
      // A refused store leaves presence and value exactly as they were after the change in
      // between.
      EXPECT_EQ(fm.PutCachedValueIf(key, "10170", found), c.taken);
      std::string value;
      if (c.taken) {
        EXPECT_TRUE(fm.GetCachedValue(key, value, -1));
        EXPECT_EQ(value, "10170");
      } else {
        EXPECT_EQ(fm.GetCachedValue(key, value, -1), had);
        EXPECT_EQ(value, before);
      }
    }
  }
}

// A running tuner keeps its cache; only the unreachable state drops it, and clearing it again is
// harmless.
TEST_F(TunerCache, UnreachableStateEmptiesTheCache) {
  fm_.CacheValue("frequency", 0, "9060");
  fm_.SetState(kTunerRunning);
  std::string value;
  EXPECT_TRUE(fm_.GetCachedValue(TBaseTuner::CacheKey("frequency", 0), value, -1));
  fm_.SetState(kTunerUnreachable);
  EXPECT_FALSE(fm_.HasCache());
  EXPECT_FALSE(fm_.GetCachedValue(TBaseTuner::CacheKey("frequency", 0), value, -1));
  fm_.ClearCache();  // clearing an absent cache is harmless
  EXPECT_FALSE(fm_.HasCache());
}

// On a satellite tuner a reception change drops only the service ids of sub number 0; other
// properties and the other sub numbers stay.
TEST_F(TunerCache, ReceptionChangeDropsTheServiceIdsOfASatelliteTuner) {
  TDorvexTuner sat;
  sat.CacheValue("service ids", 0, "1,2,3");
  sat.CacheValue("frequency", 0, "1100");
  sat.CacheValue("service ids", 1, "x");
  sat.ReceptionChanged();
  std::string value;
  EXPECT_FALSE(sat.GetCachedValue(TBaseTuner::CacheKey("service ids", 0), value, -1));
  EXPECT_TRUE(sat.GetCachedValue(TBaseTuner::CacheKey("frequency", 0), value, -1));
  EXPECT_TRUE(sat.GetCachedValue(TBaseTuner::CacheKey("service ids", 1), value, -1));

  fm_.CacheValue("service ids", 0, "1");
  fm_.ReceptionChanged();  // nothing for an FM tuner
  EXPECT_TRUE(fm_.GetCachedValue(TBaseTuner::CacheKey("service ids", 0), value, -1));
}

// Recalling preset 5 copies each (property, 5) entry to sub number 0 with a fresh stamp, however
// old it was; a sub number 0 entry with no preset 5 counterpart is removed, and the entries of
// presets 5 and 6 stay. The one-minute limit passes 11 days later only because the copies carry
// the recall time.
TEST_F(TunerCache, RecallCopiesThePresetsCachedValuesToTheLiveOnes) {
  fm_.CacheValue("frequency", 5, "9060");       // cached long ago: still copied
  fm_.CacheValue("test tone", 5, "1");
  clock_->Advance(10);
  fm_.CacheValue("name", 0, "OLD");             // no (name, 5): must go
  fm_.CacheValue("frequency", 0, "8750");
  fm_.CacheValue("input", 0, "1");
  fm_.CacheValue("frequency", 6, "10000");      // another preset: untouched
  clock_->Advance(1);

  fm_.PresetRecalled(5);
  const double minute = 1.0 / 1440;
  std::string value;
  EXPECT_TRUE(fm_.GetCachedValue(TBaseTuner::CacheKey("frequency", 0), value, minute));  // fresh
  EXPECT_EQ(value, "9060");
  EXPECT_TRUE(fm_.GetCachedValue(TBaseTuner::CacheKey("test tone", 0), value, minute));
  EXPECT_EQ(value, "1");
  EXPECT_FALSE(fm_.GetCachedValue(TBaseTuner::CacheKey("name", 0), value, -1));
  EXPECT_FALSE(fm_.GetCachedValue(TBaseTuner::CacheKey("input", 0), value, -1));
  EXPECT_TRUE(fm_.GetCachedValue(TBaseTuner::CacheKey("frequency", 5), value, -1));
  EXPECT_TRUE(fm_.GetCachedValue(TBaseTuner::CacheKey("frequency", 6), value, -1));
  EXPECT_EQ(value, "10000");
}

// A satellite tuner keeps its live entries on a recall, since it has no preset scope to copy from.
TEST_F(TunerCache, RecallOnASatelliteTunerChangesNothing) {
  TDorvexTuner sat;
  sat.CacheValue("frequency", 0, "1");
  sat.PresetRecalled(5);
  std::string value;
  EXPECT_TRUE(sat.GetCachedValue(TBaseTuner::CacheKey("frequency", 0), value, -1));
}

// ---- ini ----

class TunerIni : public ::testing::Test {
 protected:
  // The ini is backed by a real file in a temporary folder, created anew for each test.
  void SetUp() override { ini_ = std::make_unique<IniFile>(dir_.File("Korvane.ini")); }
  void WriteSection(const std::string& section, const KeyValues& values) {
    for (const auto& [key, value] : values) ini_->WriteString(section, key, value);
  }
  test::TempDir dir_;
  std::unique_ptr<IniFile> ini_;
};

// One load-and-save round: the class to build, the section to load, and the keys expected after
// saving, "<missing>" meaning absent.
struct IniCase {
  std::string name;
  std::string type;          // class to build
  KeyValues section;         // file content
  KeyValues saved;           // keys after a save ("<missing>" = absent)
};

// The section is written as "Tuner_VEK_1_X" and loaded under "VEK_1_X"; the id comes out
// lowercased, and the save goes to "Tuner_vek_1_x". The type word is saved in lowercase, a missing
// Type counts as ferolo, a missing road gives a bus interface (port 1, address -1), and keys of
// the road not in use are not written.
TEST_F(TunerIni, SectionsLoadAndSaveWithTheirInterfaceKeys) {
  const std::vector<IniCase> cases = {
      {"bus tuner", "ferolo",
       {{"Type", "ferolo"}, {"Name", "FM 1"}, {"Blocked", "1"}, {"ComType", "vek"}, {"ComPort", "2"},
        {"Address", "17"}},
       {{"Type", "ferolo"}, {"Name", "FM 1"}, {"Blocked", "1"}, {"ComType", "vek"}, {"ComPort", "2"},
        {"Address", "17"}, {"SubType", "<missing>"}}},
      {"type in other case, only defaults", "ferolo",
       {{"Type", "FeRoLo"}},
       {{"Type", "ferolo"}, {"Name", "unbenannt"}, {"Blocked", "0"}, {"ComType", "vek"}, {"ComPort", "1"},
        {"Address", "-1"}}},
      {"no type at all means ferolo", "ferolo", {{"Name", "x"}}, {{"Type", "ferolo"}}},
      {"satellite on snmp", "dorvex",
       {{"Type", "Dorvex"}, {"SubType", "dorvexa"}, {"ComType", "snmp"}, {"Host", "192.168.0.20"},
        {"Port", "1161"}, {"readCommunity", "r"}, {"writeCommunity", "w"}},
       {{"Type", "dorvex"}, {"SubType", "dorvexa"}, {"ComType", "snmp"}, {"Host", "192.168.0.20"},
        {"Port", "1161"}, {"readCommunity", "r"}, {"writeCommunity", "w"}, {"ComPort", "<missing>"}}},
      {"satellite defaults", "dorvex", {{"Type", "dorvex"}},
       {{"SubType", "dorvex"}, {"ComType", "vek"}, {"Blocked", "0"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteSection("Tuner_VEK_1_X", c.section);
    auto tuner = CreateTuner(c.type);
    tuner->LoadFromIni(*ini_, "VEK_1_X");
    EXPECT_EQ(tuner->Id(), "vek_1_x");
    EXPECT_NE(tuner->GetInterface(), nullptr);
    // The loaded section is erased before saving, so every key read afterwards was written by
    // SaveToIni.
    ini_->EraseSection("Tuner_VEK_1_X");
    tuner->SaveToIni(*ini_);
    for (const auto& [key, value] : c.saved)
      EXPECT_EQ(ini_->ReadString("Tuner_vek_1_x", key, "<missing>"), value) << key;
    ini_->EraseSection("Tuner_vek_1_x");
  }
}

// The Type in the file must match the class, and a missing Type counts as ferolo, so a satellite
// tuner refuses it; ComType is matched with its case, so "VEK" and "" are unknown.
TEST_F(TunerIni, WrongTypeAndUnknownComTypeAreRefused) {
  struct Case {
    std::string type;
    KeyValues section;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"ferolo", {{"Type", "dorvex"}, {"Name", "n"}}, "Tuner type does not match INI-Value!"},
      {"dorvex", {{"Name", "n"}}, "Tuner type does not match INI-Value!"},
      {"ferolo", {{"Name", "n"}, {"ComType", "VEK"}}, "Unknown ComType (VEK)"},
      {"ferolo", {{"Name", "n"}, {"ComType", ""}}, "Unknown ComType ()"},
  };
  for (const auto& c : cases) {
    // All cases share one section name, so the previous case's keys are erased first.
    ini_->EraseSection("Tuner_t");
    WriteSection("Tuner_t", c.section);
    auto tuner = CreateTuner(c.type);
    try {
      tuner->LoadFromIni(*ini_, "t");
      ADD_FAILURE() << "no error for " << c.error;
    } catch (const ModelError& error) {
      EXPECT_EQ(std::string(error.what()), c.error);
    }
    // The error comes after the element's own keys were read, so the name is set while the
    // interface stays null.
    EXPECT_EQ(tuner->GetText(TElement::kName), "n");  // the element part is loaded by then
    EXPECT_EQ(tuner->GetInterface(), nullptr);
  }
}

// ---- property lists ----

struct ListCase {
  std::string name;
  KeyValues sent;
  KeyValues expected;  // items of GetPropertyList afterwards ("" = absent)
};

// List keys are matched in any case, an unreadable Blocked gives 0, and a tuner without interface
// and without ComType gets a bus interface with port 0 and address 0, unlike the ini defaults. An
// SNMP list without Port or write community gets 161 and a default community; keys of the other
// road are left out.
TEST(TunerList, ListsAreReadAndWrittenByKey) {
  ScopedClock clock(std::make_shared<FixedClock>(45000.5));
  const std::vector<ListCase> cases = {
      {"bus tuner",
       {{"Id", "vek_2_9"}, {"Name", "FM"}, {"Type", "ferolo"}, {"Blocked", "1"}, {"ComType", "vek"},
        {"ComPort", "2"}, {"Address", "9"}},
       {{"Id", "vek_2_9"}, {"Name", "FM"}, {"Type", "ferolo"}, {"State", "4"}, {"Blocked", "1"},
        {"ComType", "vek"}, {"ComPort", "2"}, {"Address", "9"}, {"Host", ""}}},
      {"no ComType gives a bus interface from the list defaults",
       {{"type", "FEROLO"}, {"blocked", "abc"}},
       {{"Type", "ferolo"}, {"Blocked", "0"}, {"ComType", "vek"}, {"ComPort", "0"}, {"Address", "0"}}},
      {"snmp",
       {{"ComType", "snmp"}, {"Host", "10.1.2.3"}, {"readcommunity", "pub"}},
       {{"ComType", "snmp"}, {"Host", "10.1.2.3"}, {"Port", "161"}, {"readCommunity", "pub"},
        {"writeCommunity", "gosmerk"}, {"ComPort", ""}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TFeroloTuner tuner;
    const ItemList sent = ListOf(c.sent);
    ASSERT_EQ(tuner.SetPropertyList(&sent, false), 0);
    const ItemList got = tuner.GetPropertyList();
    for (const auto& [key, value] : c.expected) {
      if (value.empty()) EXPECT_FALSE(got.HasKey(key)) << key;
      else EXPECT_EQ(got.Value(key), value) << key;
    }
    // A list from GetPropertyList fed to a fresh tuner must give the same list back, so every
    // listed value is also readable.
    TFeroloTuner copy;
    ASSERT_EQ(copy.SetPropertyList(&got, false), 0);
    EXPECT_EQ(copy.GetPropertyList(), got);
  }
}

// The list key is "Sub Type", unlike "SubType" in the ini; the order below is fixed, and a later
// list without that key keeps the sub type.
TEST(TunerList, OrderAndSatelliteSubType) {
  TDorvexTuner sat;
  const ItemList sent{"Id=snmp_10.0.0.9", "Name=Sat", "ComType=snmp", "Host=10.0.0.9", "Sub Type=dorvexa"};
  ASSERT_EQ(sat.SetPropertyList(&sent, false), 0);
  EXPECT_EQ(sat.GetSubType(), "dorvexa");
  const ItemList got = sat.GetPropertyList();
  std::vector<std::string> keys;
  for (size_t i = 0; i < got.Count(); ++i) keys.push_back(got.NameAt(i));
  EXPECT_EQ(keys, (std::vector<std::string>{"Id", "Name", "LastChanged", "Type", "State", "Blocked", "ComType",
                                            "Host", "Port", "readCommunity", "writeCommunity", "Sub Type"}));
  const ItemList keep{"Name=x", "LastChanged=" + got.Value("LastChanged")};
  ASSERT_EQ(sat.SetPropertyList(&keep, false), 0);
  EXPECT_EQ(sat.GetSubType(), "dorvexa");  // missing key keeps the sub type
}

// A list that leaves "ComType" out keeps the tuner's road, and every
// address key it leaves out keeps its value; a tuner without interface
// takes the bus.
TEST(TunerList, AListWithoutComTypeKeepsTheRoad) {
  // ListComType gives the road a list would lead to: its own ComType, else the current
  // interface's, else "vek" for a tuner without interface. A name-only list keeps every SNMP key,
  // and a Port alone changes only the port.
  struct Case {
    const char* what;
    ItemList sent;
    KeyValues expected;
  } cases[] = {
      {"name only", {"Name=Sat neu"},
       {{"ComType", "snmp"}, {"Host", "10.0.0.5"}, {"Port", "1161"}, {"readCommunity", "lesen"},
        {"writeCommunity", "schreiben"}}},
      {"one address key", {"Port=161"},
       {{"ComType", "snmp"}, {"Host", "10.0.0.5"}, {"Port", "161"}, {"readCommunity", "lesen"}}},
      {"another road named", {"ComType=vek", "ComPort=2", "Address=3"},
       {{"ComType", "vek"}, {"ComPort", "2"}, {"Address", "3"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TDorvexTuner sat;
    sat.SetInterface(NewSNMPInterface("10.0.0.5", 1161, "lesen", "schreiben"));
    EXPECT_EQ(sat.ListComType(c.sent), c.expected[0].second);
    ASSERT_EQ(sat.SetPropertyList(&c.sent, true), 0);
    const ItemList got = sat.GetPropertyList();
    for (const auto& [key, value] : c.expected) EXPECT_EQ(got.Value(key), value) << key;
  }
  TFeroloTuner bare;
  EXPECT_EQ(bare.ListComType(ItemList{"Name=x"}), "vek");
}

TEST(TunerList, TunerWithoutInterfaceListsNoComType) {
  TFeroloTuner fm;
  EXPECT_FALSE(fm.GetPropertyList().HasKey("ComType"));
}

// Each refused list returns 1 and leaves name, stamp, interface and type as they were, even where
// the refusal follows a valid key; a null list is refused too.
TEST(TunerList, ForeignTypeOrUnknownComTypeIsRefusedAndKeepsEverything) {
  const std::vector<ItemList> refused = {
      {"Type=dorvex", "Name=new"},
      {"ComType=xyz", "Name=new"},
      {"ComType=VEK", "Name=new"},
      {"ComType=", "Name=new"},
  };
  for (const auto& list : refused) {
    SCOPED_TRACE(list[0]);
    auto fm = BusTuner(1, 5);
    fm->SetText(TElement::kName, "old");
    const auto interface = fm->GetInterface();
    EXPECT_EQ(fm->SetPropertyList(&list, true), 1);
    EXPECT_EQ(fm->GetText(TElement::kName), "old");
    EXPECT_EQ(fm->GetText(TElement::kLastChanged), "");  // not even the stamp is taken over
    EXPECT_EQ(fm->GetInterface(), interface);
    EXPECT_EQ(fm->GetTunerType(), "ferolo");
  }
  TFeroloTuner fm;
  EXPECT_EQ(fm.SetPropertyList(nullptr, true), 1);
}

// On the server the State item is ignored; on the client it is taken, "abc" gives kTunerFree and a
// missing item keeps the state. The cache stays in every case shown except a client State of 4,
// which empties it as the unreachable state does.
TEST(TunerList, TheServerKeepsItsStateAndTheClientTakesTheServers) {
  struct Case {
    ModelSide side;
    std::string state;  // "" = no State item
    int32_t expected;
  };
  const std::vector<Case> cases = {
      {ModelSide::Server, "1", kTunerRunning}, {ModelSide::Server, "4", kTunerRunning},
      {ModelSide::Client, "1", kTunerBooked},  {ModelSide::Client, "abc", kTunerFree},
      {ModelSide::Client, "", kTunerRunning},
  };
  for (const auto& c : cases) {
    ScopedModelSide side(c.side);
    TFeroloTuner fm;
    fm.SetState(kTunerRunning);
    fm.CacheValue("name", 0, "x");
    ItemList list{"Name=n"};
    if (!c.state.empty()) list.Add("State=" + c.state);
    ASSERT_EQ(fm.SetPropertyList(&list, true), 0);
    EXPECT_EQ(fm.GetState(), c.expected) << c.state;
    EXPECT_TRUE(fm.HasCache());
  }
  ScopedModelSide side(ModelSide::Client);
  TFeroloTuner fm;
  fm.CacheValue("name", 0, "x");
  const ItemList unreachable{"State=4"};
  ASSERT_EQ(fm.SetPropertyList(&unreachable, true), 0);
  EXPECT_FALSE(fm.HasCache());
}

// A client's write that changes the bus address names the tuner after the
// new address; a thread still talking over the old interface keeps it.
TEST(TunerList, AddressChangeRenamesAndTheOldInterfaceStaysWithItsHolder) {
  // The old interface stays registered in Interfaces as long as someone holds it; it leaves the
  // registry when the last holder lets go.
  auto fm = BusTuner(1, 5);
  fm->SetText(TElement::kLastChanged, "1");
  InterfacePtr held = fm->GetInterface();
  TComInterface* old_raw = held.get();

  const ItemList write{"Id=vek_1_7", "LastChanged=1", "ComType=vek", "Address=7"};
  ASSERT_EQ(fm->SetPropertyList(&write, false), 0);
  EXPECT_EQ(fm->Id(), "vek_1_7");
  // The write named only the address, so the new interface takes port 1 over from the old one.
  EXPECT_EQ(fm->GetInterface()->GetAddressId(), "vek_1_7");  // port 1 from the old interface
  EXPECT_NE(fm->GetInterface(), held);

  EXPECT_EQ(held->GetAddressId(), "vek_1_5");
  EXPECT_TRUE(Interfaces.Contains(old_raw));
  held.reset();
  EXPECT_FALSE(Interfaces.Contains(old_raw));
}

// Cached values belong to the device that gave them: a write that points the
// tuner at another device drops them, one that keeps the address keeps them.
TEST(TunerList, AddressChangeDropsTheCachedValues) {
  // Keeping the port and the address, even rewritten alongside another key, keeps the cache;
  // another address, port or road drops it. The second item labels each case.
  struct Case {
    ItemList write;
    bool cache_kept;
  } cases[] = {
      {{"LastChanged=1", "Name=Renamed"}, true},
      {{"LastChanged=1", "ComType=vek", "ComPort=1", "Address=5", "Blocked=1"}, true},
      {{"LastChanged=1", "ComType=vek", "Address=7"}, false},
      {{"LastChanged=1", "ComType=vek", "ComPort=2", "Address=5"}, false},
      {{"LastChanged=1", "ComType=snmp", "Host=10.0.0.5"}, false},
  };
  for (const auto& c : cases) {
    auto fm = BusTuner(1, 5);
    fm->SetText(TElement::kLastChanged, "1");
    fm->CacheValue("name", 0, "Radio 1");
    ASSERT_EQ(fm->SetPropertyList(&c.write, false), 0) << c.write[1];
    std::string value;
    EXPECT_EQ(fm->GetCachedValue(TBaseTuner::CacheKey("name", 0), value, -1), c.cache_kept) << c.write[1];
  }
}

// So is the RDS data of an FM tuner: a new device is read afresh.
TEST(TunerList, AddressChangeDropsTheRdsData) {
  // The PS text and the part read time return to "" and 0 only when the address moves; a rename
  // keeps them.
  for (const bool moved : {false, true}) {
    auto fm = BusTuner(1, 5);
    fm->SetText(TElement::kLastChanged, "1");
    fm->Rds().SetText(TRds::kPS, "RADIO 1");
    fm->Rds().SetPartReadTime(40000.5);
    const ItemList write = moved ? ItemList{"LastChanged=1", "Address=7"} : ItemList{"LastChanged=1", "Name=B"};
    ASSERT_EQ(fm->SetPropertyList(&write, false), 0);
    EXPECT_EQ(fm->Rds().GetText(TRds::kPS), moved ? "" : "RADIO 1") << moved;
    EXPECT_EQ(fm->Rds().GetPartReadTime(), moved ? 0 : 40000.5) << moved;
  }
}

// The reader dereferences every interface it gets while 500 writes cycle the address through 0 to
// 119, so an interface never present would crash it; every one must stay on port 1 with the lock
// key "VEK 1".
TEST(TunerList, WritesWhileAnotherThreadUsesTheInterface) {
  auto fm = BusTuner(1, 5);
  std::atomic<bool> stop{false};
  std::thread user([&] {
    while (!stop) {
      const InterfacePtr interface = fm->GetInterface();
      EXPECT_EQ(interface->GetAddressId().rfind("vek_1_", 0), 0u);
      EXPECT_EQ(interface->GetLockKey(), "VEK 1");
    }
  });
  for (int i = 0; i < 500; ++i) {
    const ItemList write{"Address=" + std::to_string(i % 120)};
    ASSERT_EQ(fm->SetPropertyList(&write, true), 0);
  }
  stop = true;
  user.join();
}

// ---- taking in what an exchange learnt ----

// What a thread learnt through the interface it took reaches the tuner
// only while the tuner is reached that way: a new name keeps the road, a
// new address or road does not.
TEST(TunerTakeIn, OnlyWhileTheTunerIsReachedTheSameWay) {
  // TakeIn runs the function and returns true only while the tuner still uses the given interface;
  // a rename or the same address written again keeps it, another address, port or road does not.
  struct Case {
    const char* what;
    ItemList write;  // empty: no write
    bool taken_in;
  } cases[] = {
      {"unchanged", {}, true},
      {"renamed", {"LastChanged=1", "Name=Renamed", "Id=other"}, true},
      {"same address written again", {"LastChanged=1", "ComType=vek", "ComPort=1", "Address=5"}, true},
      {"other address", {"LastChanged=1", "ComType=vek", "Address=7"}, false},
      {"other port", {"LastChanged=1", "ComPort=2"}, false},
      {"other road", {"LastChanged=1", "ComType=snmp", "Host=10.0.0.5"}, false},
  };
  for (const Case& c : cases) {
    auto fm = BusTuner(1, 5);
    fm->SetText(TElement::kLastChanged, "1");
    const InterfacePtr used = fm->GetInterface();
    if (!c.write.Empty()) {
      ASSERT_EQ(fm->SetPropertyList(&c.write, false), 0) << c.what;
    }
    bool ran = false;
    EXPECT_EQ(fm->TakeIn(used.get(), [&] { ran = true; }), c.taken_in) << c.what;
    EXPECT_EQ(ran, c.taken_in) << c.what;
  }
  // Without an interface a given interface is refused, a null one matches; with an interface, a
  // null one is refused.
  TFeroloTuner without_interface;
  EXPECT_FALSE(without_interface.TakeIn(NewVEKInterface(1, 5).get(), [] { ADD_FAILURE() << "ran"; }));
  EXPECT_TRUE(without_interface.TakeIn(nullptr, [] {}));
  auto fm = BusTuner(1, 5);
  EXPECT_FALSE(fm->TakeIn(nullptr, [] { ADD_FAILURE() << "ran"; })) << "an interface came";
}

// A stored write of the tuner (TakeStored, as the commit path applies it)
// that moves it waits for a take-in under way and then empties the cache:
// a value taken in for the old address does not outlive the move.
TEST(TunerTakeIn, ANewInterfaceWaitsForATakeIn) {
  // The move is prepared on a stored copy; TakeStored on the tuner in another thread must then
  // wait behind the running take-in.
  auto fm = BusTuner(1, 5);
  fm->SetText(TElement::kLastChanged, "1");
  const InterfacePtr used = fm->GetInterface();
  auto moved = std::static_pointer_cast<TBaseTuner>(fm->CloneStored());
  const ItemList write{"LastChanged=1", "ComType=vek", "Address=7"};
  ASSERT_EQ(moved->SetPropertyList(&write, false), 0);

  std::atomic<bool> inside{false}, finish{false}, stored{false};
  std::thread take_in([&] {
    fm->TakeIn(used.get(), [&] {
      inside = true;
      while (!finish) std::this_thread::yield();
      // This value is cached after the store began waiting; the store empties the cache once it
      // gets through, so HasCache is false at the end.
      fm->CacheValue("frequency", 0, "9870");
    });
  });
  while (!inside) std::this_thread::yield();
  std::thread store([&] {
    fm->TakeStored(*moved);
    stored = true;
  });
  // Bounded by the store's progress: it either waits for the take-in (a
  // second holder of the road in line) or got through.
  EXPECT_TRUE(test::WaitUntil([&] { return stored || fm->RoadHoldersForTest() > 1; }));
  // Once the store is queued as a second road holder it must not have finished while the take-in
  // still ran.
  EXPECT_FALSE(stored) << "the new interface came while the take-in ran";
  finish = true;
  take_in.join();
  store.join();
  EXPECT_EQ(fm->GetInterface()->GetAddressId(), "vek_1_7");
  EXPECT_FALSE(fm->HasCache());
}

// A deletion of the tuner (RemoveFrom, as the commit path applies it) waits
// for a take-in under way: a take-in that found the tuner listed has it
// listed until it is done, so it never tells of a tuner that is gone.
TEST(TunerTakeIn, ADeletionWaitsForATakeIn) {
  // The same waiting as for a move: RemoveFrom must stay queued until the take-in that found the
  // tuner listed is done.
  ElementList list;
  auto fm = BusTuner(1, 5);
  list.Add(fm);
  const InterfacePtr used = fm->GetInterface();

  std::atomic<bool> inside{false}, finish{false}, left{false};
  bool listed_throughout = false;
  std::thread take_in([&] {
    fm->TakeIn(used.get(), [&] {
      inside = true;
      const bool listed_first = list.Contains(fm);
      while (!finish) std::this_thread::yield();
      listed_throughout = listed_first && list.Contains(fm);
    });
  });
  while (!inside) std::this_thread::yield();
  std::thread deletion([&] {
    fm->RemoveFrom(list);
    left = true;
  });
  EXPECT_TRUE(test::WaitUntil([&] { return left || fm->RoadHoldersForTest() > 1; }));
  EXPECT_FALSE(left) << "the tuner left its list while the take-in ran";
  finish = true;
  take_in.join();
  deletion.join();
  EXPECT_TRUE(listed_throughout);
  EXPECT_FALSE(list.Contains(fm));
}

// ---- ids ----

TEST(TunerIds, CollidingTunerTakesItsAddressId) {
  // A colliding tuner takes its address id and MakeIdUnique returns true; an id already unique is
  // kept and gives false. When the address id is itself taken by a tuner on the same address, or
  // the tuner has no interface to give one, the id stays and the result is false.
  ElementList list;
  auto first = BusTuner(1, 5);
  first->SetText(TElement::kId, "a");
  list.Add(first);

  auto second = BusTuner(1, 6);
  second->SetText(TElement::kId, "a");
  EXPECT_TRUE(second->MakeIdUnique(list));
  EXPECT_EQ(second->Id(), "vek_1_6");

  EXPECT_FALSE(second->MakeIdUnique(list));  // unique now: unchanged
  EXPECT_EQ(second->Id(), "vek_1_6");

  auto third = BusTuner(1, 5);  // same address as `first`, which is named vek_1_5 too
  first->SetText(TElement::kId, "vek_1_5");
  third->SetText(TElement::kId, "vek_1_5");
  EXPECT_FALSE(third->MakeIdUnique(list));
  EXPECT_EQ(third->Id(), "vek_1_5");

  TFeroloTuner bare;
  bare.SetText(TElement::kId, "a");
  list.Add(std::make_shared<TFeroloTuner>());
  first->SetText(TElement::kId, "a");
  EXPECT_FALSE(bare.MakeIdUnique(list));
  EXPECT_EQ(bare.Id(), "a");
}

}  // namespace
}  // namespace korvane
