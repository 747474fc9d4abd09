// The tuner page by keyboard: Tab walks the controls of either family's
// panel as they are laid out, top to bottom and left to right, and reaches
// the frequency fields, whose edit opens on entering; Shift+Tab walks back
// the same way. (Of a group of radio buttons Tab stops at the checked one;
// the arrow keys choose.) And the hints of the panels' buttons.
#include "client/tuner_page/tuner_view.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "client/core/client_context.h"
#include "client/core/desk_state.h"
#include "client/widgets/frequency_input.h"
#include "model/global_lists.h"
#include "model/tuner.h"
#include "model/vek_interface.h"
#include "tests/client/support/fake_tuner_server.h"
#include "tests/client/support/qt_app_environment.h"
#include "tests/client/support/scripted_link.h"
#include "tests/client/support/scripted_prompts.h"
#include "tests/client/support/widget_driver.h"

namespace korvane {
namespace {

using test::ScriptedLink;

class TunerPageTabOrderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateLists();
    link.responder = [this](const ScriptedLink::Request& request) { return server(request); };
    settings.FShowTunerPresets = true;
    context.updating = false;
    view = std::make_unique<TunerView>(context);
    view->resize(1000, 800);
    view->show();
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get(), 60000));
  }
  void TearDown() override {
    view.reset();
    FreeLists();
  }

  void AddFerolo(const std::string& id) {
    auto tuner = std::make_shared<TFeroloTuner>();
    tuner->SetText(TElement::kId, id);
    tuner->SetInterface(std::make_shared<TVEKInterface>(1, 12));  // a bus tuner: with tuner presets
    tuner->SetState(kTunerFree);
    Tuners.Add(tuner);
    for (const auto& [property, value] : {std::pair{"name", "Studio"}, {"test tone", "0"}, {"frequency", "9870"},
                                          {"input", "1"}, {"if mpx", "1"}, {"stereo treshhold", "40"}}) {
      server.Set(id, property, value);
    }
  }
  void AddDorvex(const std::string& id) {
    auto tuner = std::make_shared<TDorvexTuner>();
    tuner->SetText(TElement::kId, id);
    tuner->SetSubType("dorvex");
    tuner->SetState(kTunerFree);
    Tuners.Add(tuner);
    for (const auto& [property, value] :
         {std::pair{"name", "Sat"}, {"frequency", "11836"}, {"lo frequency", "9750"}, {"lnb", "0"},
          {"polarisation", "0"}, {"demod mode", "1"}, {"demod rate", "27500"}, {"demod puncture rate", "3"}}) {
      server.Set(id, property, value);
    }
    for (int channel = 1; channel <= 3; ++channel) {
      server.Set(id, "audio mode", "2", channel);
      server.Set(id, "audio level", "0", channel);
      server.Set(id, "audio out", "0", channel);
      server.Set(id, "audio pidmode pid", "4011", channel);
    }
  }
  void Show(const std::string& id) {
    context.selected_tuners = {std::dynamic_pointer_cast<TBaseTuner>(FindElement(id, Tuners))};
    view->SelectionChanged();
    ASSERT_TRUE(test::PumpUntil([&] { return !view->LoadRunning(); }));
  }

  // The control the operator sees as one: a frequency field's open edit
  // is the field, a spin box's edit the spin box.
  static QWidget* Control(QWidget* focus) {
    for (QWidget* w = focus; w; w = w->parentWidget()) {
      if (auto* input = qobject_cast<FrequencyInput*>(w)) return input;
    }
    while (focus && focus->parentWidget() && focus->parentWidget()->focusProxy() == focus) {
      focus = focus->parentWidget();
    }
    return focus;
  }
  static std::string Name(QWidget* widget) {
    return widget->objectName().isEmpty() ? widget->metaObject()->className() : widget->objectName().toStdString();
  }

  // Presses Tab (or Shift+Tab) from `start` until the focus comes back to
  // it; the controls in the order they took the focus, `start` first.
  std::vector<QWidget*> Walk(QWidget* start, bool backwards = false) {
    start->setFocus(Qt::OtherFocusReason);
    EXPECT_TRUE(test::PumpUntil([&] { return Control(QApplication::focusWidget()) == start; })) << Name(start);
    std::vector<QWidget*> walked{start};
    for (int step = 0; step < 100; ++step) {
      QWidget* focus = QApplication::focusWidget();
      if (!focus) break;
      test::PressKey(focus, backwards ? Qt::Key_Backtab : Qt::Key_Tab);
      QWidget* next = Control(QApplication::focusWidget());
      if (!next || next == start) break;
      walked.push_back(next);
    }
    return walked;
  }
  // The page's shown controls in the order of the focus chain, from where
  // Tab enters the page (a radio button of a group included, which Tab
  // reaches when it is the checked one).
  std::vector<QWidget*> Chain() const {
    std::vector<QWidget*> chain;
    for (QWidget* w = view->nextInFocusChain(); w && w != view.get(); w = w->nextInFocusChain()) {
      if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy()) {
        chain.push_back(w);
      }
    }
    return chain;
  }
  QWidget* FirstTabStop() const {
    const std::vector<QWidget*> chain = Chain();
    return chain.empty() ? nullptr : chain.front();
  }
  // True when `b` comes after `a` in reading order: on the same line
  // (their heights overlap) further right, else further down.
  bool ReadsAfter(QWidget* a, QWidget* b) const {
    const QRect ra(a->mapTo(view.get(), QPoint(0, 0)), a->size());
    const QRect rb(b->mapTo(view.get(), QPoint(0, 0)), b->size());
    const bool same_line = ra.top() < rb.bottom() && rb.top() < ra.bottom();
    return same_line ? rb.left() > ra.left() : rb.top() > ra.top();
  }
  void ExpectReadingOrder(const std::vector<QWidget*>& walked) {
    for (size_t i = 1; i < walked.size(); ++i) {
      EXPECT_TRUE(ReadsAfter(walked[i - 1], walked[i]))
          << Name(walked[i]) << " takes the focus after " << Name(walked[i - 1]);
    }
  }
  static std::vector<std::string> Names(const std::vector<QWidget*>& walked) {
    std::vector<std::string> names;
    for (QWidget* widget : walked) names.push_back(Name(widget));
    return names;
  }
  static bool Contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
  }

  test::FakeTunerServer server;
  ScriptedLink link;
  TSettings settings;
  test::ScriptedPrompts prompts;
  DeskState state;
  ClientContext context{link, state, settings, prompts};
  std::unique_ptr<TunerView> view;
};

TEST_F(TunerPageTabOrderTest, TabWalksTheFmPageTopToBottomAndReachesTheFrequency) {
  AddFerolo("fm");
  Show("fm");
  auto* chooser = view->findChild<QComboBox*>("cbTunerPreset");
  ASSERT_TRUE(chooser && chooser->isVisible());
  QWidget* first = FirstTabStop();
  ASSERT_TRUE(first);
  EXPECT_EQ(Name(first), "cbTunerPreset") << "Tab enters the page below its top";
  const std::vector<QWidget*> walked = Walk(chooser);
  const std::vector<std::string> names = Names(walked);
  for (const char* name : {"btTunerFeroloSaveAs", "edTunerFeroloName", "udTunerFeroloFrequency",
                           "cbTunerFeroloTestTone", "rbTunerFeroloAntenna1", "cbTunerFeroloIFMPX",
                           "rbTunerFeroloViewOff"}) {
    EXPECT_TRUE(Contains(names, name)) << name << " is not reached by Tab";
  }
  ExpectReadingOrder(walked);
  ExpectReadingOrder(Chain());

  // Entering the field by Tab opens its edit, ready for typing.
  auto* frequency = view->findChild<FrequencyInput*>("udTunerFeroloFrequency");
  view->findChild<QWidget*>("edTunerFeroloName")->setFocus(Qt::OtherFocusReason);
  test::PressKey(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), frequency->Edit());
  EXPECT_TRUE(frequency->Editing());

  // Backwards the same way, through the field and past it.
  std::vector<QWidget*> back = Walk(walked.back(), true);
  std::reverse(back.begin() + 1, back.end());
  back.push_back(back.front());
  back.erase(back.begin());
  EXPECT_EQ(Names(back), names);
}

TEST_F(TunerPageTabOrderTest, TabWalksTheSatellitePageTopToBottomAndReachesTheFrequencies) {
  AddDorvex("sat");
  Show("sat");
  auto* save_as = view->findChild<QPushButton*>("btTunerDorvexSaveAs");
  ASSERT_TRUE(save_as && save_as->isVisible());
  QWidget* first = FirstTabStop();
  ASSERT_TRUE(first);
  EXPECT_EQ(Name(first), "btTunerDorvexSaveAs") << "Tab enters the page below its top";
  const std::vector<QWidget*> walked = Walk(save_as);
  const std::vector<std::string> names = Names(walked);
  for (const char* name : {"edTunerDorvexName", "udTunerDorvexFrequency", "cbTunerDorvexLNB", "udTunerDorvexLoFreq",
                           "cbTunerDorvexDemodMode", "cbTunerDorvexDemodPunctureRate", "tcTunerDorvexAudio",
                           "cbTunerDorvexAudioOn", "cbTunerDorvexAudioPSI", "rbTunerDorvexAudioViewOff"}) {
    EXPECT_TRUE(Contains(names, name)) << name << " is not reached by Tab";
  }
  ExpectReadingOrder(walked);
  ExpectReadingOrder(Chain());
}

TEST_F(TunerPageTabOrderTest, TheSaveAsButtonsHintIsSpelledRight) {
  for (const char* name : {"btTunerFeroloSaveAs", "btTunerDorvexSaveAs"}) {
    auto* button = view->findChild<QPushButton*>(name);
    ASSERT_TRUE(button) << name;
    EXPECT_EQ(button->toolTip().toStdString(),
              "aktuelle Einstellungen als Tunerpreset oder in der Presetliste speichern")
        << name;
  }
}

}  // namespace
}  // namespace korvane
