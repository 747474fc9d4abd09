// Address part of the tuner interfaces: ids, lock keys, property lists, ini
// sections, defaults, creation by ComType word, cloning, the registry and the
// address checks that keep bad addresses off the wire.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/interface_errors.h"
#include "model/interface_factory.h"
#include "model/ipv4_host.h"
#include "model/global_lists.h"
#include "model/model_error.h"
#include "platform/ini_file.h"
#include "support/temp_dir.h"

namespace korvane {
namespace {

// Builds an SNMP interface from the values most tests use. Its default port and community texts
// equal what a default-constructed TSNMPInterface writes out, so tests that compare against the
// built-in defaults agree with objects made here.
std::unique_ptr<TSNMPInterface> Snmp(std::string host, int port = 161,
                                     std::string read = "tarvil", std::string write = "gosmerk") {
  return std::make_unique<TSNMPInterface>(std::move(host), port, std::move(read), std::move(write));
}

// Copies the entries out as "Key=Value" texts in list order, so EXPECT_EQ compares whole lists and
// also checks their order.
std::vector<std::string> Items(const ItemList& list) { return list.Items(); }

// --- identity -------------------------------------------------------------

struct IdentityCase {
  // The interface under test. The pointer is shared so that VEK and SNMP objects fit into one
  // array of cases.
  std::shared_ptr<TComInterface> iface;
  // Expected id: the lower-case type word, then each address part after an underscore. VEK port 1,
  // address 12 gives "vek_1_12", and zero or negative parts are kept as they are.
  std::string address_id;
  // Expected lock key: the upper-case type word, a space, then only what names the shared line.
  // For VEK that is the COM port without the bus address, so every tuner on port 1 gets "VEK 1";
  // for SNMP it is the host text.
  std::string lock_key;
};

// An empty host still yields the type part, "snmp_" and "SNMP ", so neither text is ever empty.
TEST(InterfaceIdentity, AddressIdAndLockKey) {
  const IdentityCase cases[] = {
      {std::make_shared<TVEKInterface>(1, 12), "vek_1_12", "VEK 1"},
      {std::make_shared<TVEKInterface>(1, -1), "vek_1_-1", "VEK 1"},
      {std::make_shared<TVEKInterface>(12, 0), "vek_12_0", "VEK 12"},
      {std::make_shared<TVEKInterface>(), "vek_0_0", "VEK 0"},
      {Snmp("192.168.0.20"), "snmp_192.168.0.20", "SNMP 192.168.0.20"},
      // The id folds case (ASCII only), the lock key keeps the host as stored.
      {Snmp("Tuner.EXAMPLE"), "snmp_tuner.example", "SNMP Tuner.EXAMPLE"},
      {Snmp("\xC3\x84X"), "snmp_\xC3\x84x", "SNMP \xC3\x84X"},
      {Snmp(""), "snmp_", "SNMP "},
  };
  // Each case checks both texts, because a change to one builder must not silently move the other.
  for (const auto& c : cases) {
    EXPECT_EQ(c.iface->GetAddressId(), c.address_id);
    EXPECT_EQ(c.iface->GetLockKey(), c.lock_key);
  }
}

// With the id folded but the lock key kept as stored, these two objects count as one entry in id
// lookups, yet they take separate key locks.
TEST(InterfaceIdentity, HostsDifferingInCaseShareIdButNotLockKey) {
  auto lower = Snmp("abc.example");
  auto upper = Snmp("ABC.example");
  EXPECT_EQ(lower->GetAddressId(), upper->GetAddressId());
  EXPECT_NE(lower->GetLockKey(), upper->GetLockKey());
}

// These are fixed values per class and do not come from the address. A default object of each
// class reports them.
TEST(InterfaceIdentity, ComTypeAndBookingPreset) {
  TVEKInterface vek;
  TSNMPInterface snmp;
  EXPECT_EQ(vek.ComType(), "vek");
  EXPECT_EQ(snmp.ComType(), "snmp");
  EXPECT_EQ(vek.BookingPresetNr(), 64);
  EXPECT_EQ(snmp.BookingPresetNr(), 0);
  EXPECT_EQ(vek.FamilyAddress(), 28);
}

// An index outside the known ones reads as 0 or "" and a write to it is dropped, so the address
// stays at port 3 and address 7 after SetInteger(2, 99).
TEST(InterfaceIdentity, IndexedAccessIgnoresUnknownIndexes) {
  TVEKInterface vek(3, 7);
  EXPECT_EQ(vek.GetInteger(TVEKInterface::kAddress), 7);
  EXPECT_EQ(vek.GetInteger(TVEKInterface::kComPort), 3);
  EXPECT_EQ(vek.GetInteger(2), 0);
  vek.SetInteger(2, 99);
  EXPECT_EQ(vek.GetAddressId(), "vek_3_7");

  auto snmp = Snmp("10.0.0.1", 1161, "r", "w");
  EXPECT_EQ(snmp->GetText(TSNMPInterface::kHost), "10.0.0.1");
  EXPECT_EQ(snmp->GetText(TSNMPInterface::kReadCommunity), "r");
  EXPECT_EQ(snmp->GetText(TSNMPInterface::kWriteCommunity), "w");
  EXPECT_EQ(snmp->GetText(3), "");
  EXPECT_EQ(snmp->GetInteger(TSNMPInterface::kPort), 1161);
  EXPECT_EQ(snmp->GetInteger(1), 0);
  snmp->SetText(3, "x");
  snmp->SetInteger(1, 5);
  EXPECT_EQ(snmp->Port(), 1161);
  EXPECT_EQ(snmp->Host(), "10.0.0.1");
}

// --- property lists ---------------------------------------------------------

TEST(InterfacePropertyList, BusItemsWithAndWithoutPrefix) {
  // The prefix is put straight before each key with no separator, so "From" gives "FromComType".
  // VEK writes ComType, ComPort and Address in that order.
  TVEKInterface vek(2, 17);
  ItemList plain, scan;
  vek.AddPropertyList(plain, "");
  vek.AddPropertyList(scan, "From");
  EXPECT_EQ(Items(plain), (std::vector<std::string>{"ComType=vek", "ComPort=2", "Address=17"}));
  EXPECT_EQ(Items(scan), (std::vector<std::string>{"FromComType=vek", "FromComPort=2", "FromAddress=17"}));
}

TEST(InterfacePropertyList, SnmpItemsLeaveAnEmptyHostOut) {
  ItemList full, empty_host;
  Snmp("10.1.2.3", 1161, "pub", "priv")->AddPropertyList(full, "To");
  // The community keys begin in lower case, so after "To" they read "ToreadCommunity". Host comes
  // second, right after ComType.
  EXPECT_EQ(Items(full), (std::vector<std::string>{"ToComType=snmp", "ToHost=10.1.2.3", "ToPort=1161",
                                                   "ToreadCommunity=pub", "TowriteCommunity=priv"}));
  // With an empty host the Host item is left out entirely, while port and both communities are
  // still written.
  TSNMPInterface defaults;
  defaults.AddPropertyList(empty_host, "");
  EXPECT_EQ(Items(empty_host), (std::vector<std::string>{"ComType=snmp", "Port=161", "readCommunity=tarvil",
                                                         "writeCommunity=gosmerk"}));
}

// Both interfaces write into one list, and each reader picks out only its own keys. The mixed list
// therefore round-trips for every prefix, including a community with a space in it.
TEST(InterfacePropertyList, RoundTripWithAndWithoutPrefix) {
  for (std::string prefix : {"", "From", "To"}) {
    ItemList list;
    TVEKInterface(4, 126).AddPropertyList(list, prefix);
    Snmp("172.16.0.9", 1610, "a b", "c")->AddPropertyList(list, prefix);

    TVEKInterface vek;
    vek.ReadPropertyList(list, nullptr, prefix);
    EXPECT_EQ(vek.GetAddressId(), "vek_4_126") << prefix;
    TSNMPInterface snmp;
    snmp.ReadPropertyList(list, nullptr, prefix);
    EXPECT_EQ(snmp.Host(), "172.16.0.9") << prefix;
    EXPECT_EQ(snmp.Port(), 1610) << prefix;
    EXPECT_EQ(snmp.ReadCommunity(), "a b") << prefix;
    EXPECT_EQ(snmp.WriteCommunity(), "c") << prefix;
  }
}

// Keys are matched with the prefix without regard to case. That is how "fromcomport" fills ComPort
// and "FROMREADCOMMUNITY" fills the read community.
TEST(InterfacePropertyList, KeysMatchWithoutRegardToCase) {
  ItemList list{"fromcomport=5", "FROMADDRESS=9", "fromhost=10.0.0.7", "FROMREADCOMMUNITY=x"};
  TVEKInterface vek;
  vek.ReadPropertyList(list, nullptr, "From");
  EXPECT_EQ(vek.GetAddressId(), "vek_5_9");
  TSNMPInterface snmp;
  snmp.ReadPropertyList(list, nullptr, "From");
  EXPECT_EQ(snmp.Host(), "10.0.0.7");
  EXPECT_EQ(snmp.ReadCommunity(), "x");
}

// A missing key takes its value from the defaults object only when that object is of the same
// class. With nullptr or with the other class, the built-in values apply: 0/0 for VEK; an empty
// host, port 161 and the helper's communities for SNMP.
TEST(InterfacePropertyList, DefaultsForMissingKeys) {
  const ItemList none{"Name=x"};
  TVEKInterface bus_defaults(3, 7);
  auto snmp_defaults = Snmp("10.9.9.9", 2000, "r", "w");

  TVEKInterface vek(9, 9);
  // Every read sets every field, so the earlier 9/9 does not survive a read that finds no keys.
  vek.ReadPropertyList(none, nullptr, "");
  EXPECT_EQ(vek.GetAddressId(), "vek_0_0");
  vek.ReadPropertyList(none, &bus_defaults, "");
  EXPECT_EQ(vek.GetAddressId(), "vek_3_7");
  vek.ReadPropertyList(none, snmp_defaults.get(), "");  // other class: built-in defaults
  EXPECT_EQ(vek.GetAddressId(), "vek_0_0");
  // Only the missing key falls back: ComPort comes from bus_defaults (3) and Address from the list
  // (12), which gives "vek_3_12".
  vek.ReadPropertyList(ItemList{"Address=12"}, &bus_defaults, "");
  EXPECT_EQ(vek.GetAddressId(), "vek_3_12");

  TSNMPInterface snmp;
  snmp.ReadPropertyList(none, snmp_defaults.get(), "");
  EXPECT_EQ(snmp.Host(), "10.9.9.9");
  EXPECT_EQ(snmp.Port(), 2000);
  EXPECT_EQ(snmp.ReadCommunity(), "r");
  EXPECT_EQ(snmp.WriteCommunity(), "w");
  snmp.ReadPropertyList(none, &bus_defaults, "");
  EXPECT_EQ(snmp.Host(), "");
  EXPECT_EQ(snmp.Port(), 161);
  EXPECT_EQ(snmp.ReadCommunity(), "tarvil");
  EXPECT_EQ(snmp.WriteCommunity(), "gosmerk");
}

// A present value that does not parse becomes 0 instead of the default. "COM2" gives port 0 even
// though bus_defaults holds 3, while "12abc" keeps its leading number 12.
TEST(InterfacePropertyList, MalformedNumbersAndPresentEmptyValues) {
  TVEKInterface bus_defaults(3, 7);
  TVEKInterface vek;
  vek.ReadPropertyList(ItemList{"ToComPort=COM2", "ToAddress=12abc"}, &bus_defaults, "To");
  EXPECT_EQ(vek.GetAddressId(), "vek_0_12");

  TSNMPInterface snmp;
  snmp.ReadPropertyList(ItemList{"Port=abc"}, nullptr, "");
  EXPECT_EQ(snmp.Port(), 0);

  // A list read from a line may hold a key with an empty value: it sets the
  // empty text instead of the default.
  ItemList from_line;
  from_line.Add("Host=");
  from_line.Add("readCommunity=");
  auto snmp_defaults = Snmp("10.9.9.9");
  // Keys that are present but empty win over the defaults object. The absent writeCommunity falls
  // back to snmp_defaults, which was built with the helper's default text.
  snmp.ReadPropertyList(from_line, snmp_defaults.get(), "");
  EXPECT_EQ(snmp.Host(), "");
  EXPECT_EQ(snmp.ReadCommunity(), "");
  EXPECT_EQ(snmp.WriteCommunity(), "gosmerk");
}

// --- ini sections -----------------------------------------------------------

class InterfaceIni : public ::testing::Test {
 protected:
  // Each test gets a fresh temporary directory, so the ini file starts with no sections.
  test::TempDir dir_;
  IniFile ini_{dir_.File("Korvane.ini")};
};

// The section name matches without regard to case on load, and the keys keep the order in which
// they were written. Reading through a second IniFile on the same path shows the values reached
// the file.
TEST_F(InterfaceIni, BusRoundTripKeepsKeyOrder) {
  TVEKInterface(3, 42).SaveToIni(ini_, "Tuner_vek_3_42");
  EXPECT_EQ(ini_.ReadSection("Tuner_vek_3_42"), (std::vector<std::string>{"ComType", "ComPort", "Address"}));
  EXPECT_EQ(ini_.ReadString("Tuner_vek_3_42", "ComType", ""), "vek");

  IniFile reread(ini_.Path());
  TVEKInterface loaded;
  loaded.LoadFromIni(reread, "TUNER_VEK_3_42");
  EXPECT_EQ(loaded.GetAddressId(), "vek_3_42");
}

TEST_F(InterfaceIni, SnmpRoundTripKeepsKeyOrder) {
  Snmp("10.0.0.5", 1161, "pub", "priv")->SaveToIni(ini_, "Tuner_snmp_10.0.0.5");
  EXPECT_EQ(ini_.ReadSection("Tuner_snmp_10.0.0.5"),
            (std::vector<std::string>{"ComType", "Host", "Port", "readCommunity", "writeCommunity"}));
  EXPECT_EQ(ini_.ReadString("Tuner_snmp_10.0.0.5", "ComType", ""), "snmp");

  IniFile reread(ini_.Path());
  TSNMPInterface loaded;
  loaded.LoadFromIni(reread, "Tuner_snmp_10.0.0.5");
  EXPECT_EQ(loaded.Host(), "10.0.0.5");
  EXPECT_EQ(loaded.Port(), 1161);
  EXPECT_EQ(loaded.ReadCommunity(), "pub");
  EXPECT_EQ(loaded.WriteCommunity(), "priv");
}

// Ini defaults differ from the property-list defaults: a VEK section without its keys loads port 1
// and address -1, not 0/0. Values set before the load are overwritten, as the SNMP host shows.
TEST_F(InterfaceIni, DefaultsForMissingKeys) {
  ini_.WriteString("Tuner_x", "Name", "x");
  TVEKInterface vek(5, 5);
  vek.LoadFromIni(ini_, "Tuner_x");
  EXPECT_EQ(vek.ComPort(), 1);
  EXPECT_EQ(vek.Address(), -1);

  TSNMPInterface snmp;
  snmp.SetHost("1.2.3.4");
  snmp.LoadFromIni(ini_, "Tuner_x");
  EXPECT_EQ(snmp.Host(), "");
  EXPECT_EQ(snmp.Port(), 161);
  EXPECT_EQ(snmp.ReadCommunity(), "tarvil");
  EXPECT_EQ(snmp.WriteCommunity(), "gosmerk");
}

// --- creation, cloning, registry -----------------------------------------------

TEST(InterfaceCreation, ByComTypeWord) {
  auto vek = CreateInterface("vek");
  auto snmp = CreateInterface("snmp");
  ASSERT_NE(dynamic_cast<TVEKInterface*>(vek.get()), nullptr);
  ASSERT_NE(dynamic_cast<TSNMPInterface*>(snmp.get()), nullptr);
  EXPECT_EQ(vek->GetAddressId(), "vek_0_0");
  EXPECT_EQ(snmp->GetAddressId(), "snmp_");

  // Only the exact lower-case words are known. Case variants, unknown or empty words and words
  // with a leading space make TryCreateInterface return nullptr and make CreateInterface throw
  // ModelError naming the word in parentheses.
  for (std::string word : {"VEK", "Snmp", "xyz", "", " vek"}) {
    EXPECT_EQ(TryCreateInterface(word), nullptr) << word;
    try {
      CreateInterface(word);
      ADD_FAILURE() << word;
    } catch (const ModelError& e) {
      EXPECT_EQ(std::string(e.what()), "Unknown ComType (" + word + ")");
    }
  }
}

// Interfaces holds plain pointers that objects add on construction and remove on destruction, so
// after the scope ends the old address is no longer found.
TEST(InterfaceCreation, RegistryFollowsLifetime) {
  TComInterface* raw = nullptr;
  {
    auto vek = CreateInterface("vek");
    raw = vek.get();
    EXPECT_TRUE(Interfaces.Contains(raw));
  }
  EXPECT_FALSE(Interfaces.Contains(raw));
}

// A clone is a separate object that registers itself like any new interface and writes the same
// items in the same order as its original.
TEST(InterfaceCreation, CloneIsANewRegisteredObjectWithTheSameAddress) {
  std::vector<std::unique_ptr<TComInterface>> originals;
  originals.push_back(std::make_unique<TVEKInterface>(2, 5));
  originals.push_back(Snmp("10.0.0.8", 1161, "pub", "priv"));
  for (const auto& original : originals) {
    auto copy = original->Clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy.get(), original.get());
    EXPECT_TRUE(Interfaces.Contains(copy.get()));
    EXPECT_EQ(copy->ComType(), original->ComType());
    EXPECT_EQ(copy->GetAddressId(), original->GetAddressId());
    EXPECT_EQ(copy->GetLockKey(), original->GetLockKey());
    ItemList a, b;
    original->AddPropertyList(a, "");
    copy->AddPropertyList(b, "");
    EXPECT_EQ(a, b);
  }
}

// An access class as the server registers it: counts address changes and
// answers the operations itself.
class CountingVek : public TVEKInterface {
 public:
  // Incremented once per AddressChanged call, so tests can count how many paths notify the access
  // side.
  int changes = 0;
  // Answers success where the address-only base answers kErrNoAccess, which tells the factory's
  // product apart from the base class.
  int SetRemoteMode(bool) override { return kErrSuccess; }

 protected:
  void AddressChanged() override { ++changes; }
};

class InterfaceFactoryTest : public ::testing::Test {
 protected:
  // Restoring the empty factory after each test keeps the registered maker from reaching other
  // tests that expect the plain classes.
  void TearDown() override { SetInterfaceFactory({}); }
};

TEST_F(InterfaceFactoryTest, RegisteredFactoryMakesEveryInterface) {
  // The first maker serves VEK and the second SNMP; a null maker keeps the address-only class.
  // CreateInterface, NewVEKInterface and Clone all build through it and set the address
  // afterwards, as "vek_3_9" shows.
  SetInterfaceFactory({[] { return std::make_unique<CountingVek>(); }, nullptr});
  auto created = CreateInterface("vek");
  EXPECT_NE(dynamic_cast<CountingVek*>(created.get()), nullptr);
  EXPECT_EQ(created->SetRemoteMode(true), kErrSuccess);

  auto byAddress = NewVEKInterface(3, 9);
  ASSERT_NE(dynamic_cast<CountingVek*>(byAddress.get()), nullptr);
  EXPECT_EQ(byAddress->GetAddressId(), "vek_3_9");
  auto clone = TVEKInterface(1, 2).Clone();
  EXPECT_NE(dynamic_cast<CountingVek*>(clone.get()), nullptr);
  EXPECT_EQ(clone->GetAddressId(), "vek_1_2");

  // No SNMP access registered: the address-only class.
  auto snmp = CreateInterface("snmp");
  EXPECT_EQ(typeid(*snmp), typeid(TSNMPInterface));

  SetInterfaceFactory({});
  EXPECT_EQ(typeid(*CreateInterface("vek")), typeid(TVEKInterface));
}

TEST_F(InterfaceFactoryTest, EveryAddressSetterTellsTheAccessSide) {
  CountingVek vek;
  int before = vek.changes;
  vek.SetInteger(TVEKInterface::kComPort, 2);
  vek.SetInteger(TVEKInterface::kAddress, 3);
  vek.SetInteger(7, 3);  // unknown index: nothing set, the control is still forgotten
  vek.ReadPropertyList(ItemList{}, nullptr, "");
  vek.LoadFromIni(IniFile("/nonexistent/korvane-test.ini"), "x");
  // Five calls give five notifications: the two known setters, the unknown index, the list read
  // and the ini load, which notifies even when the file does not exist.
  EXPECT_EQ(vek.changes - before, 5);
}

// Without an access class only Open succeeds. Every other operation returns or reports
// kErrNoAccess and leaves out values as they were given. GetErrorText has text for the known codes
// and "" for others.
TEST(InterfaceRoot, AddressOnlyClassesNeverReachATuner) {
  TVEKInterface vek(1, 5);
  int error = 0;
  EXPECT_EQ(vek.Open(), kErrSuccess);
  EXPECT_EQ(vek.SetRemoteMode(true), kErrNoAccess);
  EXPECT_FALSE(vek.GetRemoteMode(&error));
  EXPECT_EQ(error, kErrNoAccess);
  EXPECT_FALSE(vek.GetRemoteMode());
  EXPECT_EQ(vek.StoreSettings(), kErrNoAccess);
  EXPECT_EQ(vek.ActivatePreset(3), kErrNoAccess);
  EXPECT_EQ(vek.RunCommand(1, 0, CommandParams{}), kErrNoAccess);
  Variant value = Variant::I2(5);
  EXPECT_EQ(vek.ReadSetting(258, value), kErrNoAccess);
  EXPECT_EQ(vek.ReadPresetSetting(258, 3, value), kErrNoAccess);
  EXPECT_EQ(vek.ReadMeasurement(302, value), kErrNoAccess);
  EXPECT_EQ(value, Variant::I2(5));  // out values untouched
  EXPECT_EQ(vek.WriteSetting(258, value, VT_I2), kErrNoAccess);
  EXPECT_EQ(vek.WritePresetSetting(258, 3, value, VT_I2), kErrNoAccess);
  EXPECT_NE(vek.GetErrorText(kErrNoAccess), "");
  EXPECT_NE(vek.GetErrorText(kErrInvalidAddress), "");
  EXPECT_EQ(vek.GetErrorText(10), "");
  vek.CreateControl();  // does nothing
}

// --- address checks ---------------------------------------------------------

TEST(InterfaceAddressCheck, BusAddressAndComPort) {
  struct Case {
    int32_t com_port, address;
    bool valid;
  };
  // Valid ranges are port 1 to 255 and address 0 to 127. Each end and the value just past it are
  // covered, and the most negative int is refused as well.
  const Case cases[] = {
      {1, 0, true},     {1, 127, true},   {255, 12, true}, {8, 1, true},
      {1, -1, false},   {1, 128, false},  {1, 172, false}, {0, 5, false},
      {256, 5, false},  {-1, 5, false},   {1, INT32_MIN, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TVEKInterface(c.com_port, c.address).AddressValid(), c.valid)
        << c.com_port << "/" << c.address;
  }
}

TEST(InterfaceAddressCheck, Ipv4HostTexts) {
  struct Case {
    std::string text;
    std::string normalized;  // "" = refused
  };
  // Each part has one to three decimal digits, and leading zeros are dropped when normalized.
  // Signs, spaces, a newline, hex, prefixes, brackets and names are refused, as are wrong part
  // counts and an overlong part.
  const Case cases[] = {
      {"192.168.0.20", "192.168.0.20"},
      {"0.0.0.0", "0.0.0.0"},
      {"255.255.255.255", "255.255.255.255"},
      {"010.000.0.1", "10.0.0.1"},  // decimal, never octal
      {"001.02.003.255", "1.2.3.255"},
      {"0001.2.3.4", ""},  // at most three digits a part
      {"", ""},
      {"256.0.0.1", ""},
      {"1.2.3", ""},
      {"1.2.3.4.5", ""},
      {"1..3.4", ""},
      {"1.2.3.", ""},
      {".1.2.3", ""},
      {" 1.2.3.4", ""},
      {"1.2.3.4 ", ""},
      {"+1.2.3.4", ""},
      {"1.2.3.-4", ""},
      {"0x1.2.3.4", ""},
      {"tcp:1.2.3.4", ""},
      {"udp6:[::1]", ""},
      {"localhost", ""},
      {"tuner]x", ""},
      {"99999999999999999999.1.1.1", ""},
      {"1.2.3.4\n", ""},
  };
  for (const auto& c : cases) {
    // IsValidIPv4Host must agree with whether NormalizeIPv4Host yields a value, so the two checks
    // cannot drift apart.
    EXPECT_EQ(IsValidIPv4Host(c.text), !c.normalized.empty()) << c.text;
    EXPECT_EQ(NormalizeIPv4Host(c.text).value_or(""), c.normalized) << c.text;
  }
}

// AddressValid needs a host that passes the IPv4 check and a port from 1 to 65535. A host name is
// refused and has no normalized form.
TEST(InterfaceAddressCheck, SnmpHostAndPort) {
  EXPECT_TRUE(Snmp("10.0.0.1")->AddressValid());
  EXPECT_TRUE(Snmp("010.0.0.1", 65535)->AddressValid());
  EXPECT_EQ(Snmp("010.0.0.1")->NormalizedHost().value_or(""), "10.0.0.1");
  EXPECT_FALSE(Snmp("10.0.0.1", 0)->AddressValid());
  EXPECT_FALSE(Snmp("10.0.0.1", 65536)->AddressValid());
  EXPECT_FALSE(Snmp("10.0.0.1", -161)->AddressValid());
  EXPECT_FALSE(Snmp("")->AddressValid());
  EXPECT_FALSE(Snmp("tuner.example")->AddressValid());
  EXPECT_FALSE(Snmp("tuner.example")->NormalizedHost().has_value());
}

}  // namespace
}  // namespace korvane
