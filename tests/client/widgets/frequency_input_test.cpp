// The frequency input as an operator uses it: typed texts applied with
// Enter, the arrows, the quick entry of a digit, and what a disabled input
// does; FM (10 kHz units) and MHz fields as tables.
#include "client/widgets/frequency_input.h"

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/client/support/qt_app_environment.h"
#include "tests/client/support/widget_driver.h"

namespace korvane {
namespace {

struct Field {
  FrequencyInput input;
  std::vector<int32_t> changes;

  Field(FrequencyFormat format, int32_t min, int32_t max, int32_t start)
      : input({"udTest", "pnlTest", "edTest"}, format, min, max, start) {
    QObject::connect(&input, &FrequencyInput::Changing, [this](int32_t value) { changes.push_back(value); });
  }
  // Opens the edit, types the text and presses Enter.
  void Enter(const QString& text) {
    ASSERT_TRUE(input.OpenEdit());
    input.Edit()->setText(text);
    test::PressKey(input.Edit(), Qt::Key_Return);
  }
  std::string Panel() const { return input.Panel()->text().toStdString(); }
};

TEST(FrequencyInput, TypedFmFrequencies) {
  struct Case {
    QString typed;
    int32_t position;
    std::string panel;
    bool changing;
  };
  const std::vector<Case> cases = {
      {"99,5", 9950, "99,50 MHz", true},
      {"99.5", 9950, "99,50 MHz", true},
      {"87.5", 8750, "87,50 MHz", true},    // scaled by ten while below the minimum
      {"875", 8750, "87,50 MHz", true},
      {"8750", 8750, "87,50 MHz", true},
      {"104,25", 10425, "104,25 MHz", true},
      {"88", 8800, "88,00 MHz", true},
      {"88,15", 8815, "88,15 MHz", true},   // exact, never 10 kHz low
      {"102,15", 10215, "102,15 MHz", true},
      {"99,999", 9999, "99,99 MHz", true},  // whole 10 kHz steps, cut off
      {"87,509", 8750, "87,50 MHz", true},
      {"100", 10000, "100,00 MHz", false},  // the value it already holds
      {"120", 10000, "100,00 MHz", false},  // 12000 is above 108,00 MHz: kept
      {"0", 10000, "100,00 MHz", false},
      {"abc", 10000, "100,00 MHz", false},
      {"99999999999", 10000, "100,00 MHz", false},
      {"-99,5", 10000, "100,00 MHz", false},
  };
  for (const Case& c : cases) {
    Field field(FrequencyFormat::kFm, 8750, 10800, 10000);
    field.Enter(c.typed);
    EXPECT_EQ(field.input.Position(), c.position) << c.typed.toStdString();
    EXPECT_EQ(field.Panel(), c.panel) << c.typed.toStdString();
    EXPECT_EQ(field.changes.size(), c.changing ? 1u : 0u) << c.typed.toStdString();
    EXPECT_FALSE(field.input.Editing()) << "Enter closes the edit";
    if (!c.changing && c.typed != "100") {
      EXPECT_EQ(field.input.Edit()->text().toStdString(), "10000") << "the old value goes back";
    }
  }
}

TEST(FrequencyInput, TypedMhzFrequencies) {
  struct Case {
    QString typed;
    int32_t position;
    std::string panel;
  };
  const std::vector<Case> cases = {
      {"0", 0, "0 MHz"},        // the minimum is 0: taken as typed
      {"abc", 0, "0 MHz"},
      {"950", 950, "950 MHz"},
      {"1000", 1000, "1000 MHz"},
      {"1001", 1001, "1.001 MHz"},
      {"10700", 10700, "10.700 MHz"},
      {"11836,6", 11836, "11.836 MHz"},  // whole MHz, cut off
      {"32768", 1950, "1.950 MHz"},  // above the up-down's range: kept
  };
  for (const Case& c : cases) {
    Field field(FrequencyFormat::kMhz, 0, 32767, 1950);
    field.Enter(c.typed);
    EXPECT_EQ(field.input.Position(), c.position) << c.typed.toStdString();
    EXPECT_EQ(field.Panel(), c.panel) << c.typed.toStdString();
  }
}

TEST(FrequencyInput, ArrowsStepWithinTheRangeAndApplyTheEditFirst) {
  Field field(FrequencyFormat::kFm, 8750, 10800, 10799);
  auto* up = field.input.findChild<QToolButton*>("btUp");
  auto* down = field.input.findChild<QToolButton*>("btDown");
  ASSERT_TRUE(up && down);
  up->click();
  EXPECT_EQ(field.input.Position(), 10800);
  up->click();  // no wrapping past the maximum
  EXPECT_EQ(field.input.Position(), 10800);
  EXPECT_EQ(field.changes, std::vector<int32_t>{10800});

  ASSERT_TRUE(field.input.OpenEdit());
  field.input.Edit()->setText("99,5");
  down->click();  // the typed value first, then the step
  EXPECT_EQ(field.changes, (std::vector<int32_t>{10800, 9950, 9949}));
  EXPECT_EQ(field.Panel(), "99,49 MHz");
  EXPECT_FALSE(field.input.Editing());
}

// A field that shows no value (its tuner did not give one) holds no one's
// value: an arrow has nothing to step from and takes no step, neither from
// the value of the tuner shown before (98,70 MHz gave 98,71 MHz) nor from
// the field's start value (87,50 MHz went to the tuner). A whole value
// typed is taken, and an arrow then steps from it.
TEST(FrequencyInput, AnArrowTakesNoStepWhileNoValueIsShown) {
  struct Case {
    FrequencyFormat format;
    int32_t min, start, shown_before;
    int delta;
    QString typed;
    std::vector<int32_t> changes;
    std::string panel;
  };
  const Case cases[] = {
      {FrequencyFormat::kFm, 8750, 8750, 9870, +1, "99,5", {9950, 9951}, "99,51 MHz"},
      {FrequencyFormat::kMhz, 0, 950, 11836, -1, "12100", {12100, 12099}, "12.099 MHz"},
      {FrequencyFormat::kMhz, 0, 10700, 9750, +1, "9750", {9750, 9751}, "9.751 MHz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.panel);
    Field field(c.format, c.min, 32767, c.start);
    field.input.SetPosition(c.shown_before);
    field.input.ShowUnknown();
    EXPECT_EQ(field.Panel(), "");
    field.input.Step(c.delta);
    field.input.findChild<QToolButton*>(c.delta > 0 ? "btUp" : "btDown")->click();
    EXPECT_TRUE(field.changes.empty());
    EXPECT_EQ(field.Panel(), "");
    EXPECT_EQ(field.input.KnownPosition(), std::nullopt);
    field.Enter(c.typed);
    field.input.Step(c.delta);
    EXPECT_EQ(field.changes, c.changes);
    EXPECT_EQ(field.Panel(), c.panel);
    EXPECT_EQ(field.input.KnownPosition(), c.changes.back());
  }
}

TEST(FrequencyInput, QuickEntryAndADisabledInput) {
  Field field(FrequencyFormat::kFm, 8750, 10800, 8750);
  field.input.show();
  ASSERT_TRUE(field.input.OpenEdit(8));
  EXPECT_EQ(field.input.Edit()->text().toStdString(), "8");
  EXPECT_EQ(field.input.Edit()->cursorPosition(), 1);
  field.input.ApplyText();  // 8 -> 8000 is below 87,50 MHz: kept
  EXPECT_EQ(field.input.Position(), 8750);

  field.input.setEnabled(false);
  EXPECT_FALSE(field.input.OpenEdit());
  EXPECT_FALSE(field.input.Editing());

  field.input.setEnabled(true);
  // From code (the tuner's value): shown as the tuner holds it, also
  // outside the range, and not reported; an arrow leads back into the range.
  field.input.SetPosition(20000);
  EXPECT_EQ(field.input.Position(), 20000);
  EXPECT_EQ(field.Panel(), "200,00 MHz");
  EXPECT_TRUE(field.changes.empty());
  field.input.Step(+1);
  EXPECT_EQ(field.input.Position(), 10800);
  EXPECT_EQ(field.changes.size(), 1u);
  EXPECT_EQ(field.input.objectName().toStdString(), "udTest");
  EXPECT_EQ(field.input.Panel()->objectName().toStdString(), "pnlTest");
  EXPECT_EQ(field.input.Edit()->objectName().toStdString(), "edTest");
}

}  // namespace
}  // namespace korvane
