// The tuner page against a scripted server: what loading a tuner reads,
// when an edit goes out and to which tuners, the blocked and busy checks,
// refused changes, tuner presets, the satellite audio channels and the
// pushed live values.
#include "client/tuner_page/tuner_view.h"

#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QAbstractItemView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/widgets/audio_on_box.h"
#include "client/core/client_context.h"
#include "client/core/desk_state.h"
#include "client/core/page_properties.h"
#include "client/tuner_page/dorvex_view.h"
#include "client/widgets/frequency_input.h"
#include "client/tuner_page/live_display.h"
#include "client/widgets/value_text_combo.h"
#include "model/global_lists.h"
#include "model/tuner.h"
#include "model/vek_interface.h"
#include "protocol/vocabulary.h"
#include "tests/client/support/fake_tuner_server.h"
#include "tests/client/support/qt_app_environment.h"
#include "tests/client/support/scripted_link.h"
#include "tests/client/support/scripted_prompts.h"
#include "tests/client/support/widget_driver.h"

namespace korvane {
namespace {

using test::ScriptedLink;

// Message boxes whose questions can run something while they are open, as
// the event loop of a real box does.
class HookedPrompts : public test::ScriptedPrompts {
 public:
  std::function<void()> while_open;
  PromptAnswer AskYesNo(const QString& text) override {
    if (while_open) while_open();
    return ScriptedPrompts::AskYesNo(text);
  }
  void Warn(const QString& text) override {
    if (while_open) while_open();
    ScriptedPrompts::Warn(text);
  }
};

const char* const kBlockedText = "warn: Mindestens ein ausgewählter Tuner ist gesperrt!";

class TunerViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateLists();
    link.responder = [this](const ScriptedLink::Request& request) { return server(request); };
    settings.FShowTunerPresets = true;
    context.updating = false;
    context.show_message = [this](const std::string& text) { messages.push_back(text); };
    view = std::make_unique<TunerView>(context);
    view->resize(900, 700);
    view->show();
  }
  void TearDown() override {
    view.reset();
    FreeLists();
  }

  // A bus FM tuner (64 presets of its own) or a networked one (none).
  std::shared_ptr<TFeroloTuner> AddFerolo(const std::string& id, bool bus = true) {
    auto tuner = std::make_shared<TFeroloTuner>();
    tuner->SetText(TElement::kId, id);
    tuner->SetText(TElement::kName, "Tuner " + id);
    if (bus) tuner->SetInterface(std::make_shared<TVEKInterface>(1, 12));
    tuner->SetState(kTunerFree);
    Tuners.Add(tuner);
    server.Set(id, "name", "Studio  ");
    server.Set(id, "test tone", "0");
    server.Set(id, "frequency", "9870");
    server.Set(id, "input", "1");
    server.Set(id, "if mpx", "1");
    server.Set(id, "stereo treshhold", "40");
    return tuner;
  }
  std::shared_ptr<TDorvexTuner> AddDorvex(const std::string& id, const std::string& sub_type = "dorvex") {
    auto tuner = std::make_shared<TDorvexTuner>();
    tuner->SetText(TElement::kId, id);
    tuner->SetText(TElement::kName, "Sat " + id);
    tuner->SetSubType(sub_type);
    tuner->SetState(kTunerFree);
    Tuners.Add(tuner);
    const std::pair<const char*, const char*> reception[] = {
        {"name", "Sat"},       {"frequency", "11836"},  {"lo frequency", "9750"}, {"lnb", "0"},
        {"polarisation", "0"}, {"demod mode", "1"},     {"demod rate", "27500"},  {"demod puncture rate", "3"}};
    for (const auto& [property, value] : reception) server.Set(id, property, value);
    for (int channel = 1; channel <= 3; ++channel) {
      server.Set(id, "audio mode", channel == 1 ? "2" : channel == 2 ? "0" : "-1", channel);
      server.Set(id, "audio level", std::to_string(-channel), channel);
      server.Set(id, "audio out", "0", channel);
      server.Set(id, "audio pidmode pid", std::to_string(4010 + channel), channel);
    }
    server.Set(id, "service ids", "1,Radio Eins,4011,false~2,Test,4020,true");
    return tuner;
  }

  // The tree's selection change: the pending edit first, then the new
  // selection.
  void Select(std::vector<TunerPtr> tuners) {
    view->TransmitPending();
    context.selected_tuners = std::move(tuners);
    view->SelectionChanged();
    link.requests.clear();
  }

  template <typename T>
  T* Find(const char* name) {
    T* found = view->findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  FrequencyInput* FmFrequency() { return Find<FrequencyInput>("udTunerFeroloFrequency"); }
  QTimer* TransmitTimer() { return Find<QTimer>("tDisplayCacheTimer"); }
  void TypeFrequency(FrequencyInput* input, const QString& text) {
    ASSERT_TRUE(input->OpenEdit());
    input->Edit()->setText(text);
    test::PressKey(input->Edit(), Qt::Key_Return);
  }

  // The requests of one command word as "<tuner> <property>=<value>", with
  // " preset <n>" or " channel <n>" when they carry one.
  std::vector<std::string> Sent(std::string_view command) const {
    std::vector<std::string> sent;
    for (const auto& request : link.requests) {
      if (request.command != command) continue;
      const ItemList& items = request.items;
      std::string text = items.Value(vocab::kKeyTunerId) + " " + items.Value(vocab::kKeyProperty);
      if (items.HasKey(vocab::kKeyValue)) text += "=" + items.Value(vocab::kKeyValue);
      if (items.HasKey(vocab::kKeyPresetId) && items.Value(vocab::kKeyPresetId) != "0") {
        text += " preset " + items.Value(vocab::kKeyPresetId);
      }
      if (items.HasKey(vocab::kKeyChannel)) text += " channel " + items.Value(vocab::kKeyChannel);
      sent.push_back(text);
    }
    return sent;
  }
  std::vector<std::string> Sets() const {
    std::vector<std::string> sets = Sent(vocab::kCmdSetFerolo);
    for (std::string& s : Sent(vocab::kCmdSetDorvex)) sets.push_back(std::move(s));
    return sets;
  }

  test::FakeTunerServer server;
  ScriptedLink link;
  TSettings settings;
  HookedPrompts prompts;
  DeskState state;
  ClientContext context{link, state, settings, prompts};
  std::vector<std::string> messages;
  std::unique_ptr<TunerView> view;
};

using Strings = std::vector<std::string>;

// ---- loading ----

TEST_F(TunerViewTest, LoadingAnFmTunerReadsItsSettingsAndSendsNothing) {
  auto tuner = AddFerolo("vek_1_12");
  view->TransmitPending();
  context.selected_tuners = {tuner};
  view->SelectionChanged();
  EXPECT_EQ(Sent(vocab::kCmdGetFerolo), (Strings{"vek_1_12 name", "vek_1_12 test tone", "vek_1_12 frequency",
                                                 "vek_1_12 input", "vek_1_12 if mpx", "vek_1_12 stereo treshhold"}));
  EXPECT_TRUE(Sets().empty()) << "filling the controls is no edit";
  EXPECT_EQ(view->PendingCode(), 0);
  EXPECT_FALSE(TransmitTimer()->isActive());
  EXPECT_EQ(link.PendingCount(), 0) << "every counted read was sent";

  EXPECT_EQ(tuner->LiveName, "Studio") << "blanks trimmed";
  EXPECT_EQ(tuner->LiveFrequency, 9870);
  EXPECT_EQ(Find<QLineEdit>("edTunerFeroloName")->text().toStdString(), "Studio");
  EXPECT_EQ(Find<QLabel>("pnlTunerFeroloFrequency")->text().toStdString(), "98,70 MHz");
  EXPECT_TRUE(Find<QRadioButton>("rbTunerFeroloAntenna1")->isChecked());
  EXPECT_EQ(Find<ValueTextCombo>("cbTunerFeroloIFMPX")->Value(), "1");
  EXPECT_EQ(Find<QSpinBox>("seTunerFeroloStereoTreshhold")->value(), 40);
  EXPECT_TRUE(Find<QWidget>("pnlTunerFeroloMeasurement")->isVisible());
  EXPECT_FALSE(Find<QWidget>("pnlTunerDorvexMeasurement")->isVisible());
  EXPECT_TRUE(Find<QWidget>("pnlTunerSettingsTunerPresets")->isVisible()) << "a bus tuner has tuner presets";
  EXPECT_EQ(Find<ValueTextCombo>("cbTunerPreset")->count(), 64);
  EXPECT_EQ(Find<ValueTextCombo>("cbTunerPreset")->Text(63), "Tunerpreset 63");
  EXPECT_TRUE(Find<QTimer>("tTunerDisplayTimer")->isActive());
}

TEST_F(TunerViewTest, SeveralTunersShowThePanelOfTheirFamily) {
  auto fm = AddFerolo("vek_1_12");
  auto gone = AddFerolo("vek_1_13");
  gone->SetState(kTunerUnreachable);
  auto a = AddDorvex("vek_1_20");
  auto b = AddDorvex("vek_1_21");
  Select({gone});
  EXPECT_FALSE(view->ContentVisible());
  Select({a, b});
  EXPECT_TRUE(view->ContentVisible());
  EXPECT_TRUE(Find<QWidget>("pnlTunerDorvexMeasurement")->isVisible());
  EXPECT_FALSE(Find<QWidget>("pnlTunerFeroloMeasurement")->isVisible());
  EXPECT_TRUE(link.requests.empty()) << "nothing is loaded for several tuners";
  test::TypeText(Find<QLineEdit>("edTunerDorvexName"), "SAT");
  view->TransmitPending();
  EXPECT_EQ(Sets(), (Strings{"vek_1_20 name=SAT", "vek_1_21 name=SAT"}));
}

TEST_F(TunerViewTest, AnUnreachableTunerAloneHidesThePage) {
  auto tuner = AddFerolo("vek_1_12");
  tuner->SetState(kTunerUnreachable);
  Select({tuner});
  EXPECT_FALSE(view->ContentVisible());
  EXPECT_FALSE(Find<QWidget>("pnlTunerFeroloMeasurement")->isVisibleTo(view.get()));
  EXPECT_FALSE(Find<QTimer>("tTunerDisplayTimer")->isActive());
  EXPECT_EQ(link.PendingCount(), 0);
  // The page did not load: edits are not sent.
  FmFrequency()->findChild<QToolButton*>("btUp")->click();
  EXPECT_EQ(view->PendingCode(), 0);
}

// The FM settings panel is off only when all three hold: the current
// settings are shown, the tuner is blocked and it has no tuner presets.
TEST_F(TunerViewTest, TheFmSettingsPanelIsOffOnlyWhenAllThreeConditionsHold) {
  struct Case {
    bool tuner_preset, blocked, bus;
    bool enabled;
  };
  const Case cases[] = {
      {false, true, false, false}, {false, true, true, true},  {false, false, false, true},
      {true, true, true, true},    {false, false, true, true},
  };
  for (const Case& c : cases) {
    auto tuner = AddFerolo(c.bus ? "vek_1_12" : "snmp_10.0.0.1", c.bus);
    tuner->SetBlocked(c.blocked);
    Select({tuner});
    if (c.tuner_preset) test::ChooseEntry(Find<ValueTextCombo>("cbTunerPreset"), 2);
    EXPECT_EQ(Find<QWidget>("pnlTunerFeroloSettingsChange")->isEnabled(), c.enabled)
        << c.tuner_preset << c.blocked << c.bus;
    Tuners.Remove(tuner);
  }
}

// ---- transmitting ----

TEST_F(TunerViewTest, ANameTypedGoesOutOnceAfterTheLastKeyToEveryTunerItChanges) {
  auto a = AddFerolo("vek_1_1");
  auto b = AddFerolo("vek_1_2");
  auto c = AddFerolo("vek_1_3");
  server.Set("vek_1_2", "name", "NACHRICH");
  Select({b});  // b's name is known: it already reads NACHRICH
  Select({a});
  Select({a, b, c});  // c was never loaded: its name is unknown
  auto* name = Find<QLineEdit>("edTunerFeroloName");
  name->clear();
  test::TypeText(name, "NACHRICHTEN");
  EXPECT_EQ(name->text().toStdString(), "NACHRICH") << "at most eight characters";
  EXPECT_TRUE(Sets().empty()) << "nothing before the delay";
  EXPECT_TRUE(TransmitTimer()->isActive());
  EXPECT_EQ(TransmitTimer()->interval(), 2000);
  view->TransmitPending();  // the delay is over
  EXPECT_EQ(Sets(), (Strings{"vek_1_1 name=NACHRICH", "vek_1_3 name=NACHRICH"}));
  EXPECT_EQ(a->LiveName, "NACHRICH");
  EXPECT_EQ(c->LiveName, "") << "an unknown tuner's Live values stay unknown";
  view->TransmitPending();
  EXPECT_EQ(Sets().size(), 2u) << "sent once";
}

TEST_F(TunerViewTest, AnEditOfAnotherPropertySendsThePendingOneAtOnce) {
  auto tuner = AddFerolo("vek_1_12");
  Select({tuner});
  FmFrequency()->findChild<QToolButton*>("btUp")->click();
  FmFrequency()->findChild<QToolButton*>("btUp")->click();
  EXPECT_TRUE(Sets().empty());
  Find<QRadioButton>("rbTunerFeroloAntenna2")->click();
  EXPECT_EQ(Sets(), Strings{"vek_1_12 frequency=9872"}) << "only the pending property, once";
  EXPECT_EQ(view->PendingCode(), 4);
  view->TransmitPending();
  EXPECT_EQ(Sets(), (Strings{"vek_1_12 frequency=9872", "vek_1_12 input=2"}));
  EXPECT_EQ(tuner->LiveInput, 2);
}

TEST_F(TunerViewTest, ABlockedTunerThatWouldChangeStopsTheWholeChange) {
  auto a = AddFerolo("vek_1_1");
  auto b = AddFerolo("vek_1_2");
  auto c = AddFerolo("vek_1_3");
  Select({b});
  Select({a});
  b->SetBlocked(true);
  Select({a, b, c});
  TypeFrequency(FmFrequency(), "99,5");
  view->TransmitPending();
  EXPECT_EQ(prompts.shown, Strings{kBlockedText});
  EXPECT_TRUE(Sets().empty()) << "nothing to any of the three";
  EXPECT_EQ(FmFrequency()->Position(), 9870) << "the first tuner's Live value again";
  EXPECT_EQ(view->PendingCode(), 0);

  // A blocked tuner whose value is already what is sent takes no part.
  server.Set("vek_1_2", "frequency", "9950");
  Select({b});
  Select({a});
  Select({a, b});
  prompts.shown.clear();
  TypeFrequency(FmFrequency(), "99,5");
  view->TransmitPending();
  EXPECT_TRUE(prompts.shown.empty());
  EXPECT_EQ(Sets(), Strings{"vek_1_1 frequency=9950"});
}

TEST_F(TunerViewTest, ATunerInABookingAsksFirst) {
  auto a = AddFerolo("vek_1_1");
  auto b = AddFerolo("vek_1_2");
  Select({b});
  Select({a});
  b->SetState(kTunerRunning);
  Select({a, b});
  TypeFrequency(FmFrequency(), "90");
  prompts.answers = {PromptAnswer::kNo};
  view->TransmitPending();
  ASSERT_EQ(prompts.shown.size(), 1u);
  EXPECT_EQ(prompts.shown[0],
            "ask: Mindestens ein ausgewählter Tuner befindet sich gerade in einer Buchung oder der "
            "Vorbereitungsphase.\nWollen Sie die Änderungen wirklich übernehmen?");
  EXPECT_TRUE(Sets().empty());
  EXPECT_EQ(FmFrequency()->Position(), 9870);

  TypeFrequency(FmFrequency(), "90");
  prompts.answers = {PromptAnswer::kYes};
  view->TransmitPending();
  EXPECT_EQ(Sets(), (Strings{"vek_1_1 frequency=9000", "vek_1_2 frequency=9000"}));
}

TEST_F(TunerViewTest, ARefusedChangeRestoresTheControlAndShowsTheError) {
  auto tuner = AddFerolo("vek_1_12");
  Select({tuner});
  server.refused_sets.insert("vek_1_12|frequency");
  TypeFrequency(FmFrequency(), "99,5");
  view->TransmitPending();
  EXPECT_EQ(Sets(), Strings{"vek_1_12 frequency=9950"});
  EXPECT_EQ(tuner->LiveFrequency, 9870) << "the tuner did not take it";
  EXPECT_EQ(FmFrequency()->Position(), 9870);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0],
            "Tuner \"Tuner vek_1_12\": Frequenz nicht geändert (vom Tuner abgelehnt: value out of range)");

  // The same value again is a change again.
  server.refused_sets.clear();
  TypeFrequency(FmFrequency(), "99,5");
  view->TransmitPending();
  EXPECT_EQ(Sets().size(), 2u);
  EXPECT_EQ(tuner->LiveFrequency, 9950);
}

// A tuner that answers nothing (a bus address where no device listens):
// its frequency field shows no value at all, neither the field's start
// value nor the tuner shown before, and a refused change leaves it so. A
// tuner whose frequency is known shows it again after a refusal.
TEST_F(TunerViewTest, ATunerThatAnswersNothingShowsNoMadeUpFrequency) {
  auto silent = std::make_shared<TFeroloTuner>();
  silent->SetText(TElement::kId, "vek_1_20");
  silent->SetText(TElement::kName, "neuer Tuner");
  silent->SetInterface(std::make_shared<TVEKInterface>(1, 20));
  silent->SetState(kTunerFree);
  Tuners.Add(silent);
  auto known = AddFerolo("vek_1_12");
  server.refused_sets = {"vek_1_20|frequency", "vek_1_12|frequency"};
  QLabel* panel = Find<QLabel>("pnlTunerFeroloFrequency");

  Select({silent});
  ASSERT_TRUE(view->ContentVisible());
  EXPECT_EQ(panel->text().toStdString(), "") << "no start value shown as the tuner's";
  EXPECT_EQ(Find<QSpinBox>("seTunerFeroloStereoTreshhold")->text().toStdString(), "");
  TypeFrequency(FmFrequency(), "99,5");
  view->TransmitPending();
  EXPECT_EQ(Sets(), Strings{"vek_1_20 frequency=9950"});
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(silent->LiveFrequency, -1) << "still unknown";
  EXPECT_EQ(panel->text().toStdString(), "") << "a refusal shows no made-up value";

  Select({known});
  EXPECT_EQ(panel->text().toStdString(), "98,70 MHz");
  EXPECT_EQ(Find<QSpinBox>("seTunerFeroloStereoTreshhold")->text().toStdString(), "40");
  TypeFrequency(FmFrequency(), "99,5");
  view->TransmitPending();
  EXPECT_EQ(panel->text().toStdString(), "98,70 MHz") << "the last known value again";

  Select({silent});
  EXPECT_EQ(panel->text().toStdString(), "") << "not the tuner shown before";
  EXPECT_EQ(Find<QSpinBox>("seTunerFeroloStereoTreshhold")->text().toStdString(), "");

  // A satellite tuner that answers nothing: no frequency either.
  auto silent_sat = std::make_shared<TDorvexTuner>();
  silent_sat->SetText(TElement::kId, "vek_1_21");
  silent_sat->SetSubType("dorvex");
  silent_sat->SetState(kTunerFree);
  Tuners.Add(silent_sat);
  Select({silent_sat});
  ASSERT_TRUE(view->ContentVisible());
  EXPECT_EQ(Find<QLabel>("pnlTunerDorvexFrequency")->text().toStdString(), "");
}

// A spin box of a value the tuner did not give is empty and stays so when
// it redraws its text (the page shown again, the focus in and out). Enter
// in it sent the box's own lowest number (threshold 20, rate 1250) to the
// tuner as if the operator had chosen it, also after typing and erasing.
// Only a value the operator gives goes out, also when it is the lowest.
TEST_F(TunerViewTest, AnEmptySpinBoxSendsOnlyAValueTheOperatorGivesIt) {
  auto silent_fm = std::make_shared<TFeroloTuner>();
  silent_fm->SetText(TElement::kId, "vek_1_20");
  silent_fm->SetState(kTunerFree);
  Tuners.Add(silent_fm);
  auto silent_sat = std::make_shared<TDorvexTuner>();
  silent_sat->SetText(TElement::kId, "vek_1_21");
  silent_sat->SetSubType("dorvex");
  silent_sat->SetState(kTunerFree);
  Tuners.Add(silent_sat);

  struct Case {
    TunerPtr tuner;
    std::vector<const char*> spins;
    const char* typed_into;
    std::string sent;
  };
  const Case cases[] = {
      {silent_fm, {"seTunerFeroloStereoTreshhold"}, "seTunerFeroloStereoTreshhold", "vek_1_20 stereo treshhold=20"},
      {silent_sat,
       {"seTunerDorvexDemodRate", "seTunerDorvexAudioLevel", "seTunerDorvexAudioPid"},
       "seTunerDorvexDemodRate",
       "vek_1_21 demod rate=1250"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tuner->Id());
    Select({c.tuner});
    ASSERT_TRUE(view->ContentVisible());
    auto expect_empty = [&](const char* when) {
      for (const char* name : c.spins) EXPECT_EQ(Find<QSpinBox>(name)->text().toStdString(), "") << name << when;
    };
    expect_empty(" after the load");
    view->hide();
    view->show();
    expect_empty(" shown again");
    for (const char* name : c.spins) {
      auto* spin = Find<QSpinBox>(name);
      QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
      QApplication::sendEvent(spin, &in);
      QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
      QApplication::sendEvent(spin, &out);
    }
    expect_empty(" after the focus passed");
    for (const char* name : c.spins) test::PressKey(Find<QSpinBox>(name), Qt::Key_Return);
    expect_empty(" after Enter");
    view->TransmitPending();
    EXPECT_TRUE(Sets().empty()) << "Enter";

    // Typed and erased: still nothing. Typed, the lowest number: sent.
    auto* spin = Find<QSpinBox>(c.typed_into);
    auto* edit = spin->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    test::TypeText(spin, QString::number(spin->minimum()));
    edit->selectAll();
    test::PressKey(spin, Qt::Key_Backspace);
    test::PressKey(spin, Qt::Key_Return);
    view->TransmitPending();
    EXPECT_TRUE(Sets().empty()) << "erased";
    EXPECT_EQ(spin->text().toStdString(), "");
    test::TypeText(spin, QString::number(spin->minimum()));
    test::PressKey(spin, Qt::Key_Return);
    view->TransmitPending();
    EXPECT_EQ(Sets(), Strings{c.sent});
    link.requests.clear();
  }
}

// Part of a number typed into a box whose value the tuner did not give,
// and the box left (another tuner clicked) or Enter: the box stays empty
// and nothing goes out. It sent the box's hidden lowest number: threshold
// "3" sent 20, rate "3" 1250, PID "3" and Enter 32, level "-" -20. A box
// with a value goes back to it.
TEST_F(TunerViewTest, PartOfANumberTypedIntoAnEmptyBoxSendsNothing) {
  auto fm = AddFerolo("vek_1_12");
  auto sat = AddDorvex("vek_1_20");
  struct Case {
    TunerPtr tuner;
    const char* spin;
    const char* typed;
    bool enter;  // else the box is left
    std::string shown;  // what the box then shows
  };
  const Case cases[] = {
      {fm, "seTunerFeroloStereoTreshhold", "3", false, ""},
      {sat, "seTunerDorvexDemodRate", "3", false, ""},
      {sat, "seTunerDorvexAudioPid", "3", true, ""},
      {sat, "seTunerDorvexAudioLevel", "-", false, ""},
  };
  server.silent = {"stereo treshhold", "demod rate", "audio level", "audio pidmode pid"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spin);
    Select({c.tuner});
    auto* spin = Find<QSpinBox>(c.spin);
    ASSERT_TRUE(spin->isEnabled());
    ASSERT_EQ(spin->text().toStdString(), "");
    test::TypeText(spin, QString::fromLatin1(c.typed));
    if (c.enter) {
      test::PressKey(spin, Qt::Key_Return);
    } else {
      QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
      QApplication::sendEvent(spin, &out);
    }
    EXPECT_EQ(spin->text().toStdString(), "");
    view->TransmitPending();  // the tree sends a pending edit before another tuner shows
    EXPECT_TRUE(Sets().empty());
    link.requests.clear();
  }
  server.silent.clear();
  Select({sat});
  auto* rate = Find<QSpinBox>("seTunerDorvexDemodRate");
  rate->selectAll();
  test::TypeText(rate, "3");
  QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
  QApplication::sendEvent(rate, &out);
  EXPECT_EQ(rate->text().toStdString(), "27500") << "back to the tuner's value";
  view->TransmitPending();
  EXPECT_TRUE(Sets().empty());
}

// A tuner that reports a number outside a box's range (rate 0, PID 0,
// threshold 0) shows it as it is, and Enter sends nothing: the box showed
// the nearest number of its range (1250, 32, 20), and Enter sent it.
TEST_F(TunerViewTest, ANumberOutsideABoxsRangeShowsAsTheTunerGaveIt) {
  auto fm = AddFerolo("vek_1_12");
  auto sat = AddDorvex("vek_1_20");
  server.Set("vek_1_12", "stereo treshhold", "0");
  server.Set("vek_1_20", "demod rate", "0");
  server.Set("vek_1_20", "audio pidmode pid", "0", 1);
  struct Case {
    TunerPtr tuner;
    std::vector<const char*> spins;
  };
  const Case cases[] = {{fm, {"seTunerFeroloStereoTreshhold"}},
                        {sat, {"seTunerDorvexDemodRate", "seTunerDorvexAudioPid"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tuner->Id());
    Select({c.tuner});
    for (const char* name : c.spins) {
      auto* spin = Find<QSpinBox>(name);
      EXPECT_EQ(spin->text().toStdString(), "0") << name;
      test::PressKey(spin, Qt::Key_Return);
      EXPECT_EQ(spin->text().toStdString(), "0") << name;
    }
    view->TransmitPending();
    EXPECT_TRUE(Sets().empty());
  }
}

TEST_F(TunerViewTest, AnEmptyNameIsSentWithoutValue) {
  auto tuner = AddFerolo("vek_1_12");
  Select({tuner});
  auto* name = Find<QLineEdit>("edTunerFeroloName");
  name->selectAll();
  test::PressKey(name, Qt::Key_Backspace);
  view->TransmitPending();
  ASSERT_EQ(link.requests.size(), 1u);
  EXPECT_EQ(link.requests[0].command, vocab::kCmdSetFerolo);
  EXPECT_FALSE(link.requests[0].items.HasKey(vocab::kKeyValue));
  EXPECT_EQ(tuner->LiveName, "");
}

TEST_F(TunerViewTest, OnlyTheEditedPropertyGoesOut) {
  auto a = AddFerolo("vek_1_1");
  auto b = AddFerolo("vek_1_2");
  server.Set("vek_1_2", "frequency", "10000");
  server.Set("vek_1_2", "name", "Studio");
  Select({b});
  Select({a});
  Select({a, b});  // b's frequency differs from what the controls show
  Find<QCheckBox>("cbTunerFeroloTestTone")->click();
  view->TransmitPending();
  EXPECT_EQ(Sets(), (Strings{"vek_1_1 test tone=1", "vek_1_2 test tone=1"}));
}

TEST_F(TunerViewTest, ATestToneLocksTheFrequency) {
  auto tuner = AddFerolo("vek_1_12");
  Select({tuner});
  EXPECT_TRUE(FmFrequency()->isEnabled());
  Find<QCheckBox>("cbTunerFeroloTestTone")->click();
  EXPECT_FALSE(FmFrequency()->isEnabled());
  EXPECT_FALSE(FmFrequency()->OpenEdit()) << "the panel opens no edit";
  Find<QCheckBox>("cbTunerFeroloTestTone")->click();
  EXPECT_TRUE(FmFrequency()->isEnabled());
}

TEST_F(TunerViewTest, AnEditPendingWhileClosingIsNotSent) {
  auto tuner = AddFerolo("vek_1_12");
  Select({tuner});
  FmFrequency()->findChild<QToolButton*>("btUp")->click();
  view->StopTimers();
  context.closing = true;
  view->TransmitPending();
  EXPECT_TRUE(Sets().empty());
}

// A box of the transmit runs the event loop: a push may delete a selected
// tuner and the tree's selection change comes in the middle. The transmit
// goes on with the tuners still there.
TEST_F(TunerViewTest, ATunerDeletedWhileTheQuestionIsOpenIsLeftOut) {
  auto a = AddFerolo("vek_1_1");
  auto b = AddFerolo("vek_1_2");
  auto c = AddFerolo("vek_1_3");
  Select({a});
  c->SetState(kTunerPrepared);
  Select({a, b, c});
  TypeFrequency(FmFrequency(), "95");
  prompts.answers = {PromptAnswer::kYes};
  prompts.while_open = [&] {
    Tuners.Remove(b);
    view->TransmitPending();  // the tree: the selection is about to change
    std::erase(context.selected_tuners, b);
    view->SelectionChanged();
    b.reset();
  };
  view->TransmitPending();
  EXPECT_EQ(Sent(vocab::kCmdSetFerolo), (Strings{"vek_1_1 frequency=9500", "vek_1_3 frequency=9500"}));
}

// ---- tuner presets ----

TEST_F(TunerViewTest, AStoredTunerPresetIsEditedWithoutTheCheck) {
  auto tuner = AddFerolo("vek_1_12");
  Select({tuner});
  tuner->SetState(kTunerRunning);
  test::ChooseEntry(Find<ValueTextCombo>("cbTunerPreset"), 5);
  tuner->Rds().SetText(TRds::kPS, "RADIO 1");
  EXPECT_EQ(Sent(vocab::kCmdGetFerolo).front(), "vek_1_12 name preset 5");
  link.requests.clear();
  view->Live().Poll();
  EXPECT_TRUE(link.requests.empty()) << "no live values for a stored preset";
  TypeFrequency(FmFrequency(), "100");
  view->TransmitPending();
  EXPECT_TRUE(prompts.shown.empty()) << "a stored preset is no running booking";
  EXPECT_EQ(Sets(), Strings{"vek_1_12 frequency=10000 preset 5"});
  EXPECT_EQ(tuner->Rds().GetText(TRds::kPS), "RADIO 1") << "the RDS of the current settings stays";
}

TEST_F(TunerViewTest, TunerPresetNamesAreReadOneAfterAnotherUntilOneFails) {
  auto tuner = AddFerolo("vek_1_12");
  for (int n = 0; n < 64; ++n) server.Set("vek_1_12", "name", "Name" + std::to_string(n), n);
  server.silent_names.insert(test::FakeTunerServer::Key("vek_1_12", 7, "name"));
  Select({tuner});
  auto* timer = Find<QTimer>("tPresetNameReadTimer");
  timer->setInterval(1);
  Find<QPushButton>("btTunerReadPresetNames")->click();
  ASSERT_TRUE(test::PumpUntil([&] { return !timer->isActive(); }));
  auto* presets = Find<ValueTextCombo>("cbTunerPreset");
  EXPECT_EQ(presets->Entry(0), "0|Name0 (Aktuell)");
  EXPECT_EQ(presets->Entry(6), "6|Name6 (Tunerpreset 6)");
  EXPECT_EQ(presets->Entry(7), "7|Tunerpreset 7") << "no reply: the reading ends";
  EXPECT_EQ(presets->Entry(8), "8|Tunerpreset 8");
  EXPECT_EQ(Sent(vocab::kCmdGetFerolo).size(), 8u);
  EXPECT_EQ(presets->currentIndex(), 0);
  test::PumpUntil([] { return false; }, std::chrono::milliseconds(50));
  EXPECT_EQ(Sent(vocab::kCmdGetFerolo).size(), 8u) << "off until the button is pressed again";
}

TEST_F(TunerViewTest, ActivatingRecallsTheChosenPresetIntoEveryTunerNotBlocked) {
  auto a = AddFerolo("vek_1_1");
  auto b = AddFerolo("vek_1_2");
  auto c = AddFerolo("vek_1_3");
  b->SetBlocked(true);
  Select({a});
  test::ChooseEntry(Find<ValueTextCombo>("cbTunerPreset"), 3);
  auto* activate = Find<QPushButton>("btTunerFeroloActivate");
  EXPECT_TRUE(activate->isVisible());
  EXPECT_TRUE(activate->isEnabled());
  context.selected_tuners = {a, b, c};
  link.requests.clear();
  activate->click();
  EXPECT_EQ(Sent(vocab::kCmdRecallFerolo), (Strings{"vek_1_1  preset 3", "vek_1_3  preset 3"}));
  EXPECT_EQ(Find<ValueTextCombo>("cbTunerPreset")->currentIndex(), 0);
}

// ---- pushed live values ----

TEST_F(TunerViewTest, PushedValuesUpdateTheShownTunerAndTheOthersLiveValues) {
  auto a = AddFerolo("vek_1_1");
  auto b = AddFerolo("vek_1_2");
  Select({b});
  Select({a});
  auto push = [](const std::string& tuner, const std::string& property, const std::string& value,
                 const std::string& preset = "0") {
    return ItemList{"Info=changed", "Object=tuner state", "TunerId=" + tuner, "PresetId=" + preset,
                    "Property=" + property, "Value=" + value};
  };
  state.LiveValue(push("vek_1_1", "frequency", "10150"));
  EXPECT_EQ(FmFrequency()->Position(), 10150);
  state.LiveValue(push("vek_1_1", "stereo treshhold", "33"));
  EXPECT_EQ(Find<QSpinBox>("seTunerFeroloStereoTreshhold")->value(), 33);
  state.LiveValue(push("vek_1_2", "frequency", "9000"));
  EXPECT_EQ(b->LiveFrequency, 9000) << "a tuner not shown keeps its Live values fresh";
  EXPECT_EQ(FmFrequency()->Position(), 10150);
  state.LiveValue(push("vek_1_1", "frequency", "8800", "4"));
  EXPECT_EQ(a->LiveFrequency, 10150) << "a value of tuner preset 4 is not the current settings";
  EXPECT_TRUE(Sets().empty()) << "a pushed value is no edit";

  // The operator's edit waiting to go out stays on screen.
  FmFrequency()->findChild<QToolButton*>("btUp")->click();
  state.LiveValue(push("vek_1_1", "frequency", "9000"));
  EXPECT_EQ(FmFrequency()->Position(), 10151);
  view->TransmitPending();
  EXPECT_EQ(Sets(), Strings{"vek_1_1 frequency=10151"});

  // So a later edit of several tuners compares with what b holds now.
  Select({a, b});
  TypeFrequency(FmFrequency(), "90");
  view->TransmitPending();
  EXPECT_EQ(Sets(), Strings{"vek_1_1 frequency=9000"});
}

// A value pushed while the page's load reads the tuner is newer than the
// reply of a read asked before the push: taken before that reply (the
// reply then tells the tuner as it was before the push's change) or after
// it while the load reads on, the pushed value stands, for every value of
// both families.
TEST_F(TunerViewTest, AValuePushedWhileThePageLoadsWinsOverAnOlderReply) {
  auto fm = AddFerolo("vek_1_12");
  auto sat = AddDorvex("vek_1_20");
  struct Case {
    const char* what;
    TunerPtr tuner;
    // The read during which the push is taken, before its reply.
    std::string asked;
    int asked_channel;
    std::string pushed;
    int channel;
    std::string value;
    // The control and the text it then shows; the start of the audio
    // channel's tab caption.
    const char* control;
    std::string shown;
    std::string caption = {};
  };
  const Case cases[] = {
      {"FM frequency, pushed before its reply", fm, "frequency", 0, "frequency", 0, "10000",
       "pnlTunerFeroloFrequency", "100,00 MHz"},
      {"FM frequency, pushed after its reply", fm, "if mpx", 0, "frequency", 0, "10000", "pnlTunerFeroloFrequency",
       "100,00 MHz"},
      {"FM stereo threshold, pushed before its reply", fm, "stereo treshhold", 0, "stereo treshhold", 0, "33",
       "seTunerFeroloStereoTreshhold", "33"},
      {"satellite LO frequency, pushed before its reply", sat, "lo frequency", 0, "lo frequency", 0, "10600",
       "pnlTunerDorvexLoFreq", "10.600 MHz"},
      {"satellite demod rate, pushed after its reply", sat, "demod puncture rate", 0, "demod rate", 0, "22000",
       "seTunerDorvexDemodRate", "22000"},
      {"audio PID of channel 1, pushed before its reply", sat, "audio pidmode pid", 1, "audio pidmode pid", 1,
       "4020", "seTunerDorvexAudioPid", "4020", "1: 4020, "},
      {"audio level of channel 2, pushed before its reply", sat, "audio level", 2, "audio level", 2, "7", nullptr,
       ""},
      {"audio mode of channel 3, pushed before its reply", sat, "audio mode", 3, "audio mode", 3, "0", nullptr, "",
       "3: Aus"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PageProperty* pushed = FindPagePropertyByName(c.pushed);
    link.responder = [&](const ScriptedLink::Request& request) {
      const ItemList& items = request.items;
      const int channel = items.HasKey(vocab::kKeyChannel) ? std::stoi(items.Value(vocab::kKeyChannel)) : 0;
      if (request.command.starts_with("get") && items.Value(vocab::kKeyTunerId) == c.tuner->Id() &&
          items.Value(vocab::kKeyProperty) == c.asked && channel == c.asked_channel) {
        state.LiveValue(ItemList{"Info=changed", "Object=tuner state", "TunerId=" + c.tuner->Id(), "PresetId=0",
                                 "Channel=" + std::to_string(c.channel), "Property=" + c.pushed, "Value=" + c.value});
      }
      return server(request);
    };
    Select({c.tuner});
    ASSERT_FALSE(view->LoadRunning());
    EXPECT_EQ(LiveText(*c.tuner, pushed->code, c.channel), c.value) << "the client's copy";
    if (c.control) {
      auto* control = view->findChild<QWidget*>(c.control);
      ASSERT_NE(control, nullptr);
      const auto* spin = qobject_cast<QSpinBox*>(control);
      const std::string text = (spin ? spin->text() : qobject_cast<QLabel*>(control)->text()).toStdString();
      EXPECT_EQ(text, c.shown);
    }
    if (!c.caption.empty()) {
      EXPECT_THAT(Find<QTabBar>("tcTunerDorvexAudio")->tabText(c.channel - 1).toStdString(),
                  testing::StartsWith(c.caption));
    }
    EXPECT_TRUE(Sets().empty()) << "a pushed value is no edit";
    Select({});  // the next case loads its tuner anew
  }
}

// ---- the state of the shown tuner ----

// A tunerstate push for the shown tuner changes what depends on the state
// and nothing else: no request, the chosen tuner preset stays.
TEST_F(TunerViewTest, ARunOfStatePushesForTheShownTunerCostsNoRequests) {
  auto tuner = AddFerolo("vek_1_12");
  Select({tuner});
  test::ChooseEntry(Find<ValueTextCombo>("cbTunerPreset"), 3);
  link.requests.clear();
  auto* activate = Find<QPushButton>("btTunerFeroloActivate");
  ASSERT_TRUE(activate->isEnabled());

  struct Push {
    int state;
    bool blocked;
  };
  const Push pushes[] = {{kTunerBooked, false}, {kTunerPrepared, false}, {kTunerRunning, false},
                         {kTunerRunning, true},  {kTunerFree, true},     {kTunerFree, false}};
  for (const Push& push : pushes) {
    tuner->SetState(push.state);
    tuner->SetBlocked(push.blocked);
    view->ShownTunerStateChanged();
    EXPECT_TRUE(view->ContentVisible()) << push.state;
    EXPECT_EQ(activate->isEnabled(), !push.blocked) << "a blocked tuner recalls nothing";
  }
  EXPECT_TRUE(link.requests.empty()) << link.requests.front().command;
  EXPECT_EQ(Find<ValueTextCombo>("cbTunerPreset")->currentIndex(), 3);
  EXPECT_EQ(Find<QLabel>("pnlTunerFeroloFrequency")->text().toStdString(), "98,70 MHz");

  // Out of reach the page hides; back in reach it reads the tuner again,
  // as it could not show it meanwhile.
  tuner->SetState(kTunerUnreachable);
  view->ShownTunerStateChanged();
  EXPECT_FALSE(view->ContentVisible());
  EXPECT_FALSE(Find<QTimer>("tTunerDisplayTimer")->isActive());
  EXPECT_TRUE(link.requests.empty());
  tuner->SetState(kTunerFree);
  view->ShownTunerStateChanged();
  EXPECT_TRUE(view->ContentVisible());
  EXPECT_EQ(Sent(vocab::kCmdGetFerolo).size(), 6u);
  link.requests.clear();
  tuner->SetState(kTunerBooked);
  view->ShownTunerStateChanged();
  EXPECT_TRUE(link.requests.empty());
}

TEST_F(TunerViewTest, ABlockedTunerWithoutPresetsIsLockedByItsPush) {
  auto tuner = AddFerolo("snmp_10.0.0.1", false);
  Select({tuner});
  auto* settings = Find<QWidget>("pnlTunerFeroloSettingsChange");
  EXPECT_TRUE(settings->isEnabled());
  tuner->SetBlocked(true);
  view->ShownTunerStateChanged();
  EXPECT_FALSE(settings->isEnabled());
  tuner->SetBlocked(false);
  view->ShownTunerStateChanged();
  EXPECT_TRUE(settings->isEnabled());
  EXPECT_TRUE(link.requests.empty());
}

// ---- while replies are awaited ----

TEST_F(TunerViewTest, TheWindowTurnsWhileThePageLoads) {
  auto tuner = AddFerolo("vek_1_12");
  link.defer = true;
  context.selected_tuners = {tuner};
  view->SelectionChanged();
  ASSERT_TRUE(view->LoadRunning());
  EXPECT_EQ(link.Deferred(), 1u) << "one read at a time";
  EXPECT_FALSE(Find<QWidget>("pnlTunerFeroloMeasurement")->isEnabled()) << "off until the values are in";
  ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BusyCursor);
  bool turned = false;
  QTimer::singleShot(0, [&] { turned = true; });
  EXPECT_TRUE(test::PumpUntil([&] { return turned; })) << "the event loop runs";
  EXPECT_TRUE(view->LoadRunning());

  while (link.Deferred() > 0) link.AnswerDeferred();
  EXPECT_FALSE(view->LoadRunning());
  EXPECT_TRUE(Find<QWidget>("pnlTunerFeroloMeasurement")->isEnabled());
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(Find<QLabel>("pnlTunerFeroloFrequency")->text().toStdString(), "98,70 MHz");
  EXPECT_EQ(Sent(vocab::kCmdGetFerolo).size(), 6u);
  EXPECT_TRUE(Find<QTimer>("tTunerDisplayTimer")->isActive());
}

// The operator clicks through the tree faster than the server answers:
// the replies for the tuner left behind come last and show nothing.
TEST_F(TunerViewTest, AQuickChangeOfSelectionShowsTheLastTunersValuesOnly) {
  auto a = AddFerolo("vek_1_1");
  auto b = AddFerolo("vek_1_2");
  server.Set("vek_1_1", "name", "ERSTER");
  server.Set("vek_1_1", "frequency", "9000");
  server.Set("vek_1_2", "name", "ZWEITER");
  server.Set("vek_1_2", "frequency", "10100");
  link.defer = true;
  auto click_through = [&](std::initializer_list<TunerPtr> tuners) {
    for (const TunerPtr& tuner : tuners) {
      view->TransmitPending();
      context.selected_tuners = {tuner};
      view->SelectionChanged();
    }
  };
  click_through({a, b});
  EXPECT_EQ(link.Deferred(), 2u) << "a's name and b's name";
  while (link.Deferred() > 0) link.AnswerDeferred();
  EXPECT_EQ(Find<QLineEdit>("edTunerFeroloName")->text().toStdString(), "ZWEITER");
  EXPECT_EQ(Find<QLabel>("pnlTunerFeroloFrequency")->text().toStdString(), "101,00 MHz");
  EXPECT_EQ(a->LiveName, "") << "a's late reply is dropped";
  EXPECT_FALSE(view->MirroredPreset(*a));
  EXPECT_EQ(Sent(vocab::kCmdGetFerolo).front(), "vek_1_1 name");
  EXPECT_EQ(Sent(vocab::kCmdGetFerolo).size(), 1u + 6) << "nothing more was read for a";
  EXPECT_FALSE(view->LoadRunning());

  // Back and forth: a is selected again, and only its newest load goes on.
  link.requests.clear();
  click_through({a, b, a});
  EXPECT_EQ(link.Deferred(), 3u);
  while (link.Deferred() > 0) link.AnswerDeferred();
  EXPECT_EQ(Find<QLineEdit>("edTunerFeroloName")->text().toStdString(), "ERSTER");
  EXPECT_EQ(Find<QLabel>("pnlTunerFeroloFrequency")->text().toStdString(), "90,00 MHz");
  EXPECT_EQ(Sent(vocab::kCmdGetFerolo).size(), 3u + 5) << "the first load of a ended with its first reply";
}

TEST_F(TunerViewTest, ASecondClickOnAktivierenWhileTheRecallRunsRecallsOnce) {
  auto tuner = AddFerolo("vek_1_12");
  Select({tuner});
  test::ChooseEntry(Find<ValueTextCombo>("cbTunerPreset"), 3);
  link.requests.clear();
  link.defer = true;
  auto* activate = Find<QPushButton>("btTunerFeroloActivate");
  activate->click();
  EXPECT_FALSE(activate->isEnabled()) << "off while the recall awaits its reply";
  emit activate->clicked();  // a click that was on its way
  EXPECT_EQ(link.Deferred(), 1u);
  while (link.Deferred() > 0) link.AnswerDeferred();
  EXPECT_EQ(Sent(vocab::kCmdRecallFerolo), Strings{"vek_1_12  preset 3"});
  EXPECT_EQ(Find<ValueTextCombo>("cbTunerPreset")->currentIndex(), 0) << "the page shows the current settings";
  EXPECT_EQ(Sent(vocab::kCmdGetFerolo).size(), 6u) << "read again";
}

// A preset recalled into the shown tuner by another program or a booking
// (the push) loads the page again; this program's own recall loads it
// once, its push adds nothing. A tuner not shown forgets what it knew of
// its current settings, so an edit of several tuners reaches it: b held
// 99,50 MHz after its recall, and 98,70 MHz, which the client still took
// for b's, went to a alone.
TEST_F(TunerViewTest, ARecalledPresetShowsAndItsOldSettingsAreForgotten) {
  auto a = AddFerolo("vek_1_1");
  auto b = AddFerolo("vek_1_2");
  Select({b});
  Select({a});
  QLabel* panel = Find<QLabel>("pnlTunerFeroloFrequency");
  ASSERT_EQ(panel->text().toStdString(), "98,70 MHz");
  server.Set("vek_1_1", "frequency", "9950");
  server.Set("vek_1_2", "frequency", "9950");
  state.PresetRecalled("vek_1_1", false);
  EXPECT_EQ(Sent(vocab::kCmdGetFerolo).size(), 6u) << "the page loads again";
  EXPECT_EQ(panel->text().toStdString(), "99,50 MHz");
  link.requests.clear();
  state.PresetRecalled("vek_1_2", false);
  EXPECT_TRUE(link.requests.empty()) << "a tuner not shown is not read";
  Select({a, b});
  TypeFrequency(FmFrequency(), "98,7");
  view->TransmitPending();
  EXPECT_EQ(Sets(), (Strings{"vek_1_1 frequency=9870", "vek_1_2 frequency=9870"}));

  Select({a});
  test::ChooseEntry(Find<ValueTextCombo>("cbTunerPreset"), 3);
  state.PresetRecalled("vek_1_1", false);
  EXPECT_EQ(Sent(vocab::kCmdGetFerolo).size(), 6u) << "a stored tuner preset shown: nothing to load";
  link.requests.clear();
  Find<QPushButton>("btTunerFeroloActivate")->click();
  EXPECT_EQ(Sent(vocab::kCmdGetFerolo).size(), 6u) << "read again after the recall";
  state.PresetRecalled("vek_1_1", false);  // the push of that recall
  EXPECT_EQ(Sent(vocab::kCmdGetFerolo).size(), 6u) << "read once";
  state.PresetRecalled("vek_1_1", false);  // a booking's, later
  EXPECT_EQ(Sent(vocab::kCmdGetFerolo).size(), 12u);
}

// An arrow clicked while "Aktivieren" waits for a slow tuner takes no
// step: the page is about to show the recalled settings. The step was
// dropped, and the edit then read the control while the page loaded the
// current settings: 87,50 MHz (the control's start value) went out.
TEST_F(TunerViewTest, AnArrowDuringARecallTakesNoStepAndNoStartValueGoesOut) {
  auto tuner = AddFerolo("vek_1_12");
  Select({tuner});
  test::ChooseEntry(Find<ValueTextCombo>("cbTunerPreset"), 3);
  ASSERT_EQ(Find<QLabel>("pnlTunerFeroloFrequency")->text().toStdString(), "98,70 MHz");
  link.requests.clear();
  link.defer = true;
  Find<QPushButton>("btTunerFeroloActivate")->click();
  ASSERT_EQ(link.Deferred(), 1u) << "the recall awaits its reply";
  FmFrequency()->findChild<QToolButton*>("btUp")->click();
  EXPECT_EQ(view->PendingCode(), 0) << "no step taken";
  link.AnswerDeferred();  // the recall is done; the page reads the tuner
  ASSERT_TRUE(view->LoadRunning());
  view->TransmitPending();  // the delay of a pending edit is over
  while (link.Deferred() > 0) link.AnswerDeferred();
  EXPECT_FALSE(view->LoadRunning());
  EXPECT_TRUE(Sets().empty());
  EXPECT_EQ(Find<QLabel>("pnlTunerFeroloFrequency")->text().toStdString(), "98,70 MHz");
}

// Edits go out one after another, each to the tuners selected when it was
// made; a tuner deleted while its change is awaited is left alone.
TEST_F(TunerViewTest, EditsGoOutInTurnAndATunerDeletedMeanwhileIsLeftAlone) {
  auto a = AddFerolo("vek_1_1");
  auto b = AddFerolo("vek_1_2");
  Select({b});
  Select({a});
  Select({a, b});
  link.defer = true;
  TypeFrequency(FmFrequency(), "95");
  view->TransmitPending();
  EXPECT_EQ(Sets(), Strings{"vek_1_1 frequency=9500"});
  Find<QRadioButton>("rbTunerFeroloAntenna2")->click();
  view->TransmitPending();
  EXPECT_EQ(Sets().size(), 1u) << "the input waits for the frequency";
  // The selection moves on; a is deleted while its change is awaited.
  context.selected_tuners.clear();
  Tuners.Remove(a);
  link.AnswerDeferred();
  EXPECT_EQ(Sets(), (Strings{"vek_1_1 frequency=9500", "vek_1_2 frequency=9500"}));
  while (link.Deferred() > 0) link.AnswerDeferred();
  EXPECT_EQ(Sets(), (Strings{"vek_1_1 frequency=9500", "vek_1_2 frequency=9500", "vek_1_2 input=2"}))
      << "the input goes to the tuners selected when it was made, a is gone";
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(b->LiveInput, 2);
}

// ---- satellite tuners ----

TEST_F(TunerViewTest, LoadingASatelliteTunerReadsReceptionAudioAndServices) {
  auto tuner = AddDorvex("vek_1_20");
  Select({});
  context.selected_tuners = {tuner};
  view->SelectionChanged();
  const Strings gets = Sent(vocab::kCmdGetDorvex);
  ASSERT_EQ(gets.size(), 1u + 7 + 12 + 1);
  EXPECT_EQ(gets[1], "vek_1_20 frequency");
  EXPECT_EQ(gets[8], "vek_1_20 audio mode channel 1");
  EXPECT_EQ(gets[20], "vek_1_20 service ids");
  EXPECT_EQ(link.requests.back().items.Value(vocab::kKeyForce), "0");
  EXPECT_EQ(link.PendingCount(), 0);
  EXPECT_TRUE(Find<QWidget>("pnlTunerDorvexSettingsChange")->isVisible());
  EXPECT_FALSE(Find<QWidget>("pnlTunerDorvexSettingsDorvexADummy")->isVisible());

  auto* tabs = Find<QTabBar>("tcTunerDorvexAudio");
  EXPECT_EQ(tabs->currentIndex(), 0);
  EXPECT_EQ(tabs->tabText(0).toStdString(), "1: 4011: Radio Eins, St/Dual, -1dBm");
  EXPECT_EQ(tabs->tabText(1).toStdString(), "2: Aus");
  EXPECT_EQ(tabs->tabText(2).toStdString(), "3: Unverändert");
  auto* services = Find<ValueTextCombo>("cbTunerDorvexAudioPSI");
  EXPECT_EQ(services->Entries(), (Strings{"0|(unbekannt)", "4011|4011: Radio Eins"}));
  EXPECT_EQ(services->Value(), "4011");
  EXPECT_EQ(Find<QSpinBox>("seTunerDorvexAudioPid")->value(), 4011);
  EXPECT_EQ(Find<QLabel>("pnlTunerDorvexFrequency")->text().toStdString(), "11.836 MHz");
  EXPECT_TRUE(Sets().empty());
}

TEST_F(TunerViewTest, ADorvexATunerReadsOnlyNameAndAudio) {
  auto tuner = AddDorvex("vek_1_21", "dorvexa");
  Select({});
  context.selected_tuners = {tuner};
  view->SelectionChanged();
  EXPECT_EQ(Sent(vocab::kCmdGetDorvex).size(), 1u + 12 + 1);
  EXPECT_FALSE(Find<QWidget>("pnlTunerDorvexSettingsChange")->isVisible());
  EXPECT_TRUE(Find<QWidget>("pnlTunerDorvexSettingsDorvexADummy")->isVisible());
  EXPECT_EQ(link.PendingCount(), 0);
}

TEST_F(TunerViewTest, UniversalLnbShowsThePolarisationInPlaceOfTheLoFrequency) {
  auto tuner = AddDorvex("vek_1_20");
  Select({tuner});
  EXPECT_TRUE(Find<QWidget>("udTunerDorvexLoFreq")->isVisible());
  EXPECT_FALSE(Find<QWidget>("cbTunerDorvexPolarisation")->isVisible());
  test::ChooseEntry(Find<ValueTextCombo>("cbTunerDorvexLNB"), 2);  // 1|Universal
  EXPECT_FALSE(Find<QWidget>("udTunerDorvexLoFreq")->isVisible());
  EXPECT_FALSE(Find<QWidget>("lblTunerDorvexLoFreq")->isVisible());
  EXPECT_TRUE(Find<QWidget>("cbTunerDorvexPolarisation")->isVisible());
  view->TransmitPending();
  EXPECT_EQ(Sets(), Strings{"vek_1_20 lnb=1"});
  EXPECT_EQ(Sent(vocab::kCmdGetDorvex), Strings{"vek_1_20 service ids"}) << "the services follow the reception";
}

TEST_F(TunerViewTest, ThePendingAudioEditGoesToTheChannelItWasMadeOn) {
  auto tuner = AddDorvex("vek_1_20");
  Select({tuner});
  test::TypeNumber(Find<QSpinBox>("seTunerDorvexAudioLevel"), 5);
  EXPECT_TRUE(Sets().empty());
  Find<QTabBar>("tcTunerDorvexAudio")->setCurrentIndex(1);
  EXPECT_EQ(Sets(), Strings{"vek_1_20 audio level=5 channel 1"});
  EXPECT_EQ(tuner->Audio(1).GetValue(TDorvexAudio::kLevel), 5);
  EXPECT_EQ(Find<QSpinBox>("seTunerDorvexAudioLevel")->value(), -2) << "channel 2 shows";
  EXPECT_FALSE(Find<QSpinBox>("seTunerDorvexAudioLevel")->isEnabled()) << "channel 2 is off";
  EXPECT_EQ(Find<QTabBar>("tcTunerDorvexAudio")->tabText(0).toStdString(), "1: 4011: Radio Eins, St/Dual, 5dBm");
}

TEST_F(TunerViewTest, TheOnBoxCyclesPastGrayedAndSwitchesTheChannelOn) {
  auto tuner = AddDorvex("vek_1_20");
  Select({tuner});
  Find<QTabBar>("tcTunerDorvexAudio")->setCurrentIndex(2);  // channel 3: mode -1
  auto* on = Find<AudioOnBox>("cbTunerDorvexAudioOn");
  EXPECT_EQ(on->checkState(), Qt::PartiallyChecked);
  EXPECT_FALSE(Find<QSpinBox>("seTunerDorvexAudioPid")->isEnabled());
  on->click();
  EXPECT_EQ(on->checkState(), Qt::Checked);
  EXPECT_TRUE(Find<QSpinBox>("seTunerDorvexAudioPid")->isEnabled());
  on->click();
  EXPECT_EQ(on->checkState(), Qt::Unchecked);
  on->click();
  EXPECT_EQ(on->checkState(), Qt::Checked);
  view->TransmitPending();
  EXPECT_EQ(Sets(), Strings{"vek_1_20 audio mode=2 channel 3"});
  EXPECT_EQ(Find<QTabBar>("tcTunerDorvexAudio")->tabText(2).toStdString(), "3: 4013, St/Dual, -3dBm");
}

TEST_F(TunerViewTest, ARefusedPidOnTheThirdTabComesBackFromChannelThree) {
  auto tuner = AddDorvex("vek_1_20");
  server.Set("vek_1_20", "audio mode", "2", 3);
  Select({tuner});
  server.refused_sets.insert("vek_1_20|audio pidmode pid");
  Find<QTabBar>("tcTunerDorvexAudio")->setCurrentIndex(2);
  auto* pid = Find<QSpinBox>("seTunerDorvexAudioPid");
  test::TypeNumber(pid, 4011);
  EXPECT_EQ(Find<ValueTextCombo>("cbTunerDorvexAudioPSI")->Value(), "4011") << "the service of the PID";
  view->TransmitPending();
  EXPECT_EQ(Sets(), Strings{"vek_1_20 audio pidmode pid=4011 channel 3"});
  EXPECT_EQ(pid->value(), 4013);
  EXPECT_EQ(messages.size(), 1u);
}

TEST_F(TunerViewTest, ChoosingAServiceSetsThePidUnknownLeavesIt) {
  auto tuner = AddDorvex("vek_1_20");
  server.Set("vek_1_20", "audio pidmode pid", "100", 1);
  Select({tuner});
  auto* services = Find<ValueTextCombo>("cbTunerDorvexAudioPSI");
  auto* pid = Find<QSpinBox>("seTunerDorvexAudioPid");
  EXPECT_EQ(services->currentIndex(), 0);
  test::ChooseEntry(services, 0);
  EXPECT_EQ(pid->value(), 100);
  EXPECT_EQ(view->PendingCode(), 0);
  test::ChooseEntry(services, 1);
  EXPECT_EQ(pid->value(), 4011);
  view->TransmitPending();
  EXPECT_EQ(Sets(), Strings{"vek_1_20 audio pidmode pid=4011 channel 1"});
}

// The service list takes a pick only while the PID box does: with the
// channel's mode unknown (PID box off) it is off too; a pick showed
// nothing in the PID box of a PID not known, until the reply.
TEST_F(TunerViewTest, TheServiceListFollowsThePidBoxAndAPickShowsAtOnce) {
  auto tuner = AddDorvex("vek_1_20");
  auto* services = Find<ValueTextCombo>("cbTunerDorvexAudioPSI");
  auto* pid = Find<QSpinBox>("seTunerDorvexAudioPid");
  server.silent = {"audio mode"};
  Select({tuner});
  ASSERT_EQ(services->count(), 2);
  EXPECT_FALSE(pid->isEnabled());
  EXPECT_FALSE(services->isEnabled()) << "no PID to choose while the PID box is off";

  auto other = AddDorvex("vek_1_21");
  server.silent = {"audio pidmode pid"};
  Select({other});
  ASSERT_TRUE(pid->isEnabled());
  EXPECT_TRUE(services->isEnabled());
  EXPECT_EQ(pid->text().toStdString(), "");
  test::ChooseEntry(services, 1);
  EXPECT_EQ(pid->text().toStdString(), "4011") << "the pick shows at once";
  EXPECT_TRUE(Sets().empty()) << "after the delay";
  view->TransmitPending();
  EXPECT_EQ(Sets(), Strings{"vek_1_21 audio pidmode pid=4011 channel 1"});

  // Switched off, the channel takes no PID: the list goes off with the box.
  Find<AudioOnBox>("cbTunerDorvexAudioOn")->click();
  ASSERT_EQ(Find<AudioOnBox>("cbTunerDorvexAudioOn")->checkState(), Qt::Unchecked);
  EXPECT_FALSE(pid->isEnabled());
  EXPECT_FALSE(services->isEnabled());
}

// A refused change names the control as the page labels it (with the
// audio channel) and the reason in German, with the tuner's own error.
// It named the property as the server spells it, with the server's
// English text ("audio pidmode pid nicht geändert (no such tuner)").
TEST_F(TunerViewTest, ARefusalNamesTheControlAndTheReasonInGerman) {
  auto fm = AddFerolo("vek_1_12");
  auto sat = AddDorvex("vek_1_20");
  std::optional<Reply> refusal;
  link.responder = [&](const ScriptedLink::Request& request) -> std::optional<Reply> {
    if (request.command == vocab::kCmdSetFerolo || request.command == vocab::kCmdSetDorvex) return refusal;
    return server(request);
  };
  Reply refused_by_tuner = ScriptedLink::Refused(405, "could not set value");
  refused_by_tuner.items.SetValue(vocab::kKeyDorvexError, "value out of range");
  struct Case {
    TunerPtr tuner;
    std::function<void()> edit;
    std::optional<Reply> reply;
    std::string message;
  };
  const Case cases[] = {
      {sat, [&] { test::TypeNumber(Find<QSpinBox>("seTunerDorvexAudioPid"), 201); },
       ScriptedLink::Refused(409, "no such tuner"),
       "Tuner \"Sat vek_1_20\": PID (Kanal 1) nicht geändert (Tuner nicht erreichbar)"},
      {sat, [&] { test::TypeNumber(Find<QSpinBox>("seTunerDorvexDemodRate"), 22000); }, refused_by_tuner,
       "Tuner \"Sat vek_1_20\": Rate nicht geändert (vom Tuner abgelehnt: value out of range)"},
      {fm, [&] { TypeFrequency(FmFrequency(), "99,5"); }, ScriptedLink::Refused(404, "element not found"),
       "Tuner \"Tuner vek_1_12\": Frequenz nicht geändert (Tuner nicht vorhanden)"},
      {fm, [&] { Find<QRadioButton>("rbTunerFeroloAntenna2")->click(); }, std::nullopt,
       "Tuner \"Tuner vek_1_12\": Eingang nicht geändert (keine Antwort vom Server)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Select({c.tuner});
    refusal = c.reply;
    messages.clear();
    c.edit();
    view->TransmitPending();
    ASSERT_EQ(Sets().size(), 1u);
    EXPECT_EQ(messages, Strings{c.message});
  }
}

// A service list not read yet is read (forced) when the operator opens it;
// it drops down when the services are in, and the list and its refresh
// button are off meanwhile.
TEST_F(TunerViewTest, TheServiceListIsReadBeforeItDropsDown) {
  auto tuner = AddDorvex("vek_1_20");
  server.silent.insert("service ids");
  Select({tuner});
  auto* services = Find<ValueTextCombo>("cbTunerDorvexAudioPSI");
  auto* refresh = Find<QPushButton>("btTunerDorvexAudioPSIRefresh");
  ASSERT_EQ(services->count(), 1) << "the load got no list";
  server.silent.clear();
  link.defer = true;
  services->showPopup();
  ASSERT_EQ(link.Deferred(), 1u);
  EXPECT_EQ(Sent(vocab::kCmdGetDorvex), Strings{"vek_1_20 service ids"});
  EXPECT_EQ(link.requests.back().items.Value(vocab::kKeyForce), "1");
  EXPECT_FALSE(services->isEnabled());
  EXPECT_FALSE(refresh->isEnabled());
  EXPECT_FALSE(services->view()->isVisible()) << "nothing to choose from yet";
  link.AnswerDeferred();
  EXPECT_TRUE(services->isEnabled());
  EXPECT_TRUE(refresh->isEnabled());
  EXPECT_EQ(services->Entries(), (Strings{"0|(unbekannt)", "4011|4011: Radio Eins"}));
  EXPECT_TRUE(services->view()->isVisible());
  services->hidePopup();
  link.requests.clear();
  services->showPopup();
  EXPECT_TRUE(link.requests.empty()) << "a list once read is not read again on opening";
  services->hidePopup();
}

TEST_F(TunerViewTest, WithTwoSatelliteTunersOnlyReceptionEditsGoOut) {
  auto a = AddDorvex("vek_1_20");
  auto b = AddDorvex("vek_1_21");
  Select({b});
  Select({a});
  Select({a, b});
  test::TypeNumber(Find<QSpinBox>("seTunerDorvexAudioLevel"), 7);
  EXPECT_EQ(view->PendingCode(), 0) << "audio controls act for one tuner only";
  test::TypeNumber(Find<QSpinBox>("seTunerDorvexDemodRate"), 22000);
  view->TransmitPending();
  EXPECT_EQ(Sets(), (Strings{"vek_1_20 demod rate=22000", "vek_1_21 demod rate=22000"}));
}

TEST_F(TunerViewTest, AnAudioPushForAnotherChannelUpdatesOnlyItsValueAndCaption) {
  auto tuner = AddDorvex("vek_1_20");
  Select({tuner});
  state.LiveValue(ItemList{"Info=changed", "Object=tuner state", "TunerId=vek_1_20",
                           "Property=audio level", "Value=9", "Channel=2"});
  EXPECT_EQ(tuner->Audio(2).GetValue(TDorvexAudio::kLevel), 9);
  EXPECT_EQ(Find<QSpinBox>("seTunerDorvexAudioLevel")->value(), -1) << "channel 1 stays shown";
  server.Set("vek_1_20", "audio mode", "2", 2);
  state.LiveValue(ItemList{"Info=changed", "Object=tuner state", "TunerId=vek_1_20",
                           "Property=audio mode", "Value=2", "Channel=2"});
  EXPECT_EQ(Find<QTabBar>("tcTunerDorvexAudio")->tabText(1).toStdString(), "2: 4012, St/Dual, 9dBm");
}

}  // namespace
}  // namespace korvane
