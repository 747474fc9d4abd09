// The preset editor under the preset list, end to end: the main window
// offscreen against the real tunerhub with an FM and a satellite tuner on
// the simulated bus, driven through its widgets and its real message
// boxes. What the editor stores is read back from the server by a second
// operator, who also changes and deletes presets under the editor; what it
// loads into tuners is read back from the simulator. Against a scripted
// server whose answers come when the test says: what the editor shows
// while a save is awaited.
#include "tests/client/support/await.h"
#include "tests/client/support/plant.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "client/widgets/audio_on_box.h"
#include "client/core/client_context.h"
#include "client/core/desk_state.h"
#include "client/lists/element_grid.h"
#include "client/widgets/frequency_input.h"
#include "client/app/main_window.h"
#include "client/lists/preset_editor.h"
#include "client/core/reload.h"
#include "client/core/tcp_server_link.h"
#include "client/tree/tuner_tree.h"
#include "client/tuner_page/tuner_view.h"
#include "client/widgets/value_text_combo.h"
#include "model/global_lists.h"
#include "model/preset.h"
#include "model/tuner.h"
#include "protocol/vocabulary.h"
#include "support/server_ini_fixture.h"
#include "support/temp_dir.h"
#include "tests/client/support/box_script.h"
#include "tests/client/support/other_operator.h"
#include "tests/client/support/local_elements.h"
#include "tests/client/support/qt_app_environment.h"
#include "tests/client/support/scripted_link.h"
#include "tests/client/support/scripted_prompts.h"
#include "tests/client/support/sim_setting_ids.h"
#include "tests/client/support/widget_driver.h"
#include "tests/client/support/window_on_server.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;

constexpr int kFm = 12;   // bus address of the FM tuner
constexpr int kSat = 14;  // and of the satellite tuner
const std::string kFmId = "vek_1_12";
const std::string kSatId = "vek_1_14";
// A bound against hangs only; under the thread sanitizer everything is slow.
constexpr auto kBound = 60s;

using namespace test;  // among others the simulator's bus setting ids

const QString kSaveQuestion =
    QStringLiteral("Der aktuelle Datensatz wurde geändert.\nMöchten Sie die Änderungen speichern?");
const std::string kSaveFailed = "Ein neuer Preset konnte nicht erstellt werden!";
const std::string kChangedMeanwhile =
    "Der Preset wurde inzwischen von einem anderen Bediener geändert.\n"
    "Ihre Änderungen wurden nicht gespeichert; angezeigt wird jetzt der aktuelle Stand.";

std::string ServerIni() {
  return test::ServerIniBuilder()
      .Tuner(1, kFm)
      .Tuner(1, kSat, "dorvex")
      .Element("Preset", "fm1",
               {{"Type", "ferolo"}, {"Name", "Morgen"}, {"Comment", "Fruehsendung"}, {"RF_Frequency", "9950"},
                {"RF_Input", "2"}, {"Filter_IFMPX", "1"}, {"Filter_Stereo", "30"}, {"Audio_Testtone", "0"}})
      .Element("Preset", "fm2",
               {{"Type", "ferolo"}, {"Name", "Abend"}, {"RF_Frequency", "8800"}, {"RF_Input", "1"},
                {"Filter_IFMPX", "2"}, {"Filter_Stereo", "25"}, {"Audio_Testtone", "0"}})
      .Element("Preset", "sat1",
               {{"Type", "dorvex"}, {"Name", "Satellit"}, {"RF_Freq", "12100"}, {"RF_LO_Freq", "9750"},
                {"RF_LNB", "2"}, {"RF_Polarisation", "0"}, {"Demod_Mode", "1"}, {"Demod_Rate", "27500"},
                {"Demod_Puncture_Rate", "3"}, {"Audio1_Mode", "2"}, {"Audio1_Level", "-3"}, {"Audio1_Out", "1"},
                {"Audio1_PidmodePid", "4011"}, {"Audio2_Mode", "-1"}, {"Audio3_Mode", "1"},
                {"Audio3_PidmodePid", "4030"}})
      .Text();
}

class PresetEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plant = std::make_unique<test::Plant>(test::Plant::Options{
        .devices = {{SimFamily::kFerolo, kFm}, {SimFamily::kDorvex, kSat}}, .ini = ServerIni()});
    window = test::OpenWindowOn(plant->hub().Port(), dir, "[settings]\r\nCurrent_Tab=2\r\n[timings]\r\ntransmit_delay=1\r\n");
    other.Start("127.0.0.1", plant->hub().Port());
    ASSERT_TRUE(Pump([&] { return window->Link().IsConnected() && other.IsConnected() && Presets.Count() == 3; }))
        << plant->hub().Log();
    ASSERT_EQ(Grid().Rows().size(), 3u);
    for (int id = 0; id < Grid().ColumnCount(); ++id) Grid().Header().resizeSection(id, 150);
  }
  void TearDown() override {
    window.reset();
    plant.reset();
  }

  template <typename Done>
  bool Pump(Done done) {
    return test::PumpTicking(other, done, kBound);
  }
  // A control by its name; the editor's first (the save-as dialog has an
  // "edPresetName" of its own).
  template <typename T>
  T* Find(const char* name) {
    T* found = nullptr;
    if (auto* editor = window->findChild<PresetEditor*>("pnlPresetSettings")) found = editor->findChild<T*>(name);
    if (!found) found = window->findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  std::string Text(const char* name) { return Find<QLabel>(name)->text().toStdString(); }
  std::string EditText(const char* name) { return Find<QLineEdit>(name)->text().toStdString(); }
  PresetEditor& Editor() { return *Find<PresetEditor>("pnlPresetSettings"); }
  TGridView& Grid() { return window->Grid(GridKind::kPresets); }
  QPushButton* ApplyButton() { return Find<QPushButton>("btPresetApply"); }
  PresetPtr Preset(const std::string& id) { return std::dynamic_pointer_cast<TBasePreset>(FindElement(id, Presets)); }
  TunerPtr Tuner(const std::string& id) { return std::dynamic_pointer_cast<TBaseTuner>(FindElement(id, Tuners)); }
  std::string CellOf(const std::string& id, int position) {
    for (size_t row = 0; row < Grid().Rows().size(); ++row) {
      if (Grid().Rows()[row]->Id() == id) return Grid().CellTextAt(static_cast<int>(row), position);
    }
    return "<no row>";
  }

  // The editor's flow started by the last click has ended (the server
  // answered, its boxes were answered).
  void WaitForEditor() { ASSERT_TRUE(Pump([&] { return !Editor().IsBusy(); })) << plant->hub().Log(); }
  // The operator opens a preset of the list: its row, then Enter.
  void Open(const std::string& id) {
    Grid().SelectElement(Preset(id));
    test::PressKey(&Grid().Grid(), Qt::Key_Return);
    WaitForEditor();
  }
  // ... or through the list's pop-up menu.
  void OpenByMenu(const std::string& id) {
    Grid().SelectElement(Preset(id));
    Find<QAction>("pmPresetFunctionEdit")->trigger();
    WaitForEditor();
  }
  void Apply() {
    ApplyButton()->click();
    WaitForEditor();
  }
  // "Preset in Tuner laden" for the current row, until every request of it
  // was answered.
  void LoadIntoTuners() {
    Find<QAction>("pmPresetFunctionLoad")->trigger();
    ASSERT_TRUE(Pump([&] { return !Editor().IsLoading(); })) << plant->hub().Log();
  }
  void TypeFrequency(const char* updown, const QString& text) {
    auto* input = Find<FrequencyInput>(updown);
    ASSERT_TRUE(input->OpenEdit());
    input->Edit()->setText(text);
    test::PressKey(input->Edit(), Qt::Key_Return);
  }
  // Replaces the text of an edit as typing over it does.
  void Retype(const char* name, const QString& text) {
    auto* edit = Find<QLineEdit>(name);
    edit->selectAll();
    test::TypeText(edit, text);
  }
  // The id the status bar names after a save: "Preset gespeichert (<id>)".
  std::string SavedId() {
    const std::string text = Text("sbStatusSaved");
    const size_t open = text.find('(');
    if (text.rfind("Preset gespeichert (", 0) != 0 || open == std::string::npos) return "<" + text + ">";
    return text.substr(open + 1, text.size() - open - 2);
  }

  // The server's copy of a preset, read by the other operator.
  ItemList ServerPreset(const std::string& id) {
    ItemList read{"Object=preset", "ObjectId=" + id};
    std::optional<ItemList> reply = other.SendAndWait(std::string(vocab::kCmdRead), read);
    return reply ? *reply : ItemList{};
  }
  bool OtherWrites(const std::string& id, std::initializer_list<std::string> items) {
    ItemList write{"Object=preset", "ObjectId=" + id, "LastChanged=" + ServerPreset(id).Value("LastChanged")};
    for (const std::string& item : items) write.Add(item);
    return other.SendAndWait(std::string(vocab::kCmdWrite), write).has_value();
  }
  bool OtherDeletes(const std::string& id) {
    ItemList del{"Object=preset", "ObjectId=" + id};
    return other.SendAndWait(std::string(vocab::kCmdDel), del).has_value();
  }

  // The tuners answer: the server checks them and pushes their states.
  void MakeReachable() {
    window->Reloader().PollTuners();
    ASSERT_TRUE(Pump([&] {
      return Tuner(kFmId)->GetState() != kTunerUnreachable && Tuner(kSatId)->GetState() != kTunerUnreachable;
    })) << plant->hub().Log();
  }
  void SelectTuner(const std::string& id) {
    TunerTree& tree = window->Tree();
    tree.setCurrentItem(tree.FindTunerNode(Tuner(id)));
    ASSERT_EQ(window->Context().SingleSelectedTuner(), Tuner(id));
    // The tuner page reads the tuner's settings.
    ASSERT_TRUE(Pump([&] { return !window->TunerPage().LoadRunning(); }));
  }
  bool SimHolds(int address, uint16_t id, const VekValue& value) {
    return Pump([&] { return plant->sim().Setting(address, 0, id) == value; });
  }

  std::unique_ptr<test::Plant> plant;
  test::TempDir dir;
  std::unique_ptr<MainWindow> window;
  test::OtherOperator other;  // the other operator
};

TEST_F(PresetEditorTest, NewPresetsOfBothFamiliesReachTheServer) {
  // Ctrl+Alt+P: a new FM preset shows a new preset's values.
  Find<QAction>("mmFileNewPresetFerolo")->trigger();
  ASSERT_TRUE(Editor().isVisible());
  EXPECT_TRUE(Editor().IsNew());
  EXPECT_TRUE(Find<QWidget>("PnlPresetFeroloSubSettings")->isVisible());
  EXPECT_FALSE(Find<QWidget>("pnlPresetDorvexSubSettings")->isVisible());
  EXPECT_EQ(Text("pnlPresetFeroloFrequency"), "87,50 MHz");
  EXPECT_TRUE(Find<QRadioButton>("rbPresetFeroloAntenna1")->isChecked());
  EXPECT_EQ(Find<ValueTextCombo>("cbPresetFeroloIFMPX")->Value(), "2");
  EXPECT_EQ(Find<QSpinBox>("sePresetFeroloStereoTreshhold")->value(), 20);
  EXPECT_FALSE(Find<QPushButton>("btPresetDelete")->isVisible()) << "nothing to delete yet";
  EXPECT_FALSE(ApplyButton()->isEnabled()) << "nothing edited yet";

  test::TypeText(Find<QLineEdit>("edPresetName"), "Nachrichten");
  EXPECT_TRUE(ApplyButton()->isEnabled());
  TypeFrequency("udPresetFeroloFrequency", "104,3");
  EXPECT_EQ(Text("pnlPresetFeroloFrequency"), "104,30 MHz");
  Find<QRadioButton>("rbPresetFeroloAntenna2")->click();
  test::ChooseEntry(Find<ValueTextCombo>("cbPresetFeroloIFMPX"), 0);
  Find<QSpinBox>("sePresetFeroloStereoTreshhold")->setValue(35);
  QApplication::processEvents();
  test::SaveScreenshot(*window, "preset_editor_ferolo");
  Apply();

  EXPECT_FALSE(Editor().isVisible());
  const std::string fm_id = SavedId();
  const PresetPtr fm = Preset(fm_id);
  ASSERT_TRUE(fm) << fm_id;
  EXPECT_EQ(CellOf(fm_id, 1), "104,30 MHz");
  EXPECT_EQ(Grid().CurrentElement(), fm) << "the new row is selected";
  const ItemList fm_on_server = ServerPreset(fm_id);
  EXPECT_EQ(fm_on_server.Value("Name"), "Nachrichten");
  EXPECT_EQ(fm_on_server.Value("RF_Frequency"), "10430");
  EXPECT_EQ(fm_on_server.Value("RF_Input"), "2");
  EXPECT_EQ(fm_on_server.Value("Filter_IFMPX"), "0");
  EXPECT_EQ(fm_on_server.Value("Filter_StereoTreshhold"), "35");
  EXPECT_EQ(fm_on_server.Value("LastChanged"), fm->GetText(TElement::kLastChanged)) << "the reply's stamp";

  // A satellite preset from the list's pop-up menu, with the LNB rule and
  // an audio channel switched on.
  Find<QAction>("pmPresetFunctionDorvexNew")->trigger();
  ASSERT_TRUE(Find<QWidget>("pnlPresetDorvexSubSettings")->isVisible());
  EXPECT_FALSE(Find<QWidget>("PnlPresetFeroloSubSettings")->isVisible());
  EXPECT_EQ(Text("pnlPresetDorvexFrequency"), "0 MHz");
  EXPECT_EQ(Text("pnlPresetDorvexLoFreq"), "10.700 MHz");
  EXPECT_TRUE(Find<QWidget>("udPresetDorvexLoFreq")->isVisible()) << "LNB Aus: the LO frequency";
  EXPECT_FALSE(Find<QWidget>("cbPresetDorvexPolarisation")->isVisible());
  auto* tabs = Find<QTabBar>("tcPresetDorvexAudio");
  EXPECT_EQ(tabs->tabText(0).toStdString(), "1: Unverändert");
  EXPECT_FALSE(Find<QSpinBox>("sePresetDorvexAudioPid")->isEnabled()) << "the channel is unused";

  test::TypeText(Find<QLineEdit>("edPresetName"), "Astra");
  test::ChooseEntry(Find<ValueTextCombo>("cbPresetDorvexLNB"), 2);  // Universal
  EXPECT_FALSE(Find<QWidget>("udPresetDorvexLoFreq")->isVisible());
  EXPECT_TRUE(Find<QWidget>("cbPresetDorvexPolarisation")->isVisible());
  EXPECT_TRUE(Find<QLabel>("lblPresetDorvexPolarisation")->isVisible());
  test::ChooseEntry(Find<ValueTextCombo>("cbPresetDorvexPolarisation"), 1);
  TypeFrequency("udPresetDorvexFrequency", "11836");
  EXPECT_EQ(Text("pnlPresetDorvexFrequency"), "11.836 MHz");
  Find<QSpinBox>("sePresetDorvexDemodRate")->setValue(27500);
  tabs->setCurrentIndex(1);
  Find<AudioOnBox>("cbPresetDorvexAudioOn")->click();
  EXPECT_EQ(Find<AudioOnBox>("cbPresetDorvexAudioOn")->checkState(), Qt::Checked) << "a grayed box turns checked";
  Find<QSpinBox>("sePresetDorvexAudioPid")->setValue(4020);
  Find<QSpinBox>("sePresetDorvexAudioLevel")->setValue(-5);
  EXPECT_EQ(tabs->tabText(1).toStdString(), "2: 4020, St/Dual, -5dBm");
  tabs->setCurrentIndex(0);
  EXPECT_EQ(Find<AudioOnBox>("cbPresetDorvexAudioOn")->checkState(), Qt::PartiallyChecked);
  EXPECT_EQ(Editor().WorkChannel(2).GetValue(TDorvexAudio::kPidmodePid), 4020);
  QApplication::processEvents();
  test::SaveScreenshot(*window, "preset_editor_dorvex");
  Apply();

  const std::string sat_id = SavedId();
  ASSERT_TRUE(Preset(sat_id)) << sat_id;
  EXPECT_NE(sat_id, fm_id);
  const ItemList sat_on_server = ServerPreset(sat_id);
  EXPECT_EQ(sat_on_server.Value("Type"), "dorvex");
  EXPECT_EQ(sat_on_server.Value("Name"), "Astra");
  EXPECT_EQ(sat_on_server.Value("RF_Freq"), "11836");
  EXPECT_EQ(sat_on_server.Value("RF_LNB"), "1");
  EXPECT_EQ(sat_on_server.Value("RF_Polarisation"), "1");
  EXPECT_EQ(sat_on_server.Value("Demod_Rate"), "27500");
  EXPECT_EQ(sat_on_server.Value("Audio1_Mode"), "-1");
  EXPECT_EQ(sat_on_server.Value("Audio2_Mode"), "2");
  EXPECT_EQ(sat_on_server.Value("Audio2_PidmodePid"), "4020");
  EXPECT_EQ(sat_on_server.Value("Audio2_Level"), "-5");
  EXPECT_EQ(sat_on_server.Value("Audio3_Mode"), "-1");
  EXPECT_EQ(Grid().Rows().size(), 5u);
}

TEST_F(PresetEditorTest, AnExistingPresetIsShownChangedAndDeleted) {
  Open("fm1");
  ASSERT_TRUE(Editor().isVisible());
  EXPECT_FALSE(Editor().IsNew());
  EXPECT_EQ(EditText("edPresetName"), "Morgen");
  EXPECT_EQ(EditText("edPresetComment"), "Fruehsendung");
  EXPECT_EQ(Text("pnlPresetFeroloFrequency"), "99,50 MHz");
  EXPECT_TRUE(Find<QRadioButton>("rbPresetFeroloAntenna2")->isChecked());
  EXPECT_EQ(Find<ValueTextCombo>("cbPresetFeroloIFMPX")->Value(), "1");
  EXPECT_EQ(Find<QSpinBox>("sePresetFeroloStereoTreshhold")->value(), 30);
  EXPECT_TRUE(Find<QPushButton>("btPresetDelete")->isVisible());
  EXPECT_FALSE(ApplyButton()->isEnabled());

  const std::string stamp = Preset("fm1")->GetText(TElement::kLastChanged);
  Find<QLineEdit>("edPresetComment")->end(false);
  test::TypeText(Find<QLineEdit>("edPresetComment"), " neu");
  Apply();
  EXPECT_FALSE(Editor().isVisible());
  EXPECT_EQ(Text("sbStatusSaved"), "Preset gespeichert (fm1)");
  EXPECT_EQ(ServerPreset("fm1").Value("Comment"), "Fruehsendung neu");
  EXPECT_EQ(Preset("fm1")->GetText(TElement::kComment), "Fruehsendung neu");
  EXPECT_NE(Preset("fm1")->GetText(TElement::kLastChanged), stamp);
  EXPECT_EQ(CellOf("fm1", 4), "Fruehsendung neu");

  // A satellite preset: showing its channels changes none of them, not
  // even a mode the "An" box can only show grayed.
  OpenByMenu("sat1");
  EXPECT_EQ(Text("pnlPresetDorvexFrequency"), "12.100 MHz");
  EXPECT_EQ(Text("pnlPresetDorvexLoFreq"), "9.750 MHz");
  EXPECT_FALSE(Find<QWidget>("cbPresetDorvexPolarisation")->isVisible()) << "LNB An: the LO frequency";
  EXPECT_EQ(Find<ValueTextCombo>("cbPresetDorvexDemodMode")->Value(), "1");
  EXPECT_EQ(Find<QSpinBox>("sePresetDorvexDemodRate")->value(), 27500);
  EXPECT_EQ(Find<ValueTextCombo>("cbPresetDorvexDemodPunctureRate")->Value(), "3");
  auto* tabs = Find<QTabBar>("tcPresetDorvexAudio");
  EXPECT_EQ(tabs->tabText(0).toStdString(), "1: 4011, Mono/L+R, -3dBm");
  EXPECT_EQ(tabs->tabText(1).toStdString(), "2: Unverändert");
  EXPECT_EQ(tabs->tabText(2).toStdString(), "3: 4030, St/Dual, 0dBm");
  EXPECT_EQ(Find<AudioOnBox>("cbPresetDorvexAudioOn")->checkState(), Qt::Checked);
  EXPECT_EQ(Find<QSpinBox>("sePresetDorvexAudioPid")->value(), 4011);
  tabs->setCurrentIndex(2);
  EXPECT_EQ(Find<AudioOnBox>("cbPresetDorvexAudioOn")->checkState(), Qt::PartiallyChecked);
  EXPECT_TRUE(Find<QSpinBox>("sePresetDorvexAudioPid")->isEnabled()) << "mode 1 is on";
  tabs->setCurrentIndex(1);
  tabs->setCurrentIndex(0);
  EXPECT_EQ(Editor().WorkChannel(3).GetValue(TDorvexAudio::kMode), 1);
  EXPECT_EQ(Editor().WorkChannel(2).GetValue(TDorvexAudio::kMode), -1);
  EXPECT_FALSE(ApplyButton()->isEnabled()) << "looking is no edit";

  // Löschen deletes the shown preset after the list's question.
  Grid().SelectElement(Preset("fm1"));  // another row is current: it stays
  test::BoxScript boxes;
  Find<QPushButton>("btPresetDelete")->click();
  WaitForEditor();
  EXPECT_EQ(boxes.texts, std::vector<std::string>{"Den Ausgewählten Datensatz wirklich löschen?"});
  EXPECT_FALSE(Preset("sat1"));
  EXPECT_TRUE(Preset("fm1"));
  EXPECT_FALSE(Editor().isVisible());
  EXPECT_FALSE(ServerPreset("sat1").HasKey("Type")) << "gone on the server too";
}

TEST_F(PresetEditorTest, TheSaveQuestionCancelsDropsOrStores) {
  test::BoxScript boxes;
  Open("fm1");
  test::TypeText(Find<QLineEdit>("edPresetName"), "X");
  ASSERT_TRUE(Editor().IsEdited());

  boxes.Then(QMessageBox::Cancel);
  OpenByMenu("sat1");
  EXPECT_EQ(boxes.texts, std::vector<std::string>{kSaveQuestion.toStdString()});
  EXPECT_EQ(Editor().ShownId(), "fm1") << "Cancel keeps the edited preset";
  EXPECT_EQ(EditText("edPresetName"), "MorgenX");
  EXPECT_TRUE(Editor().IsEdited());

  boxes.Then(QMessageBox::No);
  OpenByMenu("sat1");
  EXPECT_EQ(Editor().ShownId(), "sat1");
  EXPECT_EQ(ServerPreset("fm1").Value("Name"), "Morgen") << "No drops the changes";
  EXPECT_EQ(Preset("fm1")->GetText(TElement::kName), "Morgen");

  test::TypeText(Find<QLineEdit>("edPresetName"), "Y");
  boxes.Then(QMessageBox::Yes);
  Open("fm1");
  EXPECT_EQ(ServerPreset("sat1").Value("Name"), "SatellitY") << "Yes stores";
  EXPECT_TRUE(Editor().isVisible());
  EXPECT_EQ(Editor().ShownId(), "fm1");
  EXPECT_EQ(EditText("edPresetName"), "Morgen");

  // Yes, but the save is refused (another operator wrote the preset a
  // moment ago): the editor stays on the preset and shows it as it now is.
  test::TypeText(Find<QLineEdit>("edPresetName"), "Z");
  ASSERT_TRUE(OtherWrites("fm1", {"Name=Fremd"}));
  boxes.texts.clear();
  boxes.Then(QMessageBox::Yes).Then(QMessageBox::Ok);
  OpenByMenu("sat1");
  EXPECT_EQ(boxes.texts, (std::vector<std::string>{kSaveQuestion.toStdString(), kChangedMeanwhile}));
  EXPECT_EQ(Editor().ShownId(), "fm1");
  EXPECT_EQ(EditText("edPresetName"), "Fremd");
  EXPECT_FALSE(Editor().IsEdited());
  EXPECT_TRUE(Editor().isVisible());
  EXPECT_EQ(ServerPreset("fm1").Value("Name"), "Fremd");
}

// Another operator changed the preset and its push has not been handled
// here yet, so the server refuses the write (stale LastChanged). The list
// never takes the refused values; the operator is told and the editor
// shows the preset as the server now has it, and a second save, made from
// those values, goes through.
TEST_F(PresetEditorTest, AWriteRefusedAsStaleShowsThePresetAsItNowIs) {
  test::BoxScript boxes;
  Open("fm1");
  Retype("edPresetName", "Lokal");
  TypeFrequency("udPresetFeroloFrequency", "101");

  // The other operator writes first; its push has not been handled here
  // (it may be while the answer is awaited).
  ASSERT_TRUE(OtherWrites("fm1", {"Name=Fremd"}));
  Apply();
  EXPECT_EQ(boxes.texts, std::vector<std::string>{kChangedMeanwhile});
  EXPECT_NE(Text("sbStatusMessage").find("element was changed by someone"), std::string::npos)
      << Text("sbStatusMessage");
  EXPECT_TRUE(Editor().isVisible());
  EXPECT_FALSE(Editor().IsEdited());
  EXPECT_FALSE(ApplyButton()->isEnabled());
  EXPECT_EQ(EditText("edPresetName"), "Fremd");
  EXPECT_EQ(Text("pnlPresetFeroloFrequency"), "99,50 MHz");
  const PresetPtr fm1 = Preset("fm1");
  EXPECT_EQ(fm1->GetText(TElement::kName), "Fremd") << "read anew; the refused values never reach the list";
  EXPECT_EQ(fm1->GetValue(TFeroloPreset::kRfFrequency), 9950);
  EXPECT_EQ(fm1->GetText(TElement::kLastChanged), ServerPreset("fm1").Value("LastChanged"));
  EXPECT_TRUE(Pump([&] { return CellOf("fm1", 0) == "Fremd"; }));

  Retype("edPresetName", "Lokal");
  TypeFrequency("udPresetFeroloFrequency", "101");
  Apply();
  EXPECT_FALSE(Editor().isVisible());
  const ItemList on_server = ServerPreset("fm1");
  EXPECT_EQ(on_server.Value("Name"), "Lokal");
  EXPECT_EQ(on_server.Value("RF_Frequency"), "10100");
  EXPECT_EQ(CellOf("fm1", 0), "Lokal");
  EXPECT_EQ(boxes.texts.size(), 1u);
}

// Another operator changes the frequency of the preset open here, and the
// change reaches this program's list; the operator then types into the
// name and saves. A save carries the stamp of the values the editor shows:
// when it still shows the old ones (the operator had begun to edit before
// the change came), the server refuses it, the other change stays, the
// operator is told and the editor shows the preset as it now is; when the
// editor followed the change (nothing edited yet), the save is taken with
// both changes.
TEST_F(PresetEditorTest, ASaveNeverOverwritesAChangeTheEditorDidNotShow) {
  struct Case {
    const char* what;
    std::string id;
    bool edited_first;  // the operator began to edit before the change came
  };
  const Case cases[] = {{"edited before the change came", "fm1", true}, {"unedited when it came", "fm2", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::BoxScript boxes;
    Open(c.id);
    const std::string name = EditText("edPresetName");
    const std::string comment = EditText("edPresetComment");
    if (c.edited_first) Retype("edPresetComment", "Lokal");
    ASSERT_TRUE(OtherWrites(c.id, {"RF_Frequency=9000"}));
    ASSERT_TRUE(Pump([&] { return CellOf(c.id, 1) == "90,00 MHz"; }));
    if (c.edited_first) {
      EXPECT_NE(Text("pnlPresetFeroloFrequency"), "90,00 MHz") << "the editor keeps what it showed";
    } else {
      ASSERT_TRUE(Pump([&] { return Text("pnlPresetFeroloFrequency") == "90,00 MHz"; })) << "the editor follows";
    }

    Find<QLineEdit>("edPresetName")->end(false);
    test::TypeText(Find<QLineEdit>("edPresetName"), " neu");
    Apply();
    const ItemList on_server = ServerPreset(c.id);
    EXPECT_EQ(on_server.Value("RF_Frequency"), "9000") << "the other operator's change stays";
    if (c.edited_first) {
      EXPECT_EQ(on_server.Value("Name"), name);
      EXPECT_EQ(on_server.Value("Comment"), comment);
      EXPECT_EQ(boxes.texts, std::vector<std::string>{kChangedMeanwhile});
      EXPECT_NE(Text("sbStatusMessage").find("element was changed by someone"), std::string::npos)
          << Text("sbStatusMessage");
      EXPECT_TRUE(Editor().isVisible());
      EXPECT_FALSE(Editor().IsEdited());
      EXPECT_EQ(Text("pnlPresetFeroloFrequency"), "90,00 MHz") << "the preset as it now is";
      EXPECT_EQ(EditText("edPresetName"), name);
      EXPECT_EQ(EditText("edPresetComment"), comment);
      Editor().Cancel();
    } else {
      EXPECT_EQ(on_server.Value("Name"), name + " neu");
      EXPECT_TRUE(boxes.texts.empty()) << boxes.texts.front();
      EXPECT_FALSE(Editor().isVisible());
    }
  }
}

TEST_F(PresetEditorTest, TheEditorAndTheListFollowAnotherOperator) {
  // Without changes the editor shows what the other operator wrote ...
  Open("fm1");
  ASSERT_TRUE(OtherWrites("fm1", {"Name=Fremd", "RF_Frequency=9000"}));
  ASSERT_TRUE(Pump([&] { return EditText("edPresetName") == "Fremd"; }));
  EXPECT_EQ(Text("pnlPresetFeroloFrequency"), "90,00 MHz");
  EXPECT_EQ(CellOf("fm1", 0), "Fremd");
  EXPECT_EQ(CellOf("fm1", 1), "90,00 MHz");
  EXPECT_FALSE(ApplyButton()->isEnabled());
  // ... and closes when it is deleted.
  ASSERT_TRUE(OtherDeletes("fm1"));
  ASSERT_TRUE(Pump([&] { return !Editor().isVisible(); }));
  EXPECT_EQ(CellOf("fm1", 0), "<no row>");

  // With changes it keeps them; when the preset was deleted meanwhile, the
  // save creates it anew.
  Open("fm2");
  Retype("edPresetName", "Gerettet");
  ASSERT_TRUE(OtherWrites("fm2", {"Comment=Fremd"}));
  ASSERT_TRUE(Pump([&] { return CellOf("fm2", 4) == "Fremd"; }));
  EXPECT_EQ(EditText("edPresetName"), "Gerettet");
  ASSERT_TRUE(OtherDeletes("fm2"));
  ASSERT_TRUE(Pump([&] { return !Preset("fm2"); }));
  EXPECT_TRUE(Editor().isVisible());
  Apply();
  const std::string id = SavedId();
  EXPECT_NE(id, "fm2");
  EXPECT_EQ(ServerPreset(id).Value("Name"), "Gerettet");
  EXPECT_EQ(ServerPreset(id).Value("RF_Frequency"), "8800");
  EXPECT_EQ(CellOf(id, 0), "Gerettet");
}

TEST_F(PresetEditorTest, LoadingAPresetReachesTheSelectedTuners) {
  MakeReachable();
  plant->sim().WithDevice(kSat, [](SimDevice& device) {
    device.SetSetting(0, kBusSatAudioMode + 1, VekValue(uint8_t(2)));
    device.SetSetting(0, kBusSatAudioLevel + 1, VekValue(int16_t(7)));
  });

  // An FM preset into the FM tuner, whose settings the tuner page read.
  window->ShowPage(MainWindow::kTunerPage);
  SelectTuner(kFmId);
  window->ShowPage(MainWindow::kPresetPage);
  Grid().SelectElement(Preset("fm1"));
  LoadIntoTuners();
  EXPECT_TRUE(SimHolds(kFm, kBusFmFrequency, VekValue(int16_t(9950)))) << plant->hub().Log();
  EXPECT_TRUE(SimHolds(kFm, kBusFmInput, VekValue(uint8_t(2))));
  EXPECT_TRUE(SimHolds(kFm, kBusFmIfMpx, VekValue(uint8_t(1))));
  EXPECT_TRUE(SimHolds(kFm, kBusFmStereo, VekValue(uint8_t(30))));
  EXPECT_TRUE(SimHolds(kFm, kBusFmName, VekValue(std::string("Morgen  ")))) << "the tuner pads to 8";

  // Loaded again, nothing differs: the tuner, though in a booking, is not
  // asked about, and nothing is sent.
  Tuner(kFmId)->SetState(kTunerRunning);
  {
    test::BoxScript boxes;
    LoadIntoTuners();
    QApplication::processEvents();
    EXPECT_TRUE(boxes.texts.empty()) << boxes.texts.front();
    EXPECT_EQ(window->Link().PendingCount(), 0);
    // A satellite preset is nothing for an FM tuner.
    Grid().SelectElement(Preset("sat1"));
    LoadIntoTuners();
    QApplication::processEvents();
    EXPECT_TRUE(boxes.texts.empty()) << boxes.texts.front();
    EXPECT_EQ(plant->sim().Setting(kFm, 0, kBusFmFrequency), VekValue(int16_t(9950)));
  }
  Tuner(kFmId)->SetState(kTunerFree);

  // A satellite preset into the satellite tuner: its reception and the
  // channels it uses; channel 2, unused by the preset, stays as it was.
  SelectTuner(kSatId);
  Grid().SelectElement(Preset("sat1"));
  LoadIntoTuners();
  EXPECT_TRUE(SimHolds(kSat, kBusSatFrequency, VekValue(int32_t(12100)))) << plant->hub().Log();
  EXPECT_TRUE(SimHolds(kSat, kBusSatLoFrequency, VekValue(int32_t(9750))));
  EXPECT_TRUE(SimHolds(kSat, kBusSatLnb, VekValue(uint8_t(2))));
  EXPECT_TRUE(SimHolds(kSat, kBusSatDemodRate, VekValue(int32_t(27500))));
  EXPECT_TRUE(SimHolds(kSat, kBusSatPuncture, VekValue(uint8_t(3))));
  EXPECT_TRUE(SimHolds(kSat, kBusSatAudioMode, VekValue(uint8_t(2))));
  EXPECT_TRUE(SimHolds(kSat, kBusSatAudioLevel, VekValue(int16_t(-3))));
  EXPECT_TRUE(SimHolds(kSat, kBusSatAudioPid, VekValue(int16_t(4011))));
  EXPECT_TRUE(SimHolds(kSat, kBusSatAudioMode + 2, VekValue(uint8_t(1))));
  EXPECT_EQ(plant->sim().Setting(kSat, 0, kBusSatAudioLevel + 1), VekValue(int16_t(7)));
  EXPECT_EQ(plant->sim().Setting(kSat, 0, kBusSatAudioMode + 1), VekValue(uint8_t(2)));

  // The FM tuner runs a booking: the operator is asked. While the question
  // is open the preset leaves the list (a push that got through): the load
  // finds it gone and sends nothing.
  SelectTuner(kFmId);
  Grid().SelectElement(Preset("fm2"));
  Tuner(kFmId)->SetState(kTunerRunning);
  test::BoxScript boxes;
  boxes.Then(QMessageBox::Yes, [this] { window->Context().state.Remove(ElementKind::kPreset, "fm2"); });
  LoadIntoTuners();
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_NE(boxes.texts[0].find("in einer Buchung"), std::string::npos) << boxes.texts[0];
  EXPECT_NE(Text("sbStatusMessage").find("gibt es nicht mehr"), std::string::npos) << Text("sbStatusMessage");
  EXPECT_EQ(plant->sim().Setting(kFm, 0, kBusFmFrequency), VekValue(int16_t(9950))) << "fm2 is not loaded";
  EXPECT_EQ(plant->sim().Setting(kFm, 0, kBusFmName), VekValue(std::string("Morgen  ")));
}

// ---- while the server's answer is awaited ----

class PresetEditorAwaitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateLists();
    context.updating = false;
    context.show_saved = [this](const TElement& element) { saved.push_back(element.Id()); };
    link.responder = [this](const test::ScriptedLink::Request& request) -> std::optional<Reply> {
      if (request.command == vocab::kCmdGetTimestamp) return test::ScriptedLink::Ok({"LastChanged=46000,5"});
      if (request.command == vocab::kCmdWrite && refuse_write) {
        return test::ScriptedLink::Refused(404, "unknown element");
      }
      if (request.command == vocab::kCmdAdd || request.command == vocab::kCmdWrite) {
        return test::ScriptedLink::Ok({"ObjectId=" + request.items.Value(vocab::kKeyObjectId), "LastChanged=46001"});
      }
      return std::nullopt;
    };
    tuners = std::make_unique<TunerView>(context);
    auto* layout = new QVBoxLayout(&page);
    grid = new TGridView(GridKind::kPresets, context);
    layout->addWidget(grid, 1);
    editor = new PresetEditor(context, *grid, *tuners);
    layout->addWidget(editor);
    page.resize(900, 700);
    page.show();
  }
  void TearDown() override {
    delete editor;
    delete grid;
    tuners.reset();
    state.Clear();
    FreeLists();
  }

  QPushButton* ApplyButton() const { return editor->findChild<QPushButton*>("btPresetApply"); }
  QLineEdit* NameEdit() const { return editor->findChild<QLineEdit*>("edPresetName"); }
  static bool BusyCursorShown() {
    return QGuiApplication::overrideCursor() && QGuiApplication::overrideCursor()->shape() == Qt::BusyCursor;
  }

  test::ScriptedLink link;
  test::ScriptedPrompts prompts;
  TSettings settings;
  DeskState state;
  ClientContext context{link, state, settings, prompts};
  std::unique_ptr<TunerView> tuners;
  QWidget page;
  TGridView* grid = nullptr;
  PresetEditor* editor = nullptr;
  bool refuse_write = false;
  std::vector<std::string> saved;
};

// While the "add" is awaited the editor is disabled and shows the busy
// cursor; neither a second save nor opening another preset starts; the
// answer closes the editor and lists the preset.
TEST_F(PresetEditorAwaitTest, ASaveWhileTheAnswerIsAwaited) {
  editor->NewPreset(kPresetTypeFerolo);
  ASSERT_TRUE(editor->isVisible());
  test::TypeText(NameEdit(), "Nachrichten");
  link.defer = true;
  ApplyButton()->click();
  ASSERT_EQ(link.Deferred(), 1u);
  EXPECT_TRUE(editor->IsBusy());
  EXPECT_FALSE(editor->isEnabled());
  EXPECT_FALSE(ApplyButton()->isEnabled());
  EXPECT_TRUE(BusyCursorShown());

  ApplyButton()->click();
  EXPECT_FALSE(test::Await(editor->Apply())) << "a second save does not start";
  editor->NewPreset(kPresetTypeDorvex);
  QApplication::processEvents();  // the window goes on
  EXPECT_EQ(link.requests.size(), 1u);
  EXPECT_EQ(link.requests[0].command, vocab::kCmdAdd);
  EXPECT_TRUE(editor->findChild<QWidget*>("PnlPresetFeroloSubSettings")->isVisible()) << "still the FM preset";

  link.AnswerDeferred();
  EXPECT_FALSE(editor->IsBusy());
  EXPECT_FALSE(editor->isVisible());
  EXPECT_TRUE(editor->isEnabled());
  EXPECT_FALSE(BusyCursorShown());
  ASSERT_EQ(saved.size(), 1u);
  const PresetPtr stored = state.Preset(saved[0]);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->GetText(TElement::kName), "Nachrichten");
  EXPECT_EQ(stored->GetText(TElement::kLastChanged), "46001");
  EXPECT_EQ(grid->CurrentElement(), stored) << "the new row is selected";
  EXPECT_TRUE(prompts.shown.empty());
}

// The shown preset is deleted (a push) while its "write" is awaited, and
// the server refuses the write: the editor keeps the operator's values;
// their next save creates the preset anew.
TEST_F(PresetEditorAwaitTest, APresetDeletedWhileItsSaveIsAwaited) {
  test::AddFeroloPreset("fm1", "Morgen")->SetText(TElement::kLastChanged, "46000,5");
  state.ReplaceAll(ElementKind::kPreset, state.All(ElementKind::kPreset));
  ASSERT_TRUE(test::Await(editor->ConfirmSavePreset("fm1", std::string(kPresetTypeFerolo))));
  NameEdit()->end(false);
  test::TypeText(NameEdit(), " neu");
  link.defer = true;
  refuse_write = true;
  ApplyButton()->click();
  ASSERT_EQ(link.Deferred(), 1u);
  state.Remove(ElementKind::kPreset, "fm1");
  link.AnswerDeferred();
  EXPECT_EQ(prompts.shown, std::vector<std::string>{"warn: " + kSaveFailed});
  EXPECT_TRUE(editor->isVisible());
  EXPECT_TRUE(editor->isEnabled());
  EXPECT_TRUE(editor->IsEdited());
  EXPECT_EQ(NameEdit()->text(), QStringLiteral("Morgen neu"));
  EXPECT_FALSE(BusyCursorShown());
  EXPECT_FALSE(state.Preset("fm1"));

  link.defer = false;
  EXPECT_TRUE(test::Await(editor->Apply()));
  EXPECT_EQ(link.requests.back().command, vocab::kCmdAdd);
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_NE(saved[0], "fm1");
  ASSERT_TRUE(state.Preset(saved[0]));
  EXPECT_EQ(state.Preset(saved[0])->GetText(TElement::kName), "Morgen neu");
}

}  // namespace
}  // namespace korvane
