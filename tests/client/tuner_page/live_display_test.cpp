// The live display against a scripted server: which requests a poll sends
// in each view mode, what a missing first reply does, and how the RDS data,
// the bars and the satellite measurements are shown.
#include "client/tuner_page/live_display.h"

#include <QLabel>
#include <QPalette>
#include <QProgressBar>
#include <QRadioButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "client/core/client_context.h"
#include "client/core/desk_state.h"
#include "model/global_lists.h"
#include "model/tuner.h"
#include "protocol/vocabulary.h"
#include "tests/client/support/qt_app_environment.h"
#include "tests/client/support/scripted_link.h"
#include "tests/client/support/scripted_prompts.h"
#include "tests/client/support/widget_driver.h"

namespace korvane {
namespace {

using test::ScriptedLink;
using Strings = std::vector<std::string>;

// Runs a LiveDisplay on a ScriptedLink whose responder answers each request from the `replies`
// map, keyed by the request's property. The Source callbacks read may_poll, channel and
// audio_view_on when they are called, so a test steers the display by setting those fields before
// it calls Poll.
class LiveDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateLists();
    // A property missing from `replies` gives std::nullopt, which leaves that request without a
    // reply; several tests erase an entry to make the server stay silent for that property.
    link.responder = [this](const ScriptedLink::Request& request) -> std::optional<Reply> {
      const std::string property = request.items.Value(vocab::kKeyProperty);
      auto found = replies.find(property);
      if (found == replies.end()) return std::nullopt;
      return ScriptedLink::Ok(found->second);
    };
    // The display builds its widgets under `parent`, so the helpers below find labels, bars and
    // buttons by object name through parent.findChild.
    display = std::make_unique<LiveDisplay>(context, &parent);
    // The lambdas capture `this` and not the values, so a changed field takes effect at the next
    // poll without calling SetSource again.
    LiveDisplay::Source source;
    source.may_poll = [this] { return may_poll; };
    source.audio_channel = [this] { return channel; };
    source.audio_view_on = [this] { return audio_view_on; };
    display->SetSource(source);
  }
  void TearDown() override {
    // The display goes first, before the state it was given through the context is cleared and the
    // global lists are freed.
    display.reset();
    state.Clear();
    FreeLists();
  }

  // Puts an FM tuner into the state and makes it the only selected tuner; the returned pointer
  // lets a test read the client's copy, such as its RDS texts.
  std::shared_ptr<TFeroloTuner> SelectFerolo() {
    auto tuner = std::make_shared<TFeroloTuner>();
    tuner->SetText(TElement::kId, "vek_1_12");
    state.Put(ElementKind::kTuner, tuner);
    context.selected_tuners = {tuner};
    return tuner;
  }
  // The same for a satellite tuner, whose poll asks for other properties.
  std::shared_ptr<TDorvexTuner> SelectDorvex() {
    auto tuner = std::make_shared<TDorvexTuner>();
    tuner->SetText(TElement::kId, "vek_1_20");
    state.Put(ElementKind::kTuner, tuner);
    context.selected_tuners = {tuner};
    return tuner;
  }
  // "<property>" per request, in order.
  Strings Properties() const {
    // One entry per request in send order, so comparing with a vector checks both which properties
    // were asked and in what order.
    Strings properties;
    for (const auto& request : link.requests) properties.push_back(request.items.Value(vocab::kKeyProperty));
    return properties;
  }
  std::string Text(const char* name) { return parent.findChild<QLabel*>(name)->text().toStdString(); }
  int Bar(const char* name) { return parent.findChild<QProgressBar*>(name)->value(); }
  // click() runs the button's signals as a user's click would, and that is what switches the view
  // mode.
  void Choose(const char* name) { parent.findChild<QRadioButton*>(name)->click(); }

  // link, settings, prompts and state are declared before context because members are built in
  // declaration order and context takes all four in its initializer.
  ScriptedLink link;
  TSettings settings;
  test::ScriptedPrompts prompts;
  DeskState state;
  ClientContext context{link, state, settings, prompts};
  QWidget parent;
  std::unique_ptr<LiveDisplay> display;
  // Property name to reply items; a property absent here gets no reply.
  std::map<std::string, ItemList> replies;
  bool may_poll = true;
  int channel = 1;
  bool audio_view_on = false;
};

TEST_F(LiveDisplayTest, AnFmPollAsksForWhatItsViewShows) {
  SelectFerolo();
  replies["rds"] = ItemList{"TA=1", "TP=0", "PI=255", "DI=-1", "MS=1", "PTY=10", "PS=RADIO 1", "RT=Hallo"};
  replies["signal strength"] = ItemList{"Value=452"};
  replies["pfc"] = ItemList{"Value=2"};
  replies["audio level"] = ItemList{"left=-12", "right=-55"};
  replies["deviation"] = ItemList{"Value=200"};

  struct Case {
    const char* view;
    Strings properties;
  };
  // Each view adds its own level request after "rds": none for Off, "audio level" for Audio,
  // "deviation" for MPX; "signal strength" and "pfc" follow in all three.
  const Case cases[] = {
      {"rbTunerFeroloViewOff", {"rds", "signal strength", "pfc"}},
      {"rbTunerFeroloViewAudio", {"rds", "audio level", "signal strength", "pfc"}},
      {"rbTunerFeroloViewMPX", {"rds", "deviation", "signal strength", "pfc"}},
  };
  // The requests are cleared after the choice and before the poll, so only the poll's own requests
  // are compared.
  for (const Case& c : cases) {
    Choose(c.view);
    link.requests.clear();
    display->Poll();
    EXPECT_EQ(Properties(), c.properties) << c.view;
    // A pending count of zero shows that every request of the poll got its answer and none is left
    // waiting.
    EXPECT_EQ(link.PendingCount(), 0) << c.view;
  }
  // After the loop the first request is the "rds" request of the MPX poll.
  const ItemList& rds = link.requests.front().items;
  EXPECT_EQ(rds.Value(vocab::kKeyForce), "1");
  EXPECT_EQ(rds.Value(vocab::kKeyPresetId), "0");
  EXPECT_EQ(rds.Value("partage"), "10");
  EXPECT_EQ(rds.Value("fullage"), "60");

  // PI 255 shows as four hex digits, "00FF", and PTY 10 shows by its name.
  EXPECT_EQ(Text("pnlTunerFeroloRdsPI"), "00FF");
  EXPECT_EQ(Text("pnlTunerFeroloRdsPTY"), "Pop Music");
  EXPECT_EQ(Text("pnlTunerFeroloRdsPS"), "RADIO 1");
  EXPECT_EQ(Text("pnlTunerFeroloRdsRT"), "Hallo");
  EXPECT_EQ(Text("pnlTunerFeroloSignalStrength"), "452 dBµV");
  EXPECT_EQ(Text("pnlTunerFeroloPFC"), "240/100 kHz");
  EXPECT_EQ(Bar("pbTunerFeroloAudioLeftVolume"), -12);
  // -12 lies inside the bar's range and shows as it is; -55 lies below it and the bar shows -40.
  EXPECT_EQ(Bar("pbTunerFeroloAudioRightVolume"), -40) << "clamped to the bar";
  EXPECT_EQ(Bar("pbTunerFeroloMPX"), 160);
  // Returns the label's background and text colour as "#rrggbb" names.
  auto colours = [&](const char* name) {
    const QPalette palette = parent.findChild<QLabel*>(name)->palette();
    return std::make_pair(palette.color(QPalette::Window).name().toStdString(),
                          palette.color(QPalette::WindowText).name().toStdString());
  };
  // TA=1 gives a green background; TP=0 a grey one with black text; DI=-1 a grey one with white
  // text.
  EXPECT_EQ(colours("pnlTunerFeroloRdsTA"), std::make_pair(std::string("#008000"), std::string("#000000")));
  EXPECT_EQ(colours("pnlTunerFeroloRdsTP"), std::make_pair(std::string("#c0c0c0"), std::string("#000000")));
  EXPECT_EQ(colours("pnlTunerFeroloRdsDI"), std::make_pair(std::string("#c0c0c0"), std::string("#ffffff")));
}

TEST_F(LiveDisplayTest, NoRdsReplyEndsThePollAndKeepsTheDisplay) {
  auto tuner = SelectFerolo();
  // 4660 is 0x1234, so the first poll shows PI "1234" and PS "ALT".
  replies["rds"] = ItemList{"PI=4660", "PS=ALT"};
  display->Poll();
  // With "rds" unanswered the poll stops after its first request, so the prepared "signal
  // strength" reply is never asked for and the labels keep the first poll's texts.
  replies.erase("rds");
  replies["signal strength"] = ItemList{"Value=1"};
  link.requests.clear();
  display->Poll();
  EXPECT_EQ(Properties(), Strings{"rds"});
  EXPECT_EQ(Text("pnlTunerFeroloRdsPI"), "1234");
  EXPECT_EQ(Text("pnlTunerFeroloRdsPS"), "ALT");
  EXPECT_EQ(link.PendingCount(), 0);
}

// A reply without PS and RT means the station sends none: the old
// station's texts must not come back after the display was cleared.
TEST_F(LiveDisplayTest, RdsTextsOfTheOldStationDoNotComeBack) {
  auto tuner = SelectFerolo();
  // Date and Time are sent here so the test can check below that the cleared date stays empty as
  // well.
  replies["rds"] = ItemList{"PI=4660", "PS=ALT", "RT=Alter Text", "Date=14.12.2026", "Time=12:00"};
  display->Poll();
  display->ClearRdsDisplay();  // a new frequency was set
  EXPECT_EQ(Text("pnlTunerFeroloRdsPS"), "");
  EXPECT_EQ(tuner->Rds().GetText(TRds::kPS), "");
  // PI 4661 shows as "1235"; the reply has no PS, RT or Date, and those labels stay as
  // ClearRdsDisplay left them.
  replies["rds"] = ItemList{"PI=4661", "TA=0"};
  display->Poll();
  EXPECT_EQ(Text("pnlTunerFeroloRdsPI"), "1235");
  EXPECT_EQ(Text("pnlTunerFeroloRdsPS"), "");
  EXPECT_EQ(Text("pnlTunerFeroloRdsRT"), "");
  EXPECT_EQ(Text("pnlTunerFeroloRdsDate"), "");

  // PI 0 empties the PI label while the PS sent with it is shown.
  replies["rds"] = ItemList{"PI=0", "PS=NEU"};
  display->Poll();
  EXPECT_EQ(Text("pnlTunerFeroloRdsPI"), "") << "no PI";
  EXPECT_EQ(Text("pnlTunerFeroloRdsPS"), "NEU");
}

TEST_F(LiveDisplayTest, ASatellitePollShowsCToNBerAndTsRate) {
  auto tuner = SelectDorvex();
  // The audio view is still off, so this "audio volume" reply is ready but the poll must not ask
  // for it.
  replies["c to n"] = ItemList{"Value=-5"};
  replies["ber"] = ItemList{"Value=1.2E-3"};
  replies["ts rate"] = ItemList{"Value=3850"};
  replies["audio volume"] = ItemList{"left=-10", "right=-30"};
  display->Poll();
  EXPECT_EQ(Properties(), (Strings{"c to n", "ber", "ts rate"}));
  // The test expects -5 as "-0,5 dB", 1.2E-3 as "1.2e-3" and 3850 as "38,50 Mb/s".
  EXPECT_EQ(Text("pnlTunerDorvexCToN"), "-0,5 dB");
  EXPECT_EQ(Text("pnlTunerDorvexBER"), "1.2e-3");
  EXPECT_EQ(Text("pnlTunerDorvexTsRate"), "38,50 Mb/s");
  EXPECT_EQ(link.PendingCount(), 0);

  // With the audio view on, "audio volume" is asked last and carries Channel=2 from the source
  // callback; the measurement requests carry no channel key.
  audio_view_on = true;
  channel = 2;
  tuner->Audio(2).SetValue(TDorvexAudio::kOut, 2);  // Mono L: both bars show the left volume
  link.requests.clear();
  display->Poll();
  ASSERT_EQ(Properties(), (Strings{"c to n", "ber", "ts rate", "audio volume"}));
  EXPECT_EQ(link.requests.back().items.Value(vocab::kKeyChannel), "2");
  EXPECT_EQ(link.requests.front().items.HasKey(vocab::kKeyChannel), false);
  EXPECT_EQ(Bar("pbTunerDorvexAudioLeftVolume"), -10);
  EXPECT_EQ(Bar("pbTunerDorvexAudioRightVolume"), -10);
  // With Out 0 each bar shows its own side, so the right bar now gives -30.
  tuner->Audio(2).SetValue(TDorvexAudio::kOut, 0);  // stereo
  display->Poll();
  EXPECT_EQ(Bar("pbTunerDorvexAudioRightVolume"), -30);

  // Without C/N the poll ends and the three panels go empty; without BER
  // only BER does.
  replies.erase("ber");
  // Without BER the poll goes on: the BER panel empties while the TS rate keeps its value.
  display->Poll();
  EXPECT_EQ(Text("pnlTunerDorvexBER"), "");
  EXPECT_EQ(Text("pnlTunerDorvexTsRate"), "38,50 Mb/s");
  // Without C/N the poll ends at its first request, and the C/N and TS rate panels empty.
  replies.erase("c to n");
  link.requests.clear();
  display->Poll();
  EXPECT_EQ(Properties(), Strings{"c to n"});
  EXPECT_EQ(Text("pnlTunerDorvexCToN"), "");
  EXPECT_EQ(Text("pnlTunerDorvexTsRate"), "");
  EXPECT_EQ(link.PendingCount(), 0);
}

// A slow server: the timer goes on ticking, but a poll starts only when
// the previous one has all its replies.
TEST_F(LiveDisplayTest, PollsDoNotPileUpWhenTheServerIsSlow) {
  SelectFerolo();
  replies["rds"] = ItemList{"PI=4660", "PS=LANGSAM"};
  replies["signal strength"] = ItemList{"Value=40"};
  // With defer set, the link holds each request until AnswerDeferred answers it, which models a
  // slow server.
  link.defer = true;
  int ticks = 0;
  // Counts the timer's ticks on a connection of its own; with a 1 ms interval five ticks pass
  // quickly while the first request stays unanswered.
  QObject::connect(display->Timer(), &QTimer::timeout, [&] { ++ticks; });
  display->Timer()->setInterval(1);
  display->SetEnabled(true);
  ASSERT_TRUE(test::PumpUntil([&] { return ticks >= 5; }));
  EXPECT_TRUE(display->Polling());
  // Polling() stays true while the reply is out, and no tick in that time sends another request.
  EXPECT_EQ(link.requests.size(), 1u) << "one request in flight, however many ticks";
  EXPECT_EQ(link.Deferred(), 1u);

  // Each reply brings the next request of the same poll; then the next
  // tick starts a new poll.
  link.AnswerDeferred();
  EXPECT_EQ(Text("pnlTunerFeroloRdsPS"), "LANGSAM");
  while (link.Deferred() > 0) link.AnswerDeferred();
  EXPECT_EQ(Properties(), (Strings{"rds", "signal strength", "pfc"}));
  EXPECT_EQ(Text("pnlTunerFeroloSignalStrength"), "40 dBµV");
  EXPECT_FALSE(display->Polling());
  // Once the poll has all its replies Polling() is false, and the next tick starts a new poll
  // whose "rds" request is the fourth one sent.
  ASSERT_TRUE(test::PumpUntil([&] { return link.Deferred() == 1u; }));
  EXPECT_EQ(link.requests.size(), 4u);
  // The display is switched off before the last deferred reply is answered; the next test shows
  // that such a reply ends the poll without a further request.
  display->SetEnabled(false);
  link.AnswerDeferred();
}

// Replies that come after the display was switched off (a new tuner is
// loading) or for a tuner no longer selected show nothing.
TEST_F(LiveDisplayTest, ALatePollReplyOfAnotherTunerShowsNothing) {
  SelectFerolo();
  replies["rds"] = ItemList{"PI=4660", "PS=ALT"};
  link.defer = true;
  display->Poll();
  ASSERT_EQ(link.Deferred(), 1u);
  // Switched off while "rds" is out: the late reply shows nothing and sends no next request.
  display->SetEnabled(false);
  link.AnswerDeferred();
  EXPECT_EQ(Text("pnlTunerFeroloRdsPS"), "");
  EXPECT_EQ(link.requests.size(), 1u) << "the poll ended";
  EXPECT_FALSE(display->Polling());

  // A second poll whose reply comes after the selection moved to another FM tuner with a different
  // id: neither the page nor the new tuner's copy takes the PS.
  display->Poll();
  ASSERT_EQ(link.Deferred(), 1u);
  auto other = std::make_shared<TFeroloTuner>();
  other->SetText(TElement::kId, "vek_1_13");
  state.Put(ElementKind::kTuner, other);
  context.selected_tuners = {other};
  link.AnswerDeferred();
  EXPECT_EQ(Text("pnlTunerFeroloRdsPS"), "");
  EXPECT_EQ(other->Rds().GetText(TRds::kPS), "");
}

TEST_F(LiveDisplayTest, NothingIsAskedWhenThePageDoesNotAllowIt) {
  SelectFerolo();
  // may_poll false stops the first poll; the second is stopped by context.closing even though
  // may_poll is true again.
  may_poll = false;
  display->Poll();
  context.closing = true;
  may_poll = true;
  display->Poll();
  EXPECT_TRUE(link.requests.empty());
}

TEST_F(LiveDisplayTest, TheLevelPanelsFollowTheViewButtonsAndTheTimerTheSetting) {
  // In view Off both level panels start hidden; each view button shows its own panel and hides the
  // other.
  parent.show();
  auto visible = [&](const char* name) { return parent.findChild<QWidget*>(name)->isVisibleTo(&parent); };
  EXPECT_TRUE(parent.findChild<QRadioButton*>("rbTunerFeroloViewOff")->isChecked());
  EXPECT_FALSE(visible("pnlTunerFeroloAudioLevel"));
  EXPECT_FALSE(visible("pnlTunerFeroloMpxLevel"));
  Choose("rbTunerFeroloViewAudio");
  EXPECT_TRUE(visible("pnlTunerFeroloAudioLevel"));
  EXPECT_FALSE(visible("pnlTunerFeroloMpxLevel"));
  Choose("rbTunerFeroloViewMPX");
  EXPECT_FALSE(visible("pnlTunerFeroloAudioLevel"));
  EXPECT_TRUE(visible("pnlTunerFeroloMpxLevel"));
  // The setting is in seconds and the timer in milliseconds: 5 gives 5000.
  display->SetIntervalSeconds(5);
  EXPECT_EQ(display->Timer()->interval(), 5000);
  EXPECT_EQ(display->Timer()->objectName().toStdString(), "tTunerDisplayTimer");
}

}  // namespace
}  // namespace korvane
