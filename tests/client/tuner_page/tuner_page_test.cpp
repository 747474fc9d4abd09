// The tuner page of the operator program end to end: the main window
// against the real tunerhub with FM and satellite tuners on the simulated
// bus (and an FM tuner behind snmpd). An operator selects a tuner, edits it
// in the widgets, and the simulator holds the new values; another client's
// change and the tuner's RDS data and measurements show in the window; a
// tuner that stops answering shows as unreachable.
#include "tests/client/support/await.h"
#include "tests/client/support/plant.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include "client/widgets/audio_on_box.h"
#include "client/widgets/frequency_input.h"
#include "client/app/main_window.h"
#include "client/core/reload.h"
#include "client/core/tcp_server_link.h"
#include "client/tree/tuner_tree.h"
#include "client/tuner_page/tuner_view.h"
#include "client/widgets/value_text_combo.h"
#include "model/global_lists.h"
#include "model/tuner.h"
#include "platform/clock.h"
#include "platform/format_settings.h"
#include "platform/icmp_ping.h"
#include "protocol/vocabulary.h"
#include "support/server_ini_fixture.h"
#include "support/snmpd_harness.h"
#include "support/temp_dir.h"
#include "tests/client/support/other_operator.h"
#include "tests/client/support/qt_app_environment.h"
#include "tests/client/support/sim_setting_ids.h"
#include "tests/client/support/widget_driver.h"
#include "tests/client/support/window_on_server.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using test::PumpUntil;

constexpr int kFm = 12;     // bus address of the FM tuner
constexpr int kSat = 14;    // and of the satellite tuner
constexpr int kGone = 30;   // an address where no device answers
const std::string kFmId = "vek_1_12";
const std::string kSatId = "vek_1_14";
const std::string kGoneId = "vek_1_30";
// A bound against hangs only; under the thread sanitizer everything is slow.
constexpr auto kBound = 60s;

using namespace test;  // among others the simulator's bus setting ids

std::string ServerIni(const std::string& more = "") {
  return test::ServerIniBuilder().Tuner(1, kFm).Tuner(1, kSat, "dorvex").Tuner(1, kGone).Text() + more;
}

// The bus tuners and an FM tuner "Netz" behind snmpd on `snmp_port`.
const std::string kNetworkedId = "snmp_127.0.0.1";
std::string IniWithNetworkedTuner(int snmp_port) {
  return test::ServerIniBuilder()
      .Tuner(1, kFm)
      .Tuner(1, kSat, "dorvex")
      .Element("Tuner", kNetworkedId,
               {{"Type", "ferolo"}, {"Name", "Netz"}, {"ComType", "snmp"}, {"Host", "127.0.0.1"},
                {"Port", std::to_string(snmp_port)}})
      .Text();
}

class TunerPageTest : public ::testing::Test {
 protected:
  void Open(test::Plant& plant, int start_page = MainWindow::kTunerPage) {
    window = test::OpenWindowOn(plant.hub().Port(), dir,
                                "[settings]\r\nCurrent_Tab=" + std::to_string(start_page) +
                                    "\r\nshow tuner presets=1\r\n[timings]\r\ntransmit_delay=1\r\ndisplay=2\r\n");
    ASSERT_TRUE(PumpUntil([&] { return window->Link().IsConnected() && Tuners.Count() >= 3; }, kBound));
  }
  void TearDown() override { window.reset(); }

  TunerView& View() { return window->TunerPage(); }
  ClientContext& Context() { return window->Context(); }
  TunerPtr Tuner(const std::string& id) { return std::dynamic_pointer_cast<TBaseTuner>(FindElement(id, Tuners)); }
  template <typename T>
  T* Find(const char* name) {
    T* found = window->findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  std::string Text(const char* name) { return Find<QLabel>(name)->text().toStdString(); }
  // The text a label, an edit or a spin box shows.
  std::string Shown(const char* name) {
    if (auto* edit = window->findChild<QLineEdit*>(name)) return edit->text().toStdString();
    if (auto* spin = window->findChild<QAbstractSpinBox*>(name)) return spin->text().toStdString();
    return Text(name);
  }

  // The tuners answer: the server checks them and pushes their states.
  void MakeReachable(std::initializer_list<std::string> ids) {
    window->Reloader().PollTuners();
    ASSERT_TRUE(PumpUntil(
        [&] {
          for (const std::string& id : ids) {
            if (Tuner(id)->GetState() == kTunerUnreachable) return false;
          }
          return true;
        },
        kBound));
  }
  // The operator selects the tuners in the tree (the first one current);
  // the page reads the tuner's values.
  void Select(std::vector<TunerPtr> tuners) {
    TunerTree& tree = window->Tree();
    tree.setCurrentItem(tree.FindTunerNode(tuners.front()));
    for (size_t i = 1; i < tuners.size(); ++i) tree.FindTunerNode(tuners[i])->setSelected(true);
    ASSERT_EQ(Context().selected_tuners, tuners);
    ASSERT_TRUE(PumpUntil([&] { return !View().LoadRunning(); }, kBound));
  }
  void TypeFrequency(const char* updown, const QString& text) {
    auto* input = Find<FrequencyInput>(updown);
    ASSERT_TRUE(input->OpenEdit());
    input->Edit()->setText(text);
    test::PressKey(input->Edit(), Qt::Key_Return);
  }
  // Waits for the simulated device to hold the value.
  bool SimHolds(test::Plant& plant, int address, uint16_t id, const VekValue& value) {
    return PumpUntil([&] { return plant.sim().Setting(address, 0, id) == value; }, kBound);
  }

  test::TempDir dir;
  std::unique_ptr<MainWindow> window;
};

TEST_F(TunerPageTest, AnFmTunerIsEditedWatchedAndLost) {
  test::Plant plant({.devices = {{SimFamily::kFerolo, kFm}, {SimFamily::kDorvex, kSat}}, .ini = ServerIni()});
  Open(plant);
  MakeReachable({kFmId});
  auto fm = std::dynamic_pointer_cast<TFeroloTuner>(Tuner(kFmId));
  Select({fm});
  ASSERT_TRUE(View().ContentVisible());
  EXPECT_EQ(Text("pnlTunerFeroloFrequency"), "98,70 MHz");
  EXPECT_EQ(Find<QLineEdit>("edTunerFeroloName")->text().toStdString(), "Ferolo");

  // Frequency, name and antenna in the widgets; the tuner holds them.
  TypeFrequency("udTunerFeroloFrequency", "99,5");
  EXPECT_TRUE(SimHolds(plant, kFm, kBusFmFrequency, VekValue(int16_t(9950)))) << plant.hub().Log();
  auto* name = Find<QLineEdit>("edTunerFeroloName");
  name->clear();
  test::TypeText(name, "NACHRICH");
  EXPECT_TRUE(SimHolds(plant, kFm, kBusFmName, VekValue(std::string("NACHRICH"))));
  Find<QRadioButton>("rbTunerFeroloAntenna2")->click();
  EXPECT_TRUE(SimHolds(plant, kFm, kBusFmInput, VekValue(uint8_t(2))));
  EXPECT_TRUE(PumpUntil([&] { return fm->LiveInput == 2; }, kBound)) << "the client's copy follows the reply";

  // Another operator changes the frequency: this window follows.
  test::OtherOperator other;
  other.Start("127.0.0.1", plant.hub().Port());
  ASSERT_TRUE(PumpUntil([&] {
    other.TickNow();
    return other.IsConnected();
  }));
  ItemList change{"TunerId=" + kFmId, "PresetId=0", "Property=frequency", "Value=10150"};
  ASSERT_TRUE(other.SendAndWait(std::string(vocab::kCmdSetFerolo), change));
  EXPECT_TRUE(PumpUntil([&] { return Text("pnlTunerFeroloFrequency") == "101,50 MHz"; }, kBound));
  EXPECT_EQ(fm->LiveFrequency, 10150);

  // RDS data and levels of the simulated station.
  Find<QRadioButton>("rbTunerFeroloViewAudio")->click();
  ASSERT_TRUE(PumpUntil([&] { return Text("pnlTunerFeroloRdsPI") == "D312"; }, kBound));
  EXPECT_EQ(Text("pnlTunerFeroloRdsPS"), "KORVANE ");
  EXPECT_EQ(Text("pnlTunerFeroloRdsPTY"), "Pop Music");
  EXPECT_EQ(Text("pnlTunerFeroloRdsDate"), "14.12.2026");
  EXPECT_EQ(Text("pnlTunerFeroloRdsRT"), "Korvane radio text: the quick brown fox jumps over the lazy dog!");
  ASSERT_TRUE(PumpUntil([&] { return Text("pnlTunerFeroloSignalStrength") == "45 dBµV"; }, kBound));
  EXPECT_EQ(Text("pnlTunerFeroloPFC"), "180/100 kHz");
  EXPECT_TRUE(PumpUntil([&] { return Find<QProgressBar>("pbTunerFeroloAudioLeftVolume")->value() == -12; }, kBound));
  EXPECT_EQ(Find<QProgressBar>("pbTunerFeroloAudioRightVolume")->value(), -13);
  test::SaveScreenshot(*window, "tuner_ferolo");

  // The tuner stops answering: the server finds it unreachable, and the
  // page, told by the tree that the shown tuner's state changed, hides.
  plant.sim().SetFault(SimFault::kNoAnswer, true, kFm);
  ASSERT_TRUE(PumpUntil([&] { return fm->GetState() == kTunerUnreachable; }, kBound)) << plant.hub().Log();
  EXPECT_TRUE(PumpUntil([&] { return !View().ContentVisible(); }, kBound));
  EXPECT_FALSE(Find<QTimer>("tTunerDisplayTimer")->isActive());
}

TEST_F(TunerPageTest, ASatelliteTunerIsEditedAndWatched) {
  test::Plant plant({.devices = {{SimFamily::kFerolo, kFm}, {SimFamily::kDorvex, kSat}}, .ini = ServerIni()});
  plant.sim().WithDevice(kSat, [](SimDevice& device) {
    device.SetSetting(0, kBusSatFrequency, VekValue(int32_t(11836)));
    device.SetSetting(0, 14, VekValue(int32_t(9750)));
  });
  Open(plant);
  MakeReachable({kSatId});
  auto sat = std::dynamic_pointer_cast<TDorvexTuner>(Tuner(kSatId));
  Select({sat});
  ASSERT_TRUE(View().ContentVisible());
  EXPECT_EQ(Text("pnlTunerDorvexFrequency"), "11.836 MHz");
  EXPECT_EQ(Text("pnlTunerDorvexLoFreq"), "9.750 MHz");
  EXPECT_EQ(Find<QTabBar>("tcTunerDorvexAudio")->tabText(0).toStdString(), "1: Aus");

  auto* name = Find<QLineEdit>("edTunerDorvexName");
  name->clear();
  test::TypeText(name, "SATELLIT1");
  EXPECT_EQ(name->text().toStdString(), "SATELLIT") << "eight characters, as the tuner stores";
  EXPECT_TRUE(SimHolds(plant, kSat, kBusSatName, VekValue(std::string("SATELLIT"))));
  TypeFrequency("udTunerDorvexFrequency", "12100");
  EXPECT_TRUE(SimHolds(plant, kSat, kBusSatFrequency, VekValue(int32_t(12100))));

  // Channel 2 on at level 5; the level goes out for channel 2 when the tab
  // changes back to channel 1 before the delay is over.
  Find<QTabBar>("tcTunerDorvexAudio")->setCurrentIndex(1);
  Find<AudioOnBox>("cbTunerDorvexAudioOn")->click();
  EXPECT_TRUE(SimHolds(plant, kSat, kBusSatAudioMode + 1, VekValue(uint8_t(2))));
  test::TypeNumber(Find<QSpinBox>("seTunerDorvexAudioLevel"), 5);
  Find<QTabBar>("tcTunerDorvexAudio")->setCurrentIndex(0);
  EXPECT_FALSE(Find<QTimer>("tDisplayCacheTimer")->isActive()) << "sent at the tab change, not after the delay";
  EXPECT_TRUE(SimHolds(plant, kSat, kBusSatAudioLevel + 1, VekValue(int16_t(5))));
  EXPECT_EQ(plant.sim().Setting(kSat, 0, kBusSatAudioLevel), VekValue(int16_t(0))) << "channel 1 untouched";
  EXPECT_TRUE(PumpUntil(
      [&] { return Find<QTabBar>("tcTunerDorvexAudio")->tabText(1).toStdString() == "2: 0: (unbekannt), Mono/L+R, 5dBm"; },
      kBound))
      << Find<QTabBar>("tcTunerDorvexAudio")->tabText(1).toStdString();

  // The measurements of the simulated tuner.
  Find<QRadioButton>("rbTunerDorvexAudioViewOn")->click();
  ASSERT_TRUE(PumpUntil([&] { return Text("pnlTunerDorvexCToN") == "9,5 dB"; }, kBound)) << plant.hub().Log();
  EXPECT_EQ(Text("pnlTunerDorvexBER"), "12");
  EXPECT_EQ(Text("pnlTunerDorvexTsRate"), "380,00 Mb/s");
  EXPECT_TRUE(PumpUntil([&] { return Find<QProgressBar>("pbTunerDorvexAudioLeftVolume")->value() == -20; }, kBound));
  EXPECT_EQ(Find<QProgressBar>("pbTunerDorvexAudioRightVolume")->value(), -20) << "a mono output";
  test::SaveScreenshot(*window, "tuner_dorvex");
}

TEST_F(TunerPageTest, PagesShowTheContentAndKeypadDigitsOpenTheFrequency) {
  test::Plant plant({.devices = {{SimFamily::kFerolo, kFm}}, .ini = ServerIni()});
  Open(plant, MainWindow::kBookingPage);
  auto* pages = Find<QTabWidget>("pcViews");
  EXPECT_EQ(Find<QTimer>("tDisplayCacheTimer")->interval(), 1000) << "transmit_delay";
  EXPECT_EQ(Find<QTimer>("tTunerDisplayTimer")->interval(), 2000) << "display";
  MakeReachable({kFmId});
  const TunerPtr gone = Tuner(kGoneId);
  ASSERT_EQ(gone->GetState(), kTunerUnreachable);

  // One unreachable tuner: a picked tab leaves the content hidden, F4 shows it.
  Context().selected_tuners = {gone};
  pages->setCurrentIndex(MainWindow::kTunerPage);
  EXPECT_FALSE(View().ContentVisible());
  pages->setCurrentIndex(MainWindow::kBookingPage);
  Find<QAction>("mmViewTunerSettings")->trigger();
  EXPECT_TRUE(View().ContentVisible());
  // Two tuners: shown.
  Context().selected_tuners = {Tuner(kFmId), gone};
  pages->setCurrentIndex(MainWindow::kBookingPage);
  pages->setCurrentIndex(MainWindow::kTunerPage);
  EXPECT_TRUE(View().ContentVisible());

  // A keypad digit opens the frequency edit, but not in a text field.
  Select({Tuner(kFmId)});
  window->activateWindow();
  ASSERT_TRUE(PumpUntil([&] { return window->isActiveWindow(); }, 60s));
  auto keypad = [&](QWidget* target) {
    target->setFocus();
    ASSERT_TRUE(PumpUntil([&] { return QApplication::focusWidget() == target; }, 60s));
    test::PressKey(QApplication::focusWidget(), Qt::Key_8, Qt::KeypadModifier, "8");
  };
  auto* input = Find<FrequencyInput>("udTunerFeroloFrequency");
  keypad(Find<QLineEdit>("edTunerFeroloName"));
  EXPECT_FALSE(input->Editing()) << "a digit typed into the name";
  keypad(Find<QCheckBox>("cbTunerFeroloTestTone"));
  ASSERT_TRUE(input->Editing());
  EXPECT_EQ(input->Edit()->text().toStdString(), "8");
  EXPECT_EQ(input->Edit()->cursorPosition(), 1);
}

// A tuner selected while a list page shows is read when the tuner page
// comes to the front by the view menu (F4), as when its tab is picked; it
// was left empty until the tab was clicked.
TEST_F(TunerPageTest, TheViewMenuShowsTheSelectedTunerAtOnce) {
  test::Plant plant({.devices = {{SimFamily::kFerolo, kFm}}, .ini = ServerIni()});
  Open(plant, MainWindow::kBookingPage);
  MakeReachable({kFmId});
  Select({Tuner(kFmId)});
  auto* panel = Find<QWidget>("pnlTunerFeroloMeasurement");
  EXPECT_FALSE(panel->isVisibleTo(&View())) << "nothing is read for a page behind the list";

  Find<QAction>("mmViewTunerSettings")->trigger();
  EXPECT_EQ(Find<QTabWidget>("pcViews")->currentIndex(), MainWindow::kTunerPage);
  EXPECT_TRUE(View().ContentVisible());
  EXPECT_TRUE(panel->isVisibleTo(&View()));
  ASSERT_TRUE(PumpUntil([&] { return !View().LoadRunning(); }, kBound));
  EXPECT_EQ(Text("pnlTunerFeroloFrequency"), "98,70 MHz");
  EXPECT_EQ(Find<QLineEdit>("edTunerFeroloName")->text().toStdString(), "Ferolo");
  EXPECT_TRUE(Find<QTimer>("tTunerDisplayTimer")->isActive()) << "the live values follow";
  EXPECT_TRUE(PumpUntil([&] { return Text("pnlTunerFeroloRdsPS") == "KORVANE "; }, kBound));
}

// A tuner at a bus address where nothing answers, shown by the view menu:
// the frequency field shows no value of its own making, and a frequency
// typed on the keypad that the server refuses leaves it so (it showed the
// field's start value, and then -0,01 MHz).
TEST_F(TunerPageTest, ATunerThatAnswersNothingShowsNoMadeUpFrequency) {
  test::Plant plant({.devices = {{SimFamily::kFerolo, kFm}}, .ini = ServerIni()});
  Open(plant);
  MakeReachable({kFmId});
  const TunerPtr gone = Tuner(kGoneId);
  ASSERT_EQ(gone->GetState(), kTunerUnreachable);
  Select({gone});
  Find<QAction>("mmViewTunerSettings")->trigger();
  ASSERT_TRUE(PumpUntil([&] { return !View().LoadRunning(); }, kBound));
  ASSERT_TRUE(View().ContentVisible());
  EXPECT_EQ(Text("pnlTunerFeroloFrequency"), "");

  window->activateWindow();
  ASSERT_TRUE(PumpUntil([&] { return window->isActiveWindow(); }, 60s));
  auto* test_tone = Find<QCheckBox>("cbTunerFeroloTestTone");
  test_tone->setFocus();
  ASSERT_TRUE(PumpUntil([&] { return QApplication::focusWidget() == test_tone; }, 60s));
  test::PressKey(test_tone, Qt::Key_9, Qt::KeypadModifier, "9");
  auto* input = Find<FrequencyInput>("udTunerFeroloFrequency");
  ASSERT_TRUE(input->Editing());
  input->Edit()->setText(QStringLiteral("99,5"));
  test::PressKey(input->Edit(), Qt::Key_Return);
  View().TransmitPending();
  const std::string refused = "Frequenz nicht geändert (Tuner nicht erreichbar)";
  ASSERT_TRUE(PumpUntil([&] { return Text("sbStatusMessage").find(refused) != std::string::npos; },
                        kBound));
  ASSERT_TRUE(PumpUntil([&] { return window->Link().PendingCount() == 0; }, kBound));
  EXPECT_EQ(gone->GetState(), kTunerUnreachable);
  EXPECT_EQ(std::dynamic_pointer_cast<TFeroloTuner>(gone)->LiveFrequency, -1) << "the tuner took nothing";
  EXPECT_EQ(Text("pnlTunerFeroloFrequency"), "");
}

// F4 on a tuner that never answered, after a tuner whose values showed:
// every value of the page is empty, none is the other tuner's (its
// measurements and level bars stayed, the satellite spin boxes and combos
// showed values of their own making), on both families' pages.
TEST_F(TunerPageTest, ATunerThatNeverAnsweredShowsNothingOfTheTunerShownBefore) {
  constexpr int kGoneSat = 31;
  const std::string gone_sat_id = "vek_1_31";
  const std::string ini =
      test::ServerIniBuilder().Tuner(1, kFm).Tuner(1, kSat, "dorvex").Tuner(1, kGone).Tuner(1, kGoneSat, "dorvex").Text();
  test::Plant plant({.devices = {{SimFamily::kFerolo, kFm}, {SimFamily::kDorvex, kSat}}, .ini = ini});
  Open(plant);
  MakeReachable({kFmId, kSatId});

  struct Case {
    const char* what;
    std::string answering, silent;
    const char* level_view;  // shows the level bars
    // What the answering tuner shows once it is measured.
    std::vector<std::pair<const char*, std::string>> measured;
    std::vector<const char*> bars;
    // What the silent one then shows: empty texts, combos without entry,
    // radio buttons not checked.
    std::vector<const char*> empty;
    std::vector<const char*> unchosen;
    std::vector<const char*> unchecked;
  };
  const Case cases[] = {
      {"FM",
       kFmId,
       kGoneId,
       "rbTunerFeroloViewAudio",
       {{"pnlTunerFeroloSignalStrength", "45 dBµV"}, {"pnlTunerFeroloPFC", "180/100 kHz"},
        {"pnlTunerFeroloRdsPS", "KORVANE "}, {"pnlTunerFeroloFrequency", "98,70 MHz"}},
       {"pbTunerFeroloAudioLeftVolume", "pbTunerFeroloAudioRightVolume"},
       {"pnlTunerFeroloSignalStrength", "pnlTunerFeroloPFC", "pnlTunerFeroloRdsPI", "pnlTunerFeroloRdsPTY",
        "pnlTunerFeroloRdsPS", "pnlTunerFeroloRdsDate", "pnlTunerFeroloRdsTime", "pnlTunerFeroloRdsRT",
        "edTunerFeroloName", "pnlTunerFeroloFrequency", "seTunerFeroloStereoTreshhold"},
       {"cbTunerFeroloIFMPX"},
       {"rbTunerFeroloAntenna1", "rbTunerFeroloAntenna2"}},
      {"satellite",
       kSatId,
       gone_sat_id,
       "rbTunerDorvexAudioViewOn",
       {{"pnlTunerDorvexCToN", "9,5 dB"}, {"pnlTunerDorvexBER", "12"}, {"pnlTunerDorvexTsRate", "380,00 Mb/s"}},
       {"pbTunerDorvexAudioLeftVolume", "pbTunerDorvexAudioRightVolume"},
       {"pnlTunerDorvexCToN", "pnlTunerDorvexBER", "pnlTunerDorvexTsRate", "edTunerDorvexName",
        "pnlTunerDorvexFrequency", "pnlTunerDorvexLoFreq", "seTunerDorvexDemodRate", "seTunerDorvexAudioLevel",
        "seTunerDorvexAudioPid"},
       {"cbTunerDorvexLNB", "cbTunerDorvexPolarisation", "cbTunerDorvexDemodMode", "cbTunerDorvexDemodPunctureRate",
        "cbTunerDorvexAudioOut"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Select({Tuner(c.answering)});
    Find<QRadioButton>(c.level_view)->click();
    for (const auto& [name, text] : c.measured) {
      EXPECT_TRUE(PumpUntil([&] { return Shown(name) == text; }, kBound)) << name << ": " << Shown(name);
    }
    for (const char* name : c.bars) {
      auto* bar = Find<QProgressBar>(name);
      EXPECT_TRUE(PumpUntil([&] { return bar->value() >= bar->minimum(); }, kBound)) << name;
    }

    const TunerPtr silent = Tuner(c.silent);
    ASSERT_EQ(silent->GetState(), kTunerUnreachable);
    Select({silent});
    EXPECT_FALSE(View().ContentVisible());
    Find<QAction>("mmViewTunerSettings")->trigger();
    ASSERT_TRUE(PumpUntil([&] { return !View().LoadRunning(); }, kBound));
    ASSERT_TRUE(View().ContentVisible());
    for (const char* name : c.empty) EXPECT_EQ(Shown(name), "") << name;
    for (const char* name : c.unchosen) EXPECT_EQ(Find<QComboBox>(name)->currentIndex(), -1) << name;
    for (const char* name : c.unchecked) EXPECT_FALSE(Find<QAbstractButton>(name)->isChecked()) << name;
    for (const char* name : c.bars) {
      auto* bar = Find<QProgressBar>(name);
      EXPECT_LT(bar->value(), bar->minimum()) << name << " shows no level";
    }
  }
  // The boxes neither on nor off; the satellite channels: no values, and
  // the captions tell nothing.
  EXPECT_EQ(Find<QCheckBox>("cbTunerFeroloTestTone")->checkState(), Qt::PartiallyChecked);
  EXPECT_EQ(Find<AudioOnBox>("cbTunerDorvexAudioOn")->checkState(), Qt::PartiallyChecked);
  auto* tabs = Find<QTabBar>("tcTunerDorvexAudio");
  for (int n = 1; n <= 3; ++n) EXPECT_EQ(tabs->tabText(n - 1).toStdString(), std::to_string(n) + ": ");
}

// What a family's page shows when it shows no value of a tuner: empty
// texts (edits, spin boxes, panels), combos without an entry, radio
// buttons unchecked, check boxes undetermined (neither on nor off), the
// satellite services unknown and the audio tabs with their numbers alone.
struct NoValues {
  std::vector<const char*> empty;
  std::vector<const char*> unchosen;
  std::vector<const char*> unchecked;
  std::vector<const char*> undetermined;
  const char* services = nullptr;
  const char* audio_tabs = nullptr;
};

const NoValues kNoFeroloValues{
    {"edTunerFeroloName", "pnlTunerFeroloFrequency", "seTunerFeroloStereoTreshhold", "pnlTunerFeroloSignalStrength",
     "pnlTunerFeroloPFC", "pnlTunerFeroloRdsPI", "pnlTunerFeroloRdsPTY", "pnlTunerFeroloRdsPS",
     "pnlTunerFeroloRdsDate", "pnlTunerFeroloRdsTime", "pnlTunerFeroloRdsRT"},
    {"cbTunerFeroloIFMPX"},
    {"rbTunerFeroloAntenna1", "rbTunerFeroloAntenna2"},
    {"cbTunerFeroloTestTone"}};

const NoValues kNoDorvexValues{
    {"edTunerDorvexName", "pnlTunerDorvexFrequency", "pnlTunerDorvexLoFreq", "seTunerDorvexDemodRate",
     "seTunerDorvexAudioLevel", "seTunerDorvexAudioPid", "pnlTunerDorvexCToN", "pnlTunerDorvexBER",
     "pnlTunerDorvexTsRate"},
    {"cbTunerDorvexLNB", "cbTunerDorvexPolarisation", "cbTunerDorvexDemodMode", "cbTunerDorvexDemodPunctureRate",
     "cbTunerDorvexAudioOut"},
    {},
    {"cbTunerDorvexAudioOn"},
    "cbTunerDorvexAudioPSI",
    "tcTunerDorvexAudio"};

// A tuner that does not answer, shown by the view menu after another tuner
// of its family (or as the first page of its family): from the moment its
// load begins, through the reads that wait for the bus, to after they
// failed, no control shows a value, neither the other tuner's nor one of
// the controls' own making. The page showed the other tuner's values (the
// satellite's audio caption "1: 101, Mono/L+R, -6dBm", An ticked, level
// -6, PID 101, rate 27500, BPSK, 3/4, LNB "Aus"; the FM name, frequency,
// filter and threshold) until each read had failed, and before any
// satellite page the spin boxes' own values (rate 1250, LO 10.700 MHz,
// level 0, PID 32).
TEST_F(TunerPageTest, APageShowsNoValueItsTunerDidNotGive) {
  constexpr int kGoneSat = 20;
  const std::string gone_sat_id = "vek_1_20";
  const std::string ini =
      test::ServerIniBuilder().Tuner(1, kFm).Tuner(1, kSat, "dorvex").Tuner(1, kGone).Tuner(1, kGoneSat, "dorvex").Text();
  test::Plant plant({.devices = {{SimFamily::kFerolo, kFm}, {SimFamily::kDorvex, kSat}}, .ini = ini});
  plant.sim().WithDevice(kSat, [](SimDevice& device) {
    device.SetSetting(0, kBusSatName, VekValue(std::string("Satellit")));
    device.SetSetting(0, kBusSatAudioMode, VekValue(uint8_t(2)));
    device.SetSetting(0, kBusSatAudioLevel, VekValue(int16_t(-6)));
    device.SetSetting(0, kBusSatAudioPid, VekValue(int16_t(101)));
  });
  Open(plant);
  MakeReachable({kFmId, kSatId});

  // What shows that the page holds the values of the tuner `id`.
  auto shows_answering = [&](const std::string& id) -> std::vector<std::pair<const char*, std::string>> {
    if (id == kFmId) {
      return {{"edTunerFeroloName", "Ferolo"}, {"pnlTunerFeroloFrequency", "98,70 MHz"},
              {"seTunerFeroloStereoTreshhold", "40"}};
    }
    return {{"edTunerDorvexName", "Satellit"}, {"seTunerDorvexDemodRate", "27500"},
            {"seTunerDorvexAudioPid", "101"}, {"seTunerDorvexAudioLevel", "-6"}};
  };
  auto expect_no_values = [&](const NoValues& none) {
    for (const char* name : none.empty) EXPECT_EQ(Shown(name), "") << name;
    for (const char* name : none.unchosen) EXPECT_EQ(Find<QComboBox>(name)->currentText().toStdString(), "") << name;
    for (const char* name : none.unchecked) EXPECT_FALSE(Find<QAbstractButton>(name)->isChecked()) << name;
    for (const char* name : none.undetermined) {
      EXPECT_EQ(Find<QCheckBox>(name)->checkState(), Qt::PartiallyChecked) << name;
    }
    if (none.services) {
      auto* services = Find<ValueTextCombo>(none.services);
      EXPECT_EQ(services->Entries(), std::vector<std::string>{"0|(unbekannt)"});
      EXPECT_EQ(services->Value(), "0");
    }
    if (none.audio_tabs) {
      auto* tabs = Find<QTabBar>(none.audio_tabs);
      for (int n = 1; n <= 3; ++n) EXPECT_EQ(tabs->tabText(n - 1).toStdString(), std::to_string(n) + ": ") << n;
    }
  };

  struct Case {
    const char* what;
    std::string shown_before;  // none: the family's page was never shown
    std::string silent;
    const NoValues& none;
  };
  const Case cases[] = {
      {"satellite, the family's first page", "", gone_sat_id, kNoDorvexValues},
      {"FM after FM", kFmId, kGoneId, kNoFeroloValues},
      {"satellite after satellite", kSatId, gone_sat_id, kNoDorvexValues},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.shown_before.empty()) {
      Select({Tuner(c.shown_before)});
      for (const auto& [name, text] : shows_answering(c.shown_before)) {
        EXPECT_TRUE(PumpUntil([&] { return Shown(name) == text; }, kBound)) << name << ": " << Shown(name);
      }
      if (c.shown_before == kSatId) {
        EXPECT_EQ(Find<QTabBar>("tcTunerDorvexAudio")->tabText(0).toStdString(), "1: 101, Mono/L+R, -6dBm");
      }
    }
    const TunerPtr silent = Tuner(c.silent);
    ASSERT_EQ(silent->GetState(), kTunerUnreachable);
    Select({silent});
    Find<QAction>("mmViewTunerSettings")->trigger();
    ASSERT_TRUE(View().ContentVisible());
    {
      SCOPED_TRACE("while the reads wait for the bus");
      ASSERT_TRUE(View().LoadRunning());
      expect_no_values(c.none);
    }
    ASSERT_TRUE(PumpUntil([&] { return !View().LoadRunning(); }, kBound));
    {
      SCOPED_TRACE("after the reads failed");
      expect_no_values(c.none);
    }
  }
}

// A booking that starts on the tuner a page shows recalls its preset into
// the tuner (the server pushes "recalled" and the tuner's state): the page
// shows what the tuner holds then, as after the operator's own
// "Aktivieren". It kept 98,70 MHz, "Ferolo", the mono filter and 40 until
// another tuner was selected and this one again.
TEST_F(TunerPageTest, APageShowsWhatABookingThatStartsRecalls) {
  const std::string ini = test::ServerIniBuilder()
                              .Tuner(1, kFm)
                              .Tuner(1, kSat, "dorvex")
                              .Tuner(1, kGone)
                              .Element("Preset", "news",
                                       {{"Type", "ferolo"}, {"Name", "Nachrichten"}, {"RF_Frequency", "9950"},
                                        {"RF_Input", "1"}, {"Filter_IFMPX", "1"}, {"Filter_Stereo", "20"}})
                              .Text();
  test::Plant plant({.devices = {{SimFamily::kFerolo, kFm}}, .ini = ini});
  Open(plant);
  MakeReachable({kFmId});
  const TunerPtr fm = Tuner(kFmId);
  Select({fm});
  auto shows = [&](const std::string& frequency, const std::string& name, const std::string& filter,
                   const std::string& stereo) {
    return Text("pnlTunerFeroloFrequency") == frequency && Shown("edTunerFeroloName") == name &&
           Find<ValueTextCombo>("cbTunerFeroloIFMPX")->Value() == filter &&
           Shown("seTunerFeroloStereoTreshhold") == stereo;
  };
  ASSERT_TRUE(shows("98,70 MHz", "Ferolo", "0", "40"));

  // Another operator books the tuner with "Nachrichten", starting in two
  // seconds (prepared at once).
  test::OtherOperator other;
  other.Start("127.0.0.1", plant.hub().Port());
  ASSERT_TRUE(PumpUntil([&] {
    other.TickNow();
    return other.IsConnected();
  }));
  const FormatSettings& format = DefaultFormatSettings();
  const TDateTime start = Now() + 2.0 / 86400;
  const TDateTime end = start + 600.0 / 86400;
  auto day = [](TDateTime t) { return std::to_string(static_cast<int>(std::floor(t))); };
  auto fraction = [&](TDateTime t) { return format.FloatToText(t - std::floor(t)); };
  const ItemList booking{"Object=booking",          "ObjectId=news",         "Name=Nachrichten",
                         "TunerId=" + kFmId,        "PresetId=news",         "StartDate=" + day(start),
                         "EndDate=" + day(end),     "StartTime=" + fraction(start), "EndTime=" + fraction(end),
                         "IntervallType=0",         "Active=1"};
  ASSERT_TRUE(other.SendAndWait(std::string(vocab::kCmdAdd), booking));
  ASSERT_TRUE(PumpUntil([&] { return fm->GetState() == kTunerRunning; }, kBound)) << plant.hub().Log();
  EXPECT_TRUE(SimHolds(plant, kFm, kBusFmFrequency, VekValue(int16_t(9950))));
  EXPECT_TRUE(PumpUntil([&] { return shows("99,50 MHz", "Nachrich", "1", "20"); }, kBound))
      << Text("pnlTunerFeroloFrequency") << " " << Shown("edTunerFeroloName") << " "
      << Find<ValueTextCombo>("cbTunerFeroloIFMPX")->Value() << " " << Shown("seTunerFeroloStereoTreshhold");
  EXPECT_EQ(Context().selected_tuners, std::vector<TunerPtr>{fm});
}

// A keypad digit that opens the quick frequency entry is the entry's alone:
// the focused drop-down does not step to another filter (which would go to
// the tuner), the tree does not search for a tuner named by the digit.
TEST_F(TunerPageTest, AKeypadDigitTheQuickEntryTakesReachesNoOtherControl) {
  const std::string ini = test::ServerIniBuilder()
                              .Tuner(1, kFm)
                              .Tuner(1, kGone)
                              .Element("Tuner", "vek_1_31",
                                       {{"Type", "ferolo"}, {"Name", "9 Nachbar"}, {"ComType", "vek"},
                                        {"ComPort", "1"}, {"Address", "31"}})
                              .Text();
  test::Plant plant({.devices = {{SimFamily::kFerolo, kFm}}, .ini = ini});
  Open(plant);
  MakeReachable({kFmId});
  const TunerPtr fm = Tuner(kFmId);
  Select({fm});
  window->activateWindow();
  ASSERT_TRUE(PumpUntil([&] { return window->isActiveWindow(); }, 60s));
  auto* input = Find<FrequencyInput>("udTunerFeroloFrequency");
  auto* if_mpx = Find<ValueTextCombo>("cbTunerFeroloIFMPX");
  const std::string filter = if_mpx->Value();
  ASSERT_EQ(filter, "0") << "the simulated tuner's filter; a typed 1 would pick \"180/100 kHz\"";

  struct Case {
    QWidget* focused;
    int digit;
  };
  const Case cases[] = {{if_mpx, 1}, {&window->Tree(), 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.focused->objectName().toStdString());
    c.focused->setFocus();
    ASSERT_TRUE(PumpUntil([&] { return QApplication::focusWidget() == c.focused; }, 60s));
    const QString digit = QString::number(c.digit);
    test::PressKey(QApplication::focusWidget(), Qt::Key_0 + c.digit, Qt::KeypadModifier, digit);
    ASSERT_TRUE(input->Editing());
    EXPECT_EQ(input->Edit()->text(), digit);
    EXPECT_EQ(if_mpx->Value(), filter);
    EXPECT_EQ(View().PendingCode(), 0) << "no edit of the filter waits to go out";
    EXPECT_EQ(Context().selected_tuners, std::vector<TunerPtr>{fm}) << "no tuner found by the digit";
    // The operator types the frequency the tuner has: nothing changes.
    input->Edit()->setText(QString::number(input->Position()));
    test::PressKey(input->Edit(), Qt::Key_Return);
    ASSERT_FALSE(input->Editing());
    EXPECT_EQ(View().PendingCode(), 0);
  }
}

TEST_F(TunerPageTest, ANetworkedFmTunerHasNoTunerPresets) {
  if (!test::SnmpdHarness::Available()) GTEST_SKIP() << "snmpd is not installed";
  if (IcmpEchoAvailable().status != IcmpEchoStatus::kReply) GTEST_SKIP() << "no ICMP permission";
  test::SnmpdHarness snmpd;
  const std::string id = kNetworkedId;
  test::Plant plant({.devices = {{SimFamily::kFerolo, kFm}}, .ini = IniWithNetworkedTuner(snmpd.Port())});
  Open(plant);
  MakeReachable({id});
  Select({Tuner(id)});
  ASSERT_TRUE(View().ContentVisible()) << plant.hub().Log();
  EXPECT_FALSE(Find<QWidget>("pnlTunerSettingsTunerPresets")->isVisible());
  EXPECT_FALSE(Find<QWidget>("btTunerFeroloActivate")->isVisible());
  EXPECT_EQ(Text("pnlTunerFeroloFrequency"), "87,50 MHz");

  TypeFrequency("udTunerFeroloFrequency", "99,5");
  // The agent holds it: read back past the server's cache.
  test::OtherOperator other;
  other.Start("127.0.0.1", plant.hub().Port());
  ASSERT_TRUE(PumpUntil([&] {
    other.TickNow();
    return other.IsConnected();
  }));
  EXPECT_TRUE(PumpUntil(
      [&] {
        ItemList get{"TunerId=" + id, "PresetId=0", "Property=frequency", "Force=1"};
        std::optional<ItemList> reply = other.SendAndWait(std::string(vocab::kCmdGetFerolo), get);
        return reply && reply->Value(vocab::kKeyValue) == "9950";
      },
      kBound));
  EXPECT_TRUE(PumpUntil([&] { return Text("pnlTunerFeroloRdsPS") == "KORVANE "; }, kBound));
}

// The bus and SNMP roads hand the signal strength on as the tuner measures
// it, in dBµV: a bus tuner and a networked tuner show values of one scale,
// within what an FM tuner measures.
TEST_F(TunerPageTest, BusAndNetworkedTunersShowTheSignalStrengthOnOneScale) {
  if (!test::SnmpdHarness::Available()) GTEST_SKIP() << "snmpd is not installed";
  if (IcmpEchoAvailable().status != IcmpEchoStatus::kReply) GTEST_SKIP() << "no ICMP permission";
  test::SnmpdHarness snmpd;
  const std::string networked = kNetworkedId;
  test::Plant plant({.devices = {{SimFamily::kFerolo, kFm}}, .ini = IniWithNetworkedTuner(snmpd.Port())});
  Open(plant);
  MakeReachable({kFmId, networked});
  const QRegularExpression dbuv(QStringLiteral("^(\\d+) dBµV$"));
  for (const std::string& id : {networked, kFmId}) {
    SCOPED_TRACE(id);
    Select({Tuner(id)});
    ASSERT_TRUE(PumpUntil([&] { return dbuv.match(Find<QLabel>("pnlTunerFeroloSignalStrength")->text()).hasMatch(); },
                          kBound))
        << Text("pnlTunerFeroloSignalStrength");
    const int strength = dbuv.match(Find<QLabel>("pnlTunerFeroloSignalStrength")->text()).captured(1).toInt();
    EXPECT_GE(strength, 0);
    EXPECT_LE(strength, 120) << "dBµV";
    // The next tuner's value must be its own.
    Find<QLabel>("pnlTunerFeroloSignalStrength")->clear();
  }
}

}  // namespace
}  // namespace korvane
