// The spin box that can show no value, as an operator meets it: empty
// while it has none (also when shown again or passed by the focus), and
// what the operator's typing, erasing, Enter and arrows make of it.
#include "client/widgets/value_spin_box.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "tests/client/support/qt_app_environment.h"

namespace korvane {
namespace {

class ValueSpinBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    spin.setRange(1250, 50000);
    spin.show();
  }
  std::string Text() const { return spin.text().toStdString(); }

  ValueSpinBox spin;
};

TEST_F(ValueSpinBoxTest, NoValueShowsNothingUntilAValueIsShown) {
  QSignalSpy changed(&spin, &QSpinBox::valueChanged);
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
// (none: still no value) and the last value its valueChanged told (none:
// no signal; typing signals each number on the way, as any spin box).
TEST_F(ValueSpinBoxTest, TheOperatorGivesAValueByTypingOrStepping) {
  struct Case {
    const char* what;
    std::function<void(ValueSpinBox&)> act;
    std::optional<int> value;
    std::optional<int> signalled;
  };
  auto type = [](const char* text) {
    return [text](ValueSpinBox& box) {
      QTest::keyClicks(&box, text);
      QTest::keyClick(&box, Qt::Key_Return);
    };
  };
  const Case cases[] = {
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
      {"the number held, typed", type("1250"), 1250, 1250},
      {"another number, typed", type("27500"), 27500, 27500},
      {"an arrow up", [](ValueSpinBox& box) { box.stepBy(1); }, 1251, 1251},
      {"an arrow down, at the lowest", [](ValueSpinBox& box) { box.stepBy(-1); }, 1250, 1250},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    spin.ShowValue(std::nullopt);
    spin.setFocus();
    QSignalSpy changed(&spin, &QSpinBox::valueChanged);
    c.act(spin);
    spin.clearFocus();
    EXPECT_EQ(spin.HasValue(), c.value.has_value());
    EXPECT_EQ(Text(), c.value ? std::to_string(*c.value) : "");
    std::optional<int> signalled;
    if (!changed.isEmpty()) signalled = changed.last().at(0).toInt();
    EXPECT_EQ(signalled, c.signalled);
  }
}

}  // namespace
}  // namespace korvane
