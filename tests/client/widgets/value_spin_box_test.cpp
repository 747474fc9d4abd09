// The spin box that can show no value, as an operator meets it: empty
// while it has none (also when shown again or passed by the focus), and
// what the operator's typing, erasing, Enter and arrows make of it; a
// value outside its range shown as it is.
#include "client/widgets/value_spin_box.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <vector>
#include <optional>

#include "tests/client/support/qt_app_environment.h"

namespace korvane {
namespace {

// The focus leaves the box (another control clicked).
void Leave(QWidget& box) {
  QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
  QApplication::sendEvent(&box, &out);
}

class ValueSpinBoxTest : public ::testing::Test {
 protected:
  // What the operator does to the box, the value it then has (none: no
  // value) and the last value its ValueEdited told (none: no signal).
  struct Case {
    const char* what;
    std::function<void(ValueSpinBox&)> act;
    std::optional<int> value;
    std::optional<int> signalled;
  };

  void SetUp() override {
    spin.setRange(1250, 50000);
    spin.show();
  }
  std::string Text() const { return spin.text().toStdString(); }

  // Each case on the box showing `shown` (none: no value).
  void Run(std::optional<int> shown, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      spin.ShowValue(shown);
      spin.setFocus();
      QSignalSpy edited(&spin, &ValueSpinBox::ValueEdited);
      c.act(spin);
      spin.clearFocus();
      EXPECT_EQ(spin.KnownValue(), c.value);
      EXPECT_EQ(Text(), c.value ? std::to_string(*c.value) : "");
      std::optional<int> signalled;
      if (!edited.isEmpty()) signalled = edited.last().at(0).toInt();
      EXPECT_EQ(signalled, c.signalled);
    }
  }

  ValueSpinBox spin;
};

TEST_F(ValueSpinBoxTest, NoValueShowsNothingUntilAValueIsShown) {
  QSignalSpy changed(&spin, &QSpinBox::valueChanged);
  QSignalSpy edited(&spin, &ValueSpinBox::ValueEdited);
  spin.ShowValue(27500);
  EXPECT_EQ(Text(), "27500");
  spin.ShowValue(std::nullopt);
  EXPECT_EQ(Text(), "");
  EXPECT_FALSE(spin.HasValue());
  spin.hide();
  spin.show();
  spin.setFocus();
  spin.clearFocus();
  EXPECT_EQ(Text(), "") << "redrawn";
  spin.ShowValue(1250);
  EXPECT_EQ(Text(), "1250") << "the number it held meanwhile";
  EXPECT_TRUE(spin.HasValue());
  EXPECT_EQ(changed.count(), 0) << "programmatic";
  EXPECT_EQ(edited.count(), 0) << "programmatic";
}

// A box that first shows no value is as wide as one that shows the
// numbers of its range, so a value that comes later fits.
TEST(ValueSpinBoxWidth, ABoxWithoutValueIsAsWideAsItsNumbers) {
  QSpinBox plain;
  ValueSpinBox without_value;
  for (QSpinBox* box : {&plain, static_cast<QSpinBox*>(&without_value)}) box->setRange(-30000, 30000);
  without_value.ShowValue(std::nullopt);
  without_value.show();
  EXPECT_EQ(without_value.sizeHint(), plain.sizeHint());
  EXPECT_EQ(without_value.minimumSizeHint(), plain.minimumSizeHint());
  without_value.ShowValue(-6);
  EXPECT_EQ(without_value.sizeHint(), plain.sizeHint());
}

// What the operator does to a box without value, the value it then has
// (none: still no value) and the last value its ValueEdited told (none:
// no signal). A text that is not a whole number in the range, finished by
// Enter or by leaving the box, gave no value: the box stays empty (it sent
// its hidden lowest number, 1250). An arrow has no value to step from.
TEST_F(ValueSpinBoxTest, TheOperatorGivesAValueByTypingAWholeNumber) {
  auto type = [](const char* text) {
    return [text](ValueSpinBox& box) {
      QTest::keyClicks(&box, text);
      QTest::keyClick(&box, Qt::Key_Return);
    };
  };
  auto type_and_leave = [](const char* text) {
    return [text](ValueSpinBox& box) {
      QTest::keyClicks(&box, text);
      Leave(box);
    };
  };
  const std::vector<Case> cases = {
      {"Enter alone", [](ValueSpinBox& box) { QTest::keyClick(&box, Qt::Key_Return); }, std::nullopt, std::nullopt},
      {"typed and erased",
       [](ValueSpinBox& box) {
         QTest::keyClicks(&box, "27");
         QTest::keyClick(&box, Qt::Key_Backspace);
         QTest::keyClick(&box, Qt::Key_Backspace);
         QTest::keyClick(&box, Qt::Key_Return);
       },
       std::nullopt,
       std::nullopt},
      {"part of a number, Enter", type("3"), std::nullopt, std::nullopt},
      {"part of a number, the box left", type_and_leave("3"), std::nullopt, std::nullopt},
      {"a minus sign, the box left", type_and_leave("-"), std::nullopt, std::nullopt},
      {"the number held, typed", type("1250"), 1250, 1250},
      {"another number, typed", type("27500"), 27500, 27500},
      {"another number, typed, the box left", type_and_leave("27500"), 27500, 27500},
      {"an arrow up", [](ValueSpinBox& box) { box.stepBy(1); }, std::nullopt, std::nullopt},
      {"an arrow down, at the lowest", [](ValueSpinBox& box) { box.stepBy(-1); }, std::nullopt, std::nullopt},
      {"the up key", [](ValueSpinBox& box) { QTest::keyClick(&box, Qt::Key_Up); }, std::nullopt, std::nullopt},
  };
  Run(std::nullopt, cases);
}

// A box with a value: a text that is no whole number in the range goes
// back to the value, Enter tells nothing, an arrow steps from the value.
TEST_F(ValueSpinBoxTest, ABoxWithAValueGoesBackToItAndStepsFromIt) {
  const std::vector<Case> cases = {
      {"Enter alone", [](ValueSpinBox& box) { QTest::keyClick(&box, Qt::Key_Return); }, 27500, std::nullopt},
      {"part of a number, the box left",
       [](ValueSpinBox& box) {
         box.selectAll();
         QTest::keyClicks(&box, "3");
         Leave(box);
       },
       27500,
       std::nullopt},
      {"an arrow up", [](ValueSpinBox& box) { box.stepBy(1); }, 27501, 27501},
  };
  Run(27500, cases);
}

// A tuner's value outside the range (rate 0) is shown as it is, not as
// the nearest number of the range (1250), which Enter then sent. Enter and
// a partial text leave it so; an arrow leads into the range.
TEST_F(ValueSpinBoxTest, AValueOutsideTheRangeIsShownAsItIs) {
  const std::vector<Case> cases = {
      {"shown", [](ValueSpinBox&) {}, 0, std::nullopt},
      {"Enter alone", [](ValueSpinBox& box) { QTest::keyClick(&box, Qt::Key_Return); }, 0, std::nullopt},
      {"part of a number, Enter",
       [](ValueSpinBox& box) {
         box.selectAll();
         QTest::keyClicks(&box, "3");
         QTest::keyClick(&box, Qt::Key_Return);
       },
       0,
       std::nullopt},
      {"the box left", [](ValueSpinBox& box) { Leave(box); }, 0, std::nullopt},
      {"the lowest number, typed",
       [](ValueSpinBox& box) {
         box.selectAll();
         QTest::keyClicks(&box, "1250");
         QTest::keyClick(&box, Qt::Key_Return);
       },
       1250,
       1250},
      {"an arrow up", [](ValueSpinBox& box) { box.stepBy(1); }, 1250, 1250},
  };
  Run(0, cases);
}

}  // namespace
}  // namespace korvane
