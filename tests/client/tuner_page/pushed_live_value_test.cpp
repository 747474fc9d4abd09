// The tuner page of the operator program against a server played by a
// scripted peer (mini_hub.h) that changes a tuner's value while the page
// reads the tuner: it pushes the change ("changed" with Object "tuner
// state") with the reply of a read, as a server does when another client's
// change reaches the tuner while the read is under way. The page and the
// client's copy show the pushed value, whether the push comes before the
// reply of the value it changes (that reply tells the tuner as it was
// before) or after it, while the load still reads other values.
#include <QAbstractSpinBox>
#include <QLabel>
#include <QTabBar>

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "client/app/main_window.h"
#include "client/core/desk_state.h"
#include "client/core/page_properties.h"
#include "client/core/reload.h"
#include "client/core/tcp_server_link.h"
#include "client/tree/tuner_tree.h"
#include "client/tuner_page/tuner_view.h"
#include "model/tuner.h"
#include "protocol/line_format.h"
#include "protocol/result_codes.h"
#include "protocol/vocabulary.h"
#include "support/temp_dir.h"
#include "tests/client/support/await.h"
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

// The mini hub's FM and satellite tuners.
const std::string kFmId = "vek_1_1";
const std::string kSatId = "vek_1_2";
constexpr auto kBound = 60s;  // against hangs only

// What the hub's tuners answer: "<property>" or "<property>|<channel>".
const std::map<std::string, std::string> kAnswers = {
    {"name", "Studio"},         {"test tone", "0"},         {"frequency", "9950"},
    {"input", "1"},             {"if mpx", "1"},            {"stereo treshhold", "40"},
    {"lo frequency", "9750"},   {"lnb", "0"},               {"polarisation", "0"},
    {"demod mode", "1"},        {"demod rate", "27500"},    {"demod puncture rate", "3"},
    {"audio mode", "2"},        {"audio level", "-3"},      {"audio out", "0"},
    {"audio pidmode pid", "4011"}};
// The satellite tuner's frequency differs from the FM tuner's.
constexpr const char* kSatFrequency = "11836";

struct Case {
  const char* what;
  std::string tuner;
  // The read whose reply the push comes with, before the reply.
  std::string asked;
  int asked_channel;
  // The pushed value.
  std::string pushed;
  int pushed_channel;
  std::string value;
  // Then the page shows: (component name, text) pairs.
  std::vector<std::pair<const char*, std::string>> shown;
};

std::string Key(const std::string& property, int channel) {
  return channel > 0 ? property + "|" + std::to_string(channel) : property;
}

// The hub as usual, with its tuners reachable, answering the tuner reads;
// the case's push comes with the reply of its read.
MiniHub::Lines Answer(const Case& c, const PeerRequest& request, MiniHub& hub) {
  if (request.Is(vocab::kCmdRead, vocab::kObjectTuner)) {
    ItemList items = *hub.ReadItems(request.Object(), request.Id());
    items.SetValue(vocab::kKeyState, std::to_string(kTunerFree));
    return {MiniHub::Ok(request, items)};
  }
  if (!request.Is(vocab::kCmdGetFerolo) && !request.Is(vocab::kCmdGetDorvex)) return hub.Usual(request);
  const std::string property = request.items.Value(vocab::kKeyProperty);
  const int channel = std::stoi("0" + request.items.Value(vocab::kKeyChannel));
  auto found = kAnswers.find(property);
  if (found == kAnswers.end()) return hub.Usual(request);  // services, measurements: nothing
  std::string value = found->second;
  if (property == "frequency" && request.Is(vocab::kCmdGetDorvex)) value = kSatFrequency;
  MiniHub::Lines lines;
  if (request.items.Value(vocab::kKeyTunerId) == c.tuner && Key(property, channel) == Key(c.asked, c.asked_channel)) {
    ItemList push{"Info=changed", "Object=tuner state", "TunerId=" + c.tuner, "Property=" + c.pushed,
                  "Value=" + c.value};
    push.SetValue(c.tuner == kFmId ? vocab::kKeyPresetId : vocab::kKeyChannel, std::to_string(c.pushed_channel));
    lines.push_back(std::to_string(kCodeNotification) + " " + ListToLine(push));
  }
  lines.push_back(MiniHub::Ok(request, ItemList{"Value=" + value}));
  return lines;
}

// The text a label, a spin box or (for the audio tabs) the first tab shows.
std::string Shown(MainWindow& window, const char* name) {
  if (auto* tabs = window.findChild<QTabBar*>(name)) return tabs->tabText(0).toStdString();
  if (auto* spin = window.findChild<QAbstractSpinBox*>(name)) return spin->text().toStdString();
  if (auto* label = window.findChild<QLabel*>(name)) return label->text().toStdString();
  ADD_FAILURE() << "no control " << name;
  return {};
}

TEST(PushedLiveValue, APushMeanwhileWinsOverTheReplyOfALoad) {
  const Case cases[] = {
      {"FM frequency pushed before its reply", kFmId, "frequency", 0, "frequency", 0, "10000",
       {{"pnlTunerFeroloFrequency", "100,00 MHz"}}},
      {"FM frequency pushed after its reply, while the load reads on", kFmId, "input", 0, "frequency", 0, "10000",
       {{"pnlTunerFeroloFrequency", "100,00 MHz"}}},
      {"satellite demod rate pushed before its reply", kSatId, "demod rate", 0, "demod rate", 0, "30000",
       {{"seTunerDorvexDemodRate", "30000"}}},
      {"satellite frequency pushed after its reply, while the load reads on", kSatId, "lnb", 0, "frequency", 0,
       "12100", {{"pnlTunerDorvexFrequency", "12.100 MHz"}}},
      {"audio level of channel 1 pushed before its reply", kSatId, "audio level", 1, "audio level", 1, "5",
       {{"seTunerDorvexAudioLevel", "5"}, {"tcTunerDorvexAudio", "1: 4011, St/Dual, 5dBm"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MiniHub hub;
    hub.Misbehave({.answer = [&c](const PeerRequest& request, MiniHub& hub) { return Answer(c, request, hub); }});
    test::ScriptedPeer peer([&](test::PeerConnection& connection) { hub.Serve(connection); });
    test::StopHubOnExit stop_hub(hub);
    test::TempDir dir;
    auto window = test::OpenWindowOn(peer.Port(), dir, "[settings]\r\nCurrent_Tab=0\r\n");
    ASSERT_TRUE(PumpUntil([&] { return window->State().Tuner(c.tuner) && !window->Reloader().Running(); }, kBound));
    const TunerPtr tuner = window->State().Tuner(c.tuner);
    ASSERT_EQ(tuner->GetState(), kTunerFree);

    TunerTree& tree = window->Tree();
    tree.setCurrentItem(tree.FindTunerNode(tuner));
    ASSERT_EQ(window->Context().SingleSelectedTuner(), tuner);
    ASSERT_TRUE(PumpUntil(
        [&] { return !window->TunerPage().LoadRunning() && window->Link().QueuedPushes() == 0; }, kBound));

    const PageProperty* pushed = FindPagePropertyByName(c.pushed);
    EXPECT_EQ(LiveText(*tuner, pushed->code, c.pushed_channel), c.value) << "the client's copy";
    for (const auto& [name, text] : c.shown) EXPECT_EQ(Shown(*window, name), text) << name;
    window.reset();
    hub.Stop();
  }
}

}  // namespace
}  // namespace korvane
