// "Als Preset speichern..." end to end: the main window offscreen against
// the real tunerhub with two FM and two satellite tuners on the simulated
// bus. The operator selects a tuner, opens the dialog "Speichern unter"
// and saves its settings into another tuner (read back from the
// simulator) or as a new preset (read back from the server). Settings the
// client never read, and a tuner that goes while the dialog is open, save
// nothing; a satellite tuner without reception control saves and takes its
// audio channels.
#include "tests/client/support/await.h"
#include "tests/client/support/plant.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "client/lists/element_grid.h"
#include "client/widgets/frequency_input.h"
#include "client/app/main_window.h"
#include "client/core/reload.h"
#include "client/tuner_page/save_as_preset.h"
#include "client/tuner_page/tuner_view.h"
#include "client/core/tcp_server_link.h"
#include "client/tree/tuner_tree.h"
#include "client/widgets/value_text_combo.h"
#include "model/global_lists.h"
#include "model/preset.h"
#include "model/tuner.h"
#include "protocol/vocabulary.h"
#include "support/server_ini_fixture.h"
#include "support/temp_dir.h"
#include "tests/client/support/box_script.h"
#include "tests/client/support/other_operator.h"
#include "tests/client/support/qt_app_environment.h"
#include "tests/client/support/sim_setting_ids.h"
#include "tests/client/support/widget_driver.h"
#include "tests/client/support/window_on_server.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;

// The tuners' element ids; ServerIni places each at the bus address given by its last number, 12
// to 15.
const std::string kFmB = "vek_1_12";  // "Studio B", the source
const std::string kFmA = "vek_1_13";  // "Studio A"
const std::string kSat1 = "vek_1_14";
const std::string kSat2 = "vek_1_15";
// A bound against hangs only; under the thread sanitizer everything is slow.
constexpr auto kBound = 60s;

using namespace test;  // among others the simulator's bus setting ids

// The ini pairs for one tuner on bus port 1 at `address`.
test::ServerIniBuilder::Pairs BusTuner(const std::string& type, int address, const std::string& name) {
  return {{"Type", type}, {"Name", name}, {"ComType", "vek"}, {"ComPort", "1"}, {"Address", std::to_string(address)}};
}

// Only Satellit 2 gets a SubType, taken from the fixture field, so a derived fixture that sets the
// field in its constructor changes it before SetUp builds the plant.
std::string ServerIni(const std::string& sat2_sub_type) {
  test::ServerIniBuilder::Pairs sat2 = BusTuner("dorvex", 15, "Satellit 2");
  sat2.push_back({"SubType", sat2_sub_type});
  return test::ServerIniBuilder()
      .Element("Tuner", kFmB, BusTuner("ferolo", 12, "Studio B"))
      .Element("Tuner", kFmA, BusTuner("ferolo", 13, "Studio A"))
      .Element("Tuner", kSat1, BusTuner("dorvex", 14, "Satellit 1"))
      .Element("Tuner", kSat2, sat2)
      .Text();
}

// Builds the whole chain for each test: a Plant with the simulated bus devices and the hub, a main
// window connected to the hub, and a second operator connection that reads back what the server
// holds. SetUp seeds the simulator, waits until both connections stand and the window lists all
// four tuners, then polls the tuners until none is unreachable, so each test starts with every
// tuner reachable.
class SaveAsPresetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plant = std::make_unique<test::Plant>(test::Plant::Options{
        .devices = {{SimFamily::kFerolo, 12}, {SimFamily::kFerolo, 13}, {SimFamily::kDorvex, 14},
                    {SimFamily::kDorvex, 15}},
        .ini = ServerIni(sat2_sub_type)});
    // Studio B, the FM source, gets current settings in preset 0 that the tests later expect in
    // the target.
    plant->sim().WithDevice(12, [](SimDevice& device) {
      device.SetSetting(0, kBusFmFrequency, VekValue(int16_t(10150)));
      device.SetSetting(0, kBusFmInput, VekValue(uint8_t(2)));
      device.SetSetting(0, kBusFmIfMpx, VekValue(uint8_t(1)));
      device.SetSetting(0, kBusFmStereo, VekValue(uint8_t(33)));
    });
    // Satellit 1 gets a full set; the +1 and +2 offsets set audio channels 2 and 3, so the copy of
    // channel 2's mode and channel 3's PID can be checked.
    plant->sim().WithDevice(14, [](SimDevice& device) {
      device.SetSetting(0, kBusSatFrequency, VekValue(int32_t(11836)));
      device.SetSetting(0, kBusSatLoFrequency, VekValue(int32_t(9750)));
      device.SetSetting(0, kBusSatLnb, VekValue(uint8_t(1)));
      device.SetSetting(0, kBusSatPolarisation, VekValue(uint8_t(1)));
      device.SetSetting(0, kBusSatDemodMode, VekValue(uint8_t(1)));
      device.SetSetting(0, kBusSatDemodRate, VekValue(int32_t(22000)));
      device.SetSetting(0, kBusSatPuncture, VekValue(uint8_t(2)));
      device.SetSetting(0, kBusSatAudioMode, VekValue(uint8_t(2)));
      device.SetSetting(0, kBusSatAudioLevel, VekValue(int16_t(-4)));
      device.SetSetting(0, kBusSatAudioOut, VekValue(uint8_t(1)));
      device.SetSetting(0, kBusSatAudioPid, VekValue(int16_t(4011)));
      device.SetSetting(0, kBusSatAudioMode + 1, VekValue(uint8_t(0)));
      device.SetSetting(0, kBusSatAudioMode + 2, VekValue(uint8_t(2)));
      device.SetSetting(0, kBusSatAudioPid + 2, VekValue(int16_t(4033)));
    });
    // Satellit 2 gets only audio settings, each different from Satellit 1's, so a copied value can
    // be told from one that stayed.
    plant->sim().WithDevice(15, [](SimDevice& device) {
      device.SetSetting(0, kBusSatAudioMode, VekValue(uint8_t(2)));
      device.SetSetting(0, kBusSatAudioLevel, VekValue(int16_t(-7)));
      device.SetSetting(0, kBusSatAudioOut, VekValue(uint8_t(3)));
      device.SetSetting(0, kBusSatAudioPid, VekValue(int16_t(4020)));
    });
    window = test::OpenWindowOn(plant->hub().Port(), dir,
                                "[settings]\r\nCurrent_Tab=0\r\nshow tuner presets=1\r\n"
                                "[timings]\r\ntransmit_delay=60\r\n");
    other.Start("127.0.0.1", plant->hub().Port());
    // The wait needs both connections up and all four configured tuners in the global Tuners list.
    ASSERT_TRUE(Pump([&] { return window->Link().IsConnected() && other.IsConnected() && Tuners.Count() == 4; }))
        << plant->hub().Log();
    window->Reloader().PollTuners();
    ASSERT_TRUE(Pump([&] {
      for (const std::string& id : {kFmB, kFmA, kSat1, kSat2}) {
        if (Tuner(id)->GetState() == kTunerUnreachable) return false;
      }
      return true;
    })) << plant->hub().Log();
  }
  // The window goes before the plant that runs the hub it is connected to.
  void TearDown() override {
    window.reset();
    plant.reset();
  }

  template <typename Done>
  bool Pump(Done done) {
    return test::PumpTicking(other, done, kBound);
  }
  // On a missing child it records a failure naming the child and returns null.
  template <typename T>
  T* Find(QObject& parent, const char* name) {
    T* found = parent.findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  TfrmSaveAsPreset& Dialog() { return *Find<TfrmSaveAsPreset>(*window, "frmSaveAsPreset"); }
  // Looks the id up in the global Tuners list; the cast gives null for an id that is not there.
  TunerPtr Tuner(const std::string& id) { return std::dynamic_pointer_cast<TBaseTuner>(FindElement(id, Tuners)); }
  // The operator selects a tuner in the tree: the tuner page reads it.
  void Select(const std::string& id) {
    TunerTree& tree = window->Tree();
    tree.setCurrentItem(tree.FindTunerNode(Tuner(id)));
    ASSERT_EQ(window->Context().SingleSelectedTuner(), Tuner(id));
    // Waits for the page's load, so the tuner's Live values are read before a test saves them.
    ASSERT_TRUE(Pump([&] { return !window->TunerPage().LoadRunning(); }));
  }
  SaveTunerAsPreset& Saver() { return *window->findChild<SaveTunerAsPreset*>(); }

  // Presses a save button; `fill` runs on the open dialog, which is then
  // closed with OK (or Abbrechen when `fill` returns false).
  void SaveAs(const char* button, std::function<bool(TfrmSaveAsPreset&)> fill) {
    // The timer is started before the click so it can drive the dialog while it is open; `seen`
    // keeps fill to one run even when the timer fires again before the dialog closes. The check
    // after the click expects the dialog to have shown by the time the click returns.
    bool seen = false;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
      TfrmSaveAsPreset& dialog = Dialog();
      if (seen || !dialog.isVisible()) return;
      seen = true;
      EXPECT_EQ(dialog.windowModality(), Qt::WindowModal);
      EXPECT_EQ(dialog.windowTitle().toStdString(), "Speichern unter");
      const bool ok = fill(dialog);
      // btIOK is the dialog's OK button.
      Find<QPushButton>(dialog, ok ? "btIOK" : "btCancel")->click();
    });
    driver.start(30);
    Find<QPushButton>(*window, button)->click();
    EXPECT_TRUE(seen) << "the dialog showed";
    // The save awaits the server's replies with its buttons off.
    EXPECT_TRUE(Pump([&] { return !Saver().Running(); }));
    // After the save the button is enabled again.
    EXPECT_TRUE(Find<QPushButton>(*window, button)->isEnabled());
  }
  static void ChooseTuner(TfrmSaveAsPreset& dialog, const std::string& id) {
    auto* tuners = dialog.findChild<ValueTextCombo*>("cbTunerList");
    // Sets the entry whose value is the id; with no match the choice stays as it was.
    for (int i = 0; i < tuners->count(); ++i) {
      if (tuners->Value(i) == id) tuners->setCurrentIndex(i);
    }
  }
  // The id the status bar names after a save: "Preset gespeichert (<id>)".
  std::string SavedId() {
    // Takes what lies between the first "(" and the last character. For "Preset gespeichert (p7)"
    // the "(" is at index 19 and the length is 23, so substr(20, 2) gives "p7". Any other text
    // comes back in angle brackets, so a failed lookup shows the status text.
    const std::string text = Find<QLabel>(*window, "sbStatusSaved")->text().toStdString();
    const size_t open = text.find('(');
    if (text.rfind("Preset gespeichert (", 0) != 0 || open == std::string::npos) return "<" + text + ">";
    return text.substr(open + 1, text.size() - open - 2);
  }
  ItemList ServerPreset(const std::string& id) {
    ItemList read{"Object=preset", "ObjectId=" + id};
    // Read through the other operator's connection; without a reply the list is empty.
    std::optional<ItemList> reply = other.SendAndWait(std::string(vocab::kCmdRead), read);
    return reply ? *reply : ItemList{};
  }
  std::optional<VekValue> Sim(int address, uint16_t preset, uint16_t id) {
    // A setting of a simulated device, by bus address, preset number and setting id.
    return plant->sim().Setting(address, preset, id);
  }

  // Read in SetUp through ServerIni; the derived fixture sets "dorvexa".
  std::string sat2_sub_type = "dorvex";
  std::unique_ptr<test::Plant> plant;
  test::TempDir dir;
  std::unique_ptr<MainWindow> window;
  test::OtherOperator other;  // reads back what the server holds
};

TEST_F(SaveAsPresetTest, AnFmTunersSettingsGoIntoATunerPresetOfAnother) {
  // A networked FM tuner has no stored presets: it is not offered, as its
  // current settings would take the values.
  auto networked = std::dynamic_pointer_cast<TBaseTuner>(CreateTuner("ferolo"));
  // A tuner id not on the bus, added only to the client's list; the dialog's list below does not
  // offer it.
  networked->SetText(TElement::kId, "snmp_192.0.2.7");
  networked->SetText(TElement::kName, "Netz");
  Tuners.Add(networked);
  Select(kFmB);
  // Waits until the stereo threshold read from the simulator reaches 33, the seeded FM value.
  ASSERT_TRUE(Pump([&] { return std::dynamic_pointer_cast<TFeroloTuner>(Tuner(kFmB))->LiveStereoTreshhold == 33; }));

  SaveAs("btTunerFeroloSaveAs", [&](TfrmSaveAsPreset& dialog) {
    auto* tuners = dialog.findChild<ValueTextCombo*>("cbTunerList");
    // Entries are "id|name"; Studio A comes first in the list, while the current choice is the
    // source tuner.
    EXPECT_EQ(tuners->Entries(), (std::vector<std::string>{kFmA + "|Studio A", kFmB + "|Studio B"}));
    EXPECT_EQ(tuners->Value(), kFmB) << "the selected tuner first";
    EXPECT_TRUE(dialog.findChild<QRadioButton*>("rbTunerPreset")->isChecked());
    EXPECT_TRUE(dialog.findChild<QSpinBox*>("udPreset")->isVisible());
    EXPECT_TRUE(dialog.findChild<QLabel*>("lblPreset")->isVisible());
    // With the tuner-preset choice the name field is off; the clicks below check that each choice
    // enables only its own controls.
    EXPECT_FALSE(dialog.findChild<QLineEdit*>("edPresetName")->isEnabled());
    // Each choice enables its own controls.
    dialog.findChild<QRadioButton*>("rbPresetList")->click();
    EXPECT_TRUE(dialog.findChild<QLineEdit*>("edPresetName")->isEnabled());
    EXPECT_FALSE(tuners->isEnabled());
    EXPECT_FALSE(dialog.findChild<QSpinBox*>("udPreset")->isEnabled());
    dialog.findChild<QRadioButton*>("rbTunerPreset")->click();
    EXPECT_TRUE(tuners->isEnabled());
    ChooseTuner(dialog, kFmA);
    // Saves into tuner preset 12 of Studio A, the device at bus address 13.
    dialog.findChild<QSpinBox*>("udPreset")->setValue(12);
    test::SaveScreenshot(dialog, "save_as_preset");
    return true;
  });
  // Preset 12 of device 13 now holds Studio B's four values, while its preset 0 keeps 9870, a
  // value SetUp did not seed.
  EXPECT_EQ(Sim(13, 12, kBusFmFrequency), VekValue(int16_t(10150))) << plant->hub().Log();
  EXPECT_EQ(Sim(13, 12, kBusFmInput), VekValue(uint8_t(2)));
  EXPECT_EQ(Sim(13, 12, kBusFmIfMpx), VekValue(uint8_t(1)));
  EXPECT_EQ(Sim(13, 12, kBusFmStereo), VekValue(uint8_t(33)));
  EXPECT_EQ(Sim(13, 0, kBusFmFrequency), VekValue(int16_t(9870))) << "its current settings stay";

  // Abbrechen saves nothing.
  SaveAs("btTunerFeroloSaveAs", [&](TfrmSaveAsPreset& dialog) {
    ChooseTuner(dialog, kFmA);
    dialog.findChild<QSpinBox*>("udPreset")->setValue(13);
    return false;
  });
  // Preset 13 of Studio A did not get the source's frequency.
  EXPECT_NE(Sim(13, 13, kBusFmFrequency), VekValue(int16_t(10150)));
}

TEST_F(SaveAsPresetTest, AnFmTunersShownValuesBecomeANewPreset) {
  Select(kFmB);
  ASSERT_TRUE(Pump([&] { return std::dynamic_pointer_cast<TFeroloTuner>(Tuner(kFmB))->LiveStereoTreshhold == 33; }));
  // An edit still waiting to be sent: the preset takes what is shown.
  auto* frequency = Find<FrequencyInput>(*window, "udTunerFeroloFrequency");
  // The edit "99,5" is confirmed with Return; the preset takes the shown value as RF_Frequency
  // 9950, while the device's own frequency stays 10150.
  ASSERT_TRUE(frequency->OpenEdit());
  frequency->Edit()->setText("99,5");
  test::PressKey(frequency->Edit(), Qt::Key_Return);

  SaveAs("btTunerFeroloSaveAs", [&](TfrmSaveAsPreset& dialog) {
    dialog.findChild<QRadioButton*>("rbPresetList")->click();
    dialog.findChild<QLineEdit*>("edPresetName")->setText(QStringLiteral("Aus dem Studio"));
    return true;
  });
  // The id comes from the status bar; the preset must be in the client's Presets list and be
  // readable from the server.
  const std::string id = SavedId();
  const auto preset = std::dynamic_pointer_cast<TFeroloPreset>(FindElement(id, Presets));
  ASSERT_TRUE(preset) << id;
  const ItemList on_server = ServerPreset(id);
  EXPECT_EQ(on_server.Value("Name"), "Aus dem Studio");
  EXPECT_EQ(on_server.Value("RF_Frequency"), "9950");
  EXPECT_EQ(on_server.Value("RF_Input"), "2");
  EXPECT_EQ(on_server.Value("Filter_IFMPX"), "1");
  EXPECT_EQ(on_server.Value("Filter_StereoTreshhold"), "33");
  // The server's LastChanged equals the client copy's.
  EXPECT_EQ(on_server.Value("LastChanged"), preset->GetText(TElement::kLastChanged));
  // The presets grid shows the new preset as its only row.
  EXPECT_TRUE(Pump([&] { return window->Grid(GridKind::kPresets).Rows().size() == 1u; }))
      << window->Grid(GridKind::kPresets).Rows().size();
  EXPECT_EQ(Sim(12, 0, kBusFmFrequency), VekValue(int16_t(10150))) << "the edit itself is not sent by the save";
}

TEST_F(SaveAsPresetTest, ASatelliteTunersSettingsGoToAnotherTunerAndIntoTheList) {
  Select(kSat1);
  // Waits for the demod rate 22000 from the simulator before saving.
  ASSERT_TRUE(Pump([&] { return std::dynamic_pointer_cast<TDorvexTuner>(Tuner(kSat1))->LiveDemodRate == 22000; }));

  SaveAs("btTunerDorvexSaveAs", [&](TfrmSaveAsPreset& dialog) {
    auto* tuners = dialog.findChild<ValueTextCombo*>("cbTunerList");
    EXPECT_EQ(tuners->Entries(), (std::vector<std::string>{kSat1 + "|Satellit 1", kSat2 + "|Satellit 2"}));
    // A satellite tuner has no preset numbers, so the spin box stays hidden and the target is
    // preset 0 of device 15.
    EXPECT_FALSE(dialog.findChild<QSpinBox*>("udPreset")->isVisible()) << "no preset numbers";
    ChooseTuner(dialog, kSat2);
    return true;
  });
  // Every seeded value of Satellit 1, the audio channels 2 and 3 included, is now in Satellit 2.
  EXPECT_EQ(Sim(15, 0, kBusSatFrequency), VekValue(int32_t(11836))) << plant->hub().Log();
  EXPECT_EQ(Sim(15, 0, kBusSatLoFrequency), VekValue(int32_t(9750)));
  EXPECT_EQ(Sim(15, 0, kBusSatLnb), VekValue(uint8_t(1)));
  EXPECT_EQ(Sim(15, 0, kBusSatPolarisation), VekValue(uint8_t(1)));
  EXPECT_EQ(Sim(15, 0, kBusSatDemodMode), VekValue(uint8_t(1)));
  EXPECT_EQ(Sim(15, 0, kBusSatDemodRate), VekValue(int32_t(22000)));
  EXPECT_EQ(Sim(15, 0, kBusSatPuncture), VekValue(uint8_t(2)));
  EXPECT_EQ(Sim(15, 0, kBusSatAudioMode), VekValue(uint8_t(2)));
  EXPECT_EQ(Sim(15, 0, kBusSatAudioLevel), VekValue(int16_t(-4)));
  EXPECT_EQ(Sim(15, 0, kBusSatAudioOut), VekValue(uint8_t(1)));
  EXPECT_EQ(Sim(15, 0, kBusSatAudioPid), VekValue(int16_t(4011)));
  EXPECT_EQ(Sim(15, 0, kBusSatAudioMode + 1), VekValue(uint8_t(0)));
  EXPECT_EQ(Sim(15, 0, kBusSatAudioMode + 2), VekValue(uint8_t(2)));
  EXPECT_EQ(Sim(15, 0, kBusSatAudioPid + 2), VekValue(int16_t(4033)));

  // The same values as a new preset; the channel offsets +1 and +2 come back as the Audio2_ and
  // Audio3_ keys.
  SaveAs("btTunerDorvexSaveAs", [&](TfrmSaveAsPreset& dialog) {
    dialog.findChild<QRadioButton*>("rbPresetList")->click();
    dialog.findChild<QLineEdit*>("edPresetName")->setText(QStringLiteral("Satellit kopiert"));
    return true;
  });
  const std::string id = SavedId();
  ASSERT_TRUE(FindElement(id, Presets)) << id;
  const ItemList on_server = ServerPreset(id);
  EXPECT_EQ(on_server.Value("Type"), "dorvex");
  EXPECT_EQ(on_server.Value("Name"), "Satellit kopiert");
  EXPECT_EQ(on_server.Value("RF_Freq"), "11836");
  EXPECT_EQ(on_server.Value("RF_Lo_Freq"), "9750");
  EXPECT_EQ(on_server.Value("RF_LNB"), "1");
  EXPECT_EQ(on_server.Value("RF_Polarisation"), "1");
  EXPECT_EQ(on_server.Value("Demod_Mode"), "1");
  EXPECT_EQ(on_server.Value("Demod_Rate"), "22000");
  EXPECT_EQ(on_server.Value("Demod_Puncture_Rate"), "2");
  EXPECT_EQ(on_server.Value("Audio1_Mode"), "2");
  EXPECT_EQ(on_server.Value("Audio1_Level"), "-4");
  EXPECT_EQ(on_server.Value("Audio1_Out"), "1");
  EXPECT_EQ(on_server.Value("Audio1_PidmodePid"), "4011");
  EXPECT_EQ(on_server.Value("Audio2_Mode"), "0");
  EXPECT_EQ(on_server.Value("Audio3_PidmodePid"), "4033");
}

// The same plant with "Satellit 2" a tuner without reception control
// ("Dorvex(A)"): it never reports a frequency, LNB or demodulator setting.
class SaveAsPresetDorvexATest : public SaveAsPresetTest {
 protected:
  // The constructor runs before SetUp, so the ini already gives Satellit 2 the SubType "dorvexa".
  SaveAsPresetDorvexATest() { sat2_sub_type = "dorvexa"; }
};

TEST_F(SaveAsPresetDorvexATest, ATunerWithoutReceptionControlGivesAndTakesItsAudioOnly) {
  // Collects the texts of message boxes shown meanwhile; the test expects none.
  test::BoxScript boxes;
  // Satellit 2's reception values, whatever the simulator holds, are kept to check that they stay.
  const std::optional<VekValue> sat2_frequency = Sim(15, 0, kBusSatFrequency);
  const std::optional<VekValue> sat2_rate = Sim(15, 0, kBusSatDemodRate);

  // Satellit 1 into Satellit 2: the audio channels, not the reception.
  Select(kSat1);
  ASSERT_TRUE(Pump([&] { return std::dynamic_pointer_cast<TDorvexTuner>(Tuner(kSat1))->LiveDemodRate == 22000; }));
  SaveAs("btTunerDorvexSaveAs", [&](TfrmSaveAsPreset& dialog) {
    ChooseTuner(dialog, kSat2);
    return true;
  });
  // Satellit 1's audio arrived, while Satellit 2's frequency and demod rate are as before.
  EXPECT_EQ(Sim(15, 0, kBusSatAudioLevel), VekValue(int16_t(-4))) << plant->hub().Log();
  EXPECT_EQ(Sim(15, 0, kBusSatAudioOut), VekValue(uint8_t(1)));
  EXPECT_EQ(Sim(15, 0, kBusSatAudioPid), VekValue(int16_t(4011)));
  EXPECT_EQ(Sim(15, 0, kBusSatAudioPid + 2), VekValue(int16_t(4033)));
  EXPECT_EQ(Sim(15, 0, kBusSatFrequency), sat2_frequency);
  EXPECT_EQ(Sim(15, 0, kBusSatDemodRate), sat2_rate);

  // Satellit 2 as a new preset: its audio channels, a new preset's reception.
  Select(kSat2);
  const auto sat2 = std::dynamic_pointer_cast<TDorvexTuner>(Tuner(kSat2));
  // After selecting, waits until the page has read the audio level -4 just written.
  ASSERT_TRUE(Pump([&] { return sat2->Audio(1).GetValue(TDorvexAudio::kLevel) == -4; }));
  SaveAs("btTunerDorvexSaveAs", [&](TfrmSaveAsPreset& dialog) {
    dialog.findChild<QRadioButton*>("rbPresetList")->click();
    dialog.findChild<QLineEdit*>("edPresetName")->setText(QStringLiteral("Nur Ton"));
    return true;
  });
  const std::string id = SavedId();
  ASSERT_TRUE(FindElement(id, Presets)) << id;
  const ItemList on_server = ServerPreset(id);
  EXPECT_EQ(on_server.Value("Name"), "Nur Ton");
  EXPECT_EQ(on_server.Value("Audio1_Mode"), "2");
  EXPECT_EQ(on_server.Value("Audio1_Level"), "-4");
  EXPECT_EQ(on_server.Value("Audio1_PidmodePid"), "4011");
  EXPECT_EQ(on_server.Value("Audio3_PidmodePid"), "4033");
  // The reception keys match those of a freshly made satellite preset, so none of them came from
  // the tuner.
  const ItemList fresh = CreatePreset(kTunerTypeDorvex)->GetPropertyList();
  for (const char* key : {"RF_Freq", "RF_Lo_Freq", "RF_LNB", "Demod_Rate", "Demod_Puncture_Rate"}) {
    EXPECT_EQ(on_server.Value(key), fresh.Value(key)) << key;
  }

  // Satellit 2 into Satellit 1: its audio channels; Satellit 1 keeps its
  // reception.
  plant->sim().WithDevice(14, [](SimDevice& device) {
    // Satellit 1's level is changed in the simulator so the save from Satellit 2 can be seen to
    // set -4 again.
    device.SetSetting(0, kBusSatAudioLevel, VekValue(int16_t(-9)));
  });
  SaveAs("btTunerDorvexSaveAs", [&](TfrmSaveAsPreset& dialog) {
    ChooseTuner(dialog, kSat1);
    return true;
  });
  EXPECT_EQ(Sim(14, 0, kBusSatAudioLevel), VekValue(int16_t(-4))) << plant->hub().Log();
  EXPECT_EQ(Sim(14, 0, kBusSatFrequency), VekValue(int32_t(11836)));
  EXPECT_EQ(Sim(14, 0, kBusSatDemodRate), VekValue(int32_t(22000)));
  // The message after EXPECT_TRUE is streamed only when the check fails, so front() is called only
  // when a box was shown.
  EXPECT_TRUE(boxes.texts.empty()) << boxes.texts.front();
}

TEST_F(SaveAsPresetTest, UnreadSettingsAndAVanishedTunerSaveNothing) {
  test::BoxScript boxes;
  // Two FM tuners selected, the first never read on its own: its Live
  // values are unknown and go nowhere.
  window->Context().selected_tuners = {Tuner(kFmA), Tuner(kFmB)};
  const std::optional<VekValue> preset5 = Sim(12, 5, kBusFmFrequency);
  SaveAs("btTunerFeroloSaveAs", [&](TfrmSaveAsPreset& dialog) {
    ChooseTuner(dialog, kFmB);
    dialog.findChild<QSpinBox*>("udPreset")->setValue(5);
    return true;
  });
  // The box names what is not known, as the page labels it.
  const std::string kUnknown =
      "Nichts gespeichert: Diese Einstellungen von Tuner \"Studio A\" sind nicht bekannt "
      "(der Tuner hat sie nicht gemeldet):\nFrequenz, Eingang, Filter, Stereo-Schwelle\n";
  ASSERT_EQ(boxes.texts.size(), 1u);
  // rfind at position 0 tests for a prefix: the box text must start with kUnknown.
  EXPECT_EQ(boxes.texts[0].rfind(kUnknown, 0), 0u) << boxes.texts[0];
  // Preset 5 of device 12 holds what it held before.
  EXPECT_EQ(Sim(12, 5, kBusFmFrequency), preset5) << "tuner preset 5 untouched";
  // Nor into the preset list: with two tuners selected the preset takes
  // the first one's own values, and the page never showed an FM tuner (it
  // took the empty controls' own numbers: 87,50 MHz, threshold 20).
  SaveAs("btTunerFeroloSaveAs", [&](TfrmSaveAsPreset& dialog) {
    // Into the preset list: the same box comes, and no preset is made.
    dialog.findChild<QRadioButton*>("rbPresetList")->click();
    return true;
  });
  ASSERT_EQ(boxes.texts.size(), 2u);
  EXPECT_EQ(boxes.texts[1].rfind(kUnknown, 0), 0u) << boxes.texts[1];
  EXPECT_EQ(Presets.Count(), 0u);

  // The source tuner is deleted while the dialog is open: nothing is saved.
  Select(kFmB);
  // Studio B is read first, so only its removal can stop this save.
  ASSERT_TRUE(Pump([&] { return std::dynamic_pointer_cast<TFeroloTuner>(Tuner(kFmB))->LiveStereoTreshhold == 33; }));
  const std::optional<VekValue> before = Sim(13, 7, kBusFmFrequency);
  SaveAs("btTunerFeroloSaveAs", [&](TfrmSaveAsPreset& dialog) {
    ChooseTuner(dialog, kFmA);
    dialog.findChild<QSpinBox*>("udPreset")->setValue(7);
    // Inside fill, before OK: the source tuner leaves the list and the selection.
    const TunerPtr gone = Tuner(kFmB);
    Tuners.Remove(gone);
    window->Context().Deselect(gone);
    return true;
  });
  EXPECT_EQ(Sim(13, 7, kBusFmFrequency), before);
  // The status message says "nichts gespeichert", and no new box shows: the count stays at two.
  EXPECT_NE(Find<QLabel>(*window, "sbStatusMessage")->text().indexOf("nichts gespeichert"), -1);
  EXPECT_EQ(boxes.texts.size(), 2u);
}

}  // namespace
}  // namespace korvane
