// The value|text combo as an operator meets it: the text part shown, the
// value part read back, the keyboard search and the unfit entries.
#include "client/widgets/value_text_combo.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "tests/client/support/qt_app_environment.h"

namespace korvane {
namespace {

// SetEntries takes "value|text" strings: the combo shows the text after the bar, and Value() gives
// the part before it. Right after SetEntries no entry is selected, so the index is -1 and Value()
// is empty.
TEST(ValueTextCombo, ShowsTextsAndReadsValues) {
  ValueTextCombo combo;
  combo.SetEntries({"0|180/15 kHz (mono)", "1|180/100 kHz (narrow)", "2|240/100 kHz (wide)"});
  EXPECT_EQ(combo.currentIndex(), -1);
  EXPECT_EQ(combo.Value(), "");
  combo.SelectValue("1");
  EXPECT_EQ(combo.currentText().toStdString(), "180/100 kHz (narrow)");
  EXPECT_EQ(combo.Value(), "1");
  EXPECT_EQ(combo.Text(2), "240/100 kHz (wide)");
  // An unknown value does not leave "1" selected; it clears the selection to -1.
  combo.SelectValue("7");
  EXPECT_EQ(combo.currentIndex(), -1) << "no entry with that value: no selection";
  combo.SelectValue("2");
  // SetEntry replaces entry 0 in place while entry 2 is selected, and the selection stays on "2".
  combo.SetEntry(0, "0|Mono");
  EXPECT_EQ(combo.Value(), "2") << "changing an entry keeps the selection";
  EXPECT_EQ(combo.Text(0), "Mono");
}

TEST(ValueTextCombo, ProgrammaticSelectionIsNoOperatorChoice) {
  ValueTextCombo combo;
  combo.SetEntries({"1|A", "2|B"});
  // Only operator choices should emit activated; SelectValue emits none, so handlers on activated
  // do not react to code.
  QSignalSpy activated(&combo, &QComboBox::activated);
  combo.SelectValue("2");
  EXPECT_EQ(activated.count(), 0);
}

TEST(ValueTextCombo, TypedLettersSearchTheTextsAndCountAsAChoice) {
  ValueTextCombo combo;
  combo.SetKeySearch(true);
  combo.SetEntries({"0|Mono", "1|Stereo", "2|mixed"});
  combo.SelectValue("0");
  QSignalSpy activated(&combo, &QComboBox::activated);
  combo.show();
  // With "Mono" current, M moves to the next text that begins with m, whatever its case ("mixed").
  // A second M wraps round to "Mono", and each hit counts as an activation.
  QTest::keyClick(&combo, Qt::Key_M, Qt::NoModifier);
  EXPECT_EQ(combo.Value(), "2");
  QTest::keyClick(&combo, Qt::Key_M, Qt::NoModifier);
  EXPECT_EQ(combo.Value(), "0");
  EXPECT_EQ(activated.count(), 2);
  QTest::keyClick(&combo, Qt::Key_Q, Qt::NoModifier);
  EXPECT_EQ(combo.Value(), "0") << "no hit: the key is swallowed, nothing changes";
  EXPECT_EQ(activated.count(), 2);
}

TEST(ValueTextCombo, UnfitEntriesAreMarked) {
  ValueTextCombo combo;
  combo.SetEntries({"schupo|Schupo", "vek_1_1|FM 1", "vek_1_2|Sat 2"});
  // The predicate gets an entry string and marks it unfit when that string begins with "vek_1_2",
  // so only the third entry is unfit.
  combo.SetUnfitTest([](const std::string& entry) { return entry.rfind("vek_1_2", 0) == 0; });
  EXPECT_FALSE(combo.IsUnfit(0));
  EXPECT_FALSE(combo.IsUnfit(1));
  EXPECT_TRUE(combo.IsUnfit(2));
  combo.SelectValue("vek_1_2");
  combo.show();
  EXPECT_FALSE(combo.grab().isNull());  // paints the closed combo in grey without failing
}

}  // namespace
}  // namespace korvane
