// "Als Preset speichern..." of a tuner that did not give every value the
// save writes: the main window offscreen against a server played by a
// scripted peer (mini_hub.h) whose tuners answer some reads and refuse
// others. The save sends nothing (no "set" to a tuner, no "add" of a
// preset) and a box names the values not known, with the page's labels.
// A tuner that gave them all is saved with its own values, also when the
// page still shows those of a tuner selected before.
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "client/app/main_window.h"
#include "client/core/desk_state.h"
#include "client/core/reload.h"
#include "client/core/tcp_server_link.h"
#include "client/tree/tuner_tree.h"
#include "client/tuner_page/save_as_preset.h"
#include "client/tuner_page/tuner_view.h"
#include "client/widgets/value_text_combo.h"
#include "model/tuner.h"
#include "protocol/result_codes.h"
#include "protocol/vocabulary.h"
#include "support/temp_dir.h"
#include "tests/client/support/box_script.h"
#include "tests/client/support/mini_hub.h"
#include "tests/client/support/qt_app_environment.h"
#include "tests/client/support/scripted_peer.h"
#include "tests/client/support/widget_driver.h"
#include "tests/client/support/window_on_server.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using test::MiniHub;
using test::PeerRequest;
using test::PumpUntil;

constexpr auto kBound = 60s;  // against hangs only

// The mini hub's tuners, and a fourth FM tuner the cases add.
const std::string kF1 = "vek_1_1";   // "Tuner 1", FM
const std::string kSat = "vek_1_2";  // "Tuner 2", satellite
const std::string kF2 = "vek_1_3";   // "Tuner 3", FM
const std::string kF3 = "vek_1_4";   // "Tuner 4", FM

// What a tuner answers to a read: "<property>" (FM: "<property>@<preset>";
// satellite audio: "<property>|<channel>"). A read the case refuses is
// answered 406 (the tuner did not answer).
using Answers = std::map<std::string, std::string>;

Answers FmAnswers(const std::string& preset, const std::string& frequency, const std::string& input,
                  const std::string& if_mpx, const std::string& stereo) {
  return {{"name@" + preset, "Studio"},       {"test tone@" + preset, "0"}, {"frequency@" + preset, frequency},
          {"input@" + preset, input},         {"if mpx@" + preset, if_mpx}, {"stereo treshhold@" + preset, stereo}};
}

// The satellite tuner: its rate, polarisation, demodulator and audio modes
// and outputs answer; frequency, LO frequency, LNB, level and PID do not.
Answers SatelliteAnswers() {
  Answers answers{{"name", "Satellit"}, {"polarisation", "1"}, {"demod mode", "1"},
                  {"demod rate", "27500"}, {"demod puncture rate", "3"}};
  for (const char* channel : {"1", "2", "3"}) {
    answers[std::string("audio mode|") + channel] = "2";
    answers[std::string("audio out|") + channel] = "1";
  }
  return answers;
}

std::string Key(const PeerRequest& request) {
  std::string key = request.items.Value(vocab::kKeyProperty);
  if (request.Is(vocab::kCmdGetFerolo)) return key + "@" + request.items.Value(vocab::kKeyPresetId);
  const std::string channel = request.items.Value(vocab::kKeyChannel);
  return channel.empty() ? key : key + "|" + channel;
}

enum class Target { kTunerPreset, kPresetList };

struct Case {
  const char* what = "";
  // Tuners selected alone, one after another, before the last selection.
  std::vector<std::string> shown_before = {};
  // The FM tuner preset chosen on the page for the last tuner shown alone
  // (0: its current settings).
  int chosen_preset = 0;
  // Then, as with Ctrl-clicks: these tuners selected, the others not (none:
  // the last one shown stays selected alone).
  std::vector<std::string> selection = {};
  Target target = Target::kTunerPreset;
  // The tuner saved into (with "in Tuner Preset") and its preset number.
  std::string into = {};
  int into_preset = 1;
  // The box: nothing saved, and these texts in it (none: saved).
  std::vector<std::string> told = {};
  // What went to the server: "<command> <Property>=<Value>" (a "set") or
  // "add <key>=<value>" for the preset's values asked for.
  std::vector<std::string> sent = {};
};

class SaveAsPresetUnknownValues : public ::testing::TestWithParam<int> {};

// The lines the hub took that write something, in order.
struct Writes {
  std::mutex mutex;
  std::vector<PeerRequest> requests;

  void Note(const PeerRequest& request) {
    std::lock_guard lock(mutex);
    requests.push_back(request);
  }
  std::vector<PeerRequest> Taken() {
    std::lock_guard lock(mutex);
    return requests;
  }
};

MiniHub::Lines Answer(const PeerRequest& request, MiniHub& hub, const std::map<std::string, Answers>& tuners,
                      Writes& writes) {
  if (request.Is(vocab::kCmdRead, vocab::kObjectTuner)) {
    ItemList items = *hub.ReadItems(request.Object(), request.Id());
    items.SetValue(vocab::kKeyState, std::to_string(kTunerFree));
    return {MiniHub::Ok(request, items)};
  }
  if (request.Is(vocab::kCmdSetFerolo) || request.Is(vocab::kCmdSetDorvex) || request.Is(vocab::kCmdAdd)) {
    writes.Note(request);
    return {MiniHub::Ok(request, {})};
  }
  if (!request.Is(vocab::kCmdGetFerolo) && !request.Is(vocab::kCmdGetDorvex)) return hub.Usual(request);
  const std::string property = request.items.Value(vocab::kKeyProperty);
  if (property == "service ids") return hub.Usual(request);
  const auto tuner = tuners.find(request.items.Value(vocab::kKeyTunerId));
  if (tuner != tuners.end()) {
    const auto value = tuner->second.find(Key(request));
    if (value != tuner->second.end()) return {MiniHub::Ok(request, ItemList{"Value=" + value->second})};
  }
  return {MiniHub::Reply(kCodeReadFailed, request, ItemList{"Error=tuner does not answer"})};
}

const Case kCases[] = {
    {.what = "a satellite tuner whose frequency, LO, LNB, level and PID reads failed, into itself",
     .shown_before = {kSat},
     .target = Target::kTunerPreset,
     .into = kSat,
     .told = {"Tuner 2", "Frequenz, LO Frequenz, LNB Supply", "Audio 1: Level, PID", "Audio 3: Level, PID"}},
    {.what = "the same satellite tuner into the preset list",
     .shown_before = {kSat},
     .target = Target::kPresetList,
     .told = {"Tuner 2", "Frequenz, LO Frequenz, LNB Supply", "Audio 2: Level, PID"}},
    {.what = "an FM tuner's preset 2 whose reads failed, into its preset 1",
     .shown_before = {kF1},
     .chosen_preset = 2,
     .target = Target::kTunerPreset,
     .into = kF1,
     .into_preset = 1,
     .told = {"Tunerpreset 2", "Tuner 1", "Frequenz, Eingang, Filter, Stereo-Schwelle"}},
    {.what = "F2 first of several while the page keeps F1's values, F2 never read, into the preset list",
     .shown_before = {kF1},
     .selection = {kF2, kF3},
     .target = Target::kPresetList,
     .told = {"Tuner 3", "Frequenz, Eingang, Filter, Stereo-Schwelle"}},
    {.what = "F2 first of several while the page keeps F1's values, F2 read before, into the preset list",
     .shown_before = {kF2, kF1},
     .selection = {kF2, kF3},
     .target = Target::kPresetList,
     .sent = {"add RF_Frequency=9950", "add RF_Input=2", "add Filter_IFMPX=2", "add Filter_StereoTreshhold=30"}},
    {.what = "F2 first of several, read before, into F1's tuner preset 4",
     .shown_before = {kF2, kF1},
     .selection = {kF2, kF3},
     .target = Target::kTunerPreset,
     .into = kF1,
     .into_preset = 4,
     .sent = {"set ferolo frequency=9950", "set ferolo input=2", "set ferolo if mpx=2",
              "set ferolo stereo treshhold=30"}},
};

// Presses a save button; `fill` runs on the open dialog, which is then
// closed with OK.
void SaveAs(MainWindow& window, const char* button, const std::function<void(TfrmSaveAsPreset&)>& fill) {
  auto* dialog = window.findChild<TfrmSaveAsPreset*>("frmSaveAsPreset");
  ASSERT_NE(dialog, nullptr);
  bool seen = false;
  QTimer driver;
  QObject::connect(&driver, &QTimer::timeout, [&] {
    if (seen || !dialog->isVisible()) return;
    seen = true;
    fill(*dialog);
    dialog->findChild<QPushButton*>("btIOK")->click();
  });
  driver.start(30);
  window.findChild<QPushButton*>(button)->click();
  EXPECT_TRUE(seen) << "the dialog showed";
  auto* saver = window.findChild<SaveTunerAsPreset*>();
  EXPECT_TRUE(PumpUntil([&] { return !saver->Running(); }, kBound));
}

void ChooseTuner(TfrmSaveAsPreset& dialog, const std::string& id) {
  auto* tuners = dialog.findChild<ValueTextCombo*>("cbTunerList");
  for (int i = 0; i < tuners->count(); ++i) {
    if (tuners->Value(i) == id) tuners->setCurrentIndex(i);
  }
  EXPECT_EQ(tuners->Value(), id);
}

// What the save wrote, as the case names it.
std::vector<std::string> Sent(const std::vector<PeerRequest>& requests, const Case& c) {
  static const char* const kPresetKeys[] = {"RF_Frequency", "RF_Input", "Filter_IFMPX", "Filter_StereoTreshhold"};
  std::vector<std::string> sent;
  for (const PeerRequest& request : requests) {
    if (request.Is(vocab::kCmdAdd)) {
      if (request.items.Value(vocab::kKeyType) == vocab::kTypeDorvex) sent.push_back("add a satellite preset");
      for (const char* key : kPresetKeys) {
        if (request.items.HasKey(key)) sent.push_back("add " + std::string(key) + "=" + request.items.Value(key));
      }
      continue;
    }
    EXPECT_EQ(request.items.Value(vocab::kKeyTunerId), c.into);
    if (request.Is(vocab::kCmdSetFerolo)) {
      EXPECT_EQ(request.items.Value(vocab::kKeyPresetId), std::to_string(c.into_preset));
    }
    sent.push_back(request.command + " " + request.items.Value(vocab::kKeyProperty) + "=" +
                   request.items.Value(vocab::kKeyValue));
  }
  return sent;
}

TEST_P(SaveAsPresetUnknownValues, SavesOnlyWhatTheFirstSelectedTunerGave) {
  const Case& c = kCases[GetParam()];
  SCOPED_TRACE(c.what);
  std::map<std::string, Answers> tuners;
  tuners[kF1] = FmAnswers("0", "10110", "1", "0", "45");  // preset 2 refuses every read
  tuners[kF2] = FmAnswers("0", "9950", "2", "2", "30");
  tuners[kF3] = FmAnswers("0", "8800", "1", "1", "25");
  tuners[kSat] = SatelliteAnswers();
  Writes writes;
  MiniHub hub;
  hub.Misbehave(
      {.prepare = [](MiniHub& hub) { hub.Put(vocab::kObjectTuner, {kF3, "ferolo", "Tuner 4", MiniHub::kStamp}); },
       .answer = [&](const PeerRequest& request, MiniHub& hub) { return Answer(request, hub, tuners, writes); }});
  test::ScriptedPeer peer([&](test::PeerConnection& connection) { hub.Serve(connection); });
  test::StopHubOnExit stop_hub(hub);
  test::TempDir dir;
  auto window = test::OpenWindowOn(peer.Port(), dir,
                                   "[settings]\r\nCurrent_Tab=0\r\nshow tuner presets=1\r\n"
                                   "[timings]\r\ntransmit_delay=60\r\n");
  ASSERT_TRUE(PumpUntil([&] { return window->State().AllTuners().size() == 4 && !window->Reloader().Running(); },
                        kBound));
  test::BoxScript boxes;
  TunerTree& tree = window->Tree();
  TunerView& page = window->TunerPage();
  for (const std::string& id : c.shown_before) {
    tree.setCurrentItem(tree.FindTunerNodeById(id));
    ASSERT_EQ(window->Context().SingleSelectedTuner()->Id(), id);
    ASSERT_TRUE(PumpUntil([&] { return !page.LoadRunning(); }, kBound));
  }
  if (c.chosen_preset > 0) {
    auto* chooser = window->findChild<ValueTextCombo*>("cbTunerPreset");
    ASSERT_TRUE(chooser->isVisible());
    test::ChooseEntry(chooser, c.chosen_preset);
    ASSERT_TRUE(PumpUntil([&] { return !page.LoadRunning(); }, kBound));
  }
  if (!c.selection.empty()) {
    // Ctrl-clicks: the new ones on, then the one shown off.
    std::vector<std::string> off{c.shown_before.back()};
    for (const std::string& id : c.selection) {
      tree.setCurrentItem(tree.FindTunerNodeById(id), 0, QItemSelectionModel::Select);
    }
    for (const std::string& id : off) {
      tree.setCurrentItem(tree.FindTunerNodeById(id), 0, QItemSelectionModel::Deselect);
    }
    std::vector<std::string> selected;
    for (const TunerPtr& tuner : window->Context().selected_tuners) selected.push_back(tuner->Id());
    ASSERT_EQ(selected, c.selection);
  }
  ASSERT_TRUE(PumpUntil([&] { return !page.LoadRunning(); }, kBound));
  const bool satellite = window->Context().FirstSelectedTuner()->Id() == kSat;

  SaveAs(*window, satellite ? "btTunerDorvexSaveAs" : "btTunerFeroloSaveAs", [&](TfrmSaveAsPreset& dialog) {
    if (c.target == Target::kPresetList) {
      dialog.findChild<QRadioButton*>("rbPresetList")->click();
      return;
    }
    ChooseTuner(dialog, c.into);
    dialog.findChild<QSpinBox*>("udPreset")->setValue(c.into_preset);
  });

  EXPECT_EQ(Sent(writes.Taken(), c), c.sent);
  const std::string status = window->findChild<QLabel*>("sbStatusMessage")->text().toStdString();
  if (c.told.empty()) {
    EXPECT_TRUE(boxes.texts.empty()) << boxes.texts.front();
    return;
  }
  ASSERT_EQ(boxes.texts.size(), 1u);
  const std::string& box = boxes.texts.front();
  EXPECT_NE(box.find("Nichts gespeichert"), std::string::npos) << box;
  for (const std::string& text : c.told) EXPECT_NE(box.find(text), std::string::npos) << text << " in " << box;
  EXPECT_EQ(status.find("gespeichert"), std::string::npos) << status;
}

INSTANTIATE_TEST_SUITE_P(Cases, SaveAsPresetUnknownValues, ::testing::Range(0, int(std::size(kCases))));

}  // namespace
}  // namespace korvane
