// The tuner properties dialog offscreen: filled from bus and network
// tuners, the address check against the other tuners (taken, own,
// zero-padded IP groups, groups above 255, the empty mask) and what OK
// gives the tuner.
#include "client/tree/tuner_properties_dialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>

#include <gtest/gtest.h>

#include "client/widgets/value_text_combo.h"
#include "model/global_lists.h"
#include "model/interface_factory.h"
#include "tests/client/support/qt_app_environment.h"

namespace korvane {
namespace {

// Builds a bus tuner whose id comes from its interface: port 1 and address 12 give the "vek_1_12"
// that the tests look up later. The name is what the name field shows after Fill.
TunerPtr BusTuner(const std::string& type, int port, int address, const std::string& name) {
  TunerPtr tuner = CreateTuner(type);
  tuner->SetInterface(NewVEKInterface(port, address));
  tuner->SetText(TElement::kId, tuner->GetInterface()->GetAddressId());
  tuner->SetText(TElement::kName, name);
  return tuner;
}

TunerPtr NetworkTuner(const std::string& host, int port) {
  TunerPtr tuner = CreateTuner("ferolo");
  tuner->SetInterface(NewSNMPInterface(host, port, "lesen", "schreiben"));
  tuner->SetText(TElement::kId, tuner->GetInterface()->GetAddressId());
  tuner->SetText(TElement::kName, "Netz");
  return tuner;
}

class TunerPropertiesDialogTest : public ::testing::Test {
 protected:
  // These three tuners are the other tuners the dialog checks addresses against: bus 1/12, bus 2/5
  // and the host 10.1.2.3. show() is needed because the tests read isVisible(), and that stays
  // false for every control of a hidden window.
  void SetUp() override {
    CreateLists();
    Tuners.Add(BusTuner("ferolo", 1, 12, "Studio A"));
    Tuners.Add(BusTuner("dorvex", 2, 5, "Satellit"));
    Tuners.Add(NetworkTuner("10.1.2.3", 161));
    dialog.show();
  }
  // Pairs with CreateLists in SetUp, so the tuners added there do not outlive the test.
  void TearDown() override { FreeLists(); }

  template <typename T>
  T* Find(const char* name) {
    // EXPECT rather than ASSERT: a missing object name marks the test failed, but null is still
    // returned to the caller.
    T* control = dialog.findChild<T*>(name);
    EXPECT_NE(control, nullptr) << name;
    return control;
  }
  // The visibility of the error label is how the dialog says the address belongs to another tuner.
  bool Taken() { return Find<QLabel>("lblError")->isVisible(); }
  bool OkEnabled() { return Find<QPushButton>("btOK")->isEnabled(); }
  // Selecting everything first makes insert replace the whole text, like an operator typing over
  // the field, instead of appending to it.
  void TypeIp(const QString& text) {
    auto* ip = Find<QLineEdit>("edAddressSNMPIP");
    ip->selectAll();
    ip->insert(text);
  }
  // Looks the tuner up by id in the global list. The dynamic cast gives null if that element is
  // not a TBaseTuner.
  TunerPtr Tuner(const std::string& id) { return std::dynamic_pointer_cast<TBaseTuner>(FindElement(id, Tuners)); }

  // A member, so the dialog is built before SetUp adds the tuners it checks against.
  TunerPropertiesDialog dialog;
};

TEST_F(TunerPropertiesDialogTest, FillsFromABusTunerAndChecksTheBusAddress) {
  dialog.Fill(*Tuner("vek_1_12"));
  EXPECT_EQ(dialog.windowTitle().toStdString(), "Tunereinstellungen");
  EXPECT_EQ(Find<QLineEdit>("edName")->text().toStdString(), "Studio A");
  EXPECT_EQ(Find<QTabWidget>("pcAddress")->currentIndex(), TunerPropertiesDialog::kPageVEK);
  EXPECT_EQ(Find<ValueTextCombo>("cbAddressVEKComPort")->Value(), "1");
  EXPECT_EQ(Find<ValueTextCombo>("cbAddressVEKComPort")->Text(), "COM1");
  EXPECT_EQ(Find<ValueTextCombo>("cbAddressVEKComPort")->count(), 255);
  EXPECT_EQ(Find<QSpinBox>("edAddressVEKAddress")->value(), 12);
  EXPECT_FALSE(Find<QCheckBox>("cbDorvexa")->isVisible()) << "only for satellite tuners";
  // The tuner being edited is left out of the check: "vek_1_12" is in the list, yet it is not
  // reported as taken.
  EXPECT_FALSE(Taken()) << "its own address is not taken";
  EXPECT_TRUE(OkEnabled());
  test::SaveScreenshot(dialog, "tuner_properties_rs485");

  struct Case {
    const char* port;
    int address;
    bool taken;
  };
  // Each case gives the id GetAddress builds. For example, "2" and 5 give "vek_2_5", the satellite
  // tuner, so it is taken and OK is off. "1" and 12 is the edited tuner's own id. The last case
  // repeats the first to show the error comes back after it was cleared.
  const Case cases[] = {{"2", 5, true}, {"2", 6, false}, {"1", 12, false}, {"1", 13, false}, {"2", 5, true}};
  for (const Case& c : cases) {
    Find<ValueTextCombo>("cbAddressVEKComPort")->SelectValue(c.port);
    Find<QSpinBox>("edAddressVEKAddress")->setValue(c.address);
    EXPECT_EQ(dialog.GetAddress(), std::string("vek_") + c.port + "_" + std::to_string(c.address));
    EXPECT_EQ(Taken(), c.taken) << c.port << "/" << c.address;
    EXPECT_EQ(OkEnabled(), !c.taken) << c.port << "/" << c.address;
  }
  // 127 is past the spin box's maximum, so Qt clamps the value to 126.
  Find<QSpinBox>("edAddressVEKAddress")->setValue(127);
  EXPECT_EQ(Find<QSpinBox>("edAddressVEKAddress")->value(), 126) << "bus addresses 1..126";
}

TEST_F(TunerPropertiesDialogTest, FillsFromANetworkTunerAndChecksTheIpAddress) {
  dialog.Fill(*Tuner("vek_1_12"));
  // Changes the bus page before filling from a network tuner, to show that Fill leaves the other
  // page's controls as they were.
  Find<QSpinBox>("edAddressVEKAddress")->setValue(40);  // the next fill keeps the bus address
  dialog.Fill(*Tuner("snmp_10.1.2.3"));
  EXPECT_EQ(Find<QTabWidget>("pcAddress")->currentIndex(), TunerPropertiesDialog::kPageSNMP);
  // Each IP group is shown padded to three digits.
  EXPECT_EQ(Find<QLineEdit>("edAddressSNMPIP")->text().toStdString(), "010.001.002.003");
  EXPECT_EQ(Find<QSpinBox>("edAddressSNMPPort")->value(), 161);
  EXPECT_EQ(Find<QLineEdit>("edAddressSNMPReadCommunity")->text().toStdString(), "lesen");
  EXPECT_EQ(Find<QLineEdit>("edAddressSNMPWriteCommunity")->text().toStdString(), "schreiben");
  EXPECT_EQ(Find<QSpinBox>("edAddressVEKAddress")->value(), 40);
  EXPECT_TRUE(OkEnabled());
  test::SaveScreenshot(dialog, "tuner_properties_snmp");

  // Another tuner's dialog: the network tuner's address is taken, also
  // when typed with zero-padded groups. Groups above 255 or the empty
  // mask are no address at all.
  dialog.Fill(*Tuner("vek_1_12"));
  // Switching the page by hand on a bus tuner's dialog checks the typed IP against all three
  // tuners, none of which is the dialog's own.
  Find<QTabWidget>("pcAddress")->setCurrentIndex(TunerPropertiesDialog::kPageSNMP);
  struct Case {
    const char* typed;
    std::string address;
    bool taken;
    bool usable;
  };
  const Case cases[] = {
      {"010.001.002.003", "snmp_10.1.2.3", true, true},
      {"10.1.2.4", "snmp_10.1.2.4", false, true},
      {"192.168.001.020", "snmp_192.168.1.20", false, true},
      {"300.001.002.003", "", false, false},
      {"010.001.002.999", "", false, false},
      {"", "", false, false},
      {"000.000.000.000", "", false, false},
      {"10.1.2", "", false, false},
  };
  for (const Case& c : cases) {
    TypeIp(QString::fromLatin1(c.typed));
    // GetAddress is checked only for usable input. For the other cases the test makes no claim
    // about what it returns.
    if (c.usable) {
      EXPECT_EQ(dialog.GetAddress(), c.address) << c.typed;
    }
    EXPECT_EQ(Taken(), c.taken) << c.typed;
    EXPECT_EQ(Find<QLabel>("lblIpError")->isVisible(), !c.usable) << c.typed;
    // OK needs both: an address that is usable and one that no other tuner has.
    EXPECT_EQ(OkEnabled(), c.usable && !c.taken) << c.typed;
  }
}

TEST_F(TunerPropertiesDialogTest, OkGivesTheTunerItsNewAddressAndId) {
  TunerPtr tuner = Tuner("vek_2_5");
  dialog.Fill(*tuner);
  EXPECT_TRUE(Find<QCheckBox>("cbDorvexa")->isVisible());
  EXPECT_FALSE(Find<QCheckBox>("cbDorvexa")->isChecked());
  // Every field is changed, including the satellite-only checkbox and the address page, so that
  // each value ApplyTo copies can be checked.
  Find<QLineEdit>("edName")->setText(QStringLiteral("Satellit Süd"));
  Find<QLineEdit>("edComment")->setText(QStringLiteral("Dach"));
  Find<QCheckBox>("cbBlocked")->setChecked(true);
  Find<QCheckBox>("cbDorvexa")->setChecked(true);
  Find<QTabWidget>("pcAddress")->setCurrentIndex(TunerPropertiesDialog::kPageSNMP);
  TypeIp(QStringLiteral("192.168.010.001"));
  Find<QSpinBox>("edAddressSNMPPort")->setValue(1161);

  // A fresh tuner of the same type receives the values, which leaves the listed tuner as it was.
  TunerPtr edited = CreateTuner("dorvex");
  dialog.ApplyTo(*edited);
  EXPECT_EQ(edited->Id(), "snmp_192.168.10.1");
  EXPECT_EQ(edited->GetText(TElement::kName), "Satellit Süd");
  EXPECT_EQ(edited->GetText(TElement::kComment), "Dach");
  EXPECT_TRUE(edited->GetBlocked());
  // The checked box becomes the sub type "dorvexa". The static_pointer_cast relies on
  // CreateTuner("dorvex") giving a TDorvexTuner.
  EXPECT_EQ(std::static_pointer_cast<TDorvexTuner>(edited)->GetSubType(), "dorvexa");
  auto network = std::dynamic_pointer_cast<TSNMPInterface>(edited->GetInterface());
  ASSERT_TRUE(network);
  EXPECT_EQ(network->Host(), "192.168.10.1");
  EXPECT_EQ(network->Port(), 1161);
  // The dialog was filled from a bus tuner, so the network page kept its default read community.
  EXPECT_EQ(network->ReadCommunity(), "tarvil") << "a bus tuner's dialog shows the default communities";
  EXPECT_EQ(tuner->Id(), "vek_2_5") << "the dialog changes only the tuner it is applied to";
}

}  // namespace
}  // namespace korvane
