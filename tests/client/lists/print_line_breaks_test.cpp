// How printed texts break into lines: values (each own line one run) and
// free text (each word one run), measured with a fixed font.
#include "client/lists/print_line_breaks.h"

#include <QFont>
#include <QFontMetrics>

#include <gtest/gtest.h>

#include "tests/client/support/qt_app_environment.h"

namespace korvane {
namespace {

// Tests BreakLines and RunsOf using a fixed 10-point DejaVu Sans font, and measures every width
// with the fixture's own metrics so expected and actual widths agree. Each case gives its room as
// the width of a sample text rather than as a number of pixels, so the expectations hold however
// the font renders. A table test checks exact lines, a sweep checks width and loss over many room
// sizes, and a last test checks runs.
class PrintLineBreaksTest : public ::testing::Test {
 protected:
  int Width(const QString& text) const { return metrics.horizontalAdvance(text); }

  // The font must be declared before metrics, because members are initialised in declaration order
  // and metrics is built from font.
  QFont font{QStringLiteral("DejaVu Sans"), 10};
  QFontMetrics metrics{font};
};

TEST_F(PrintLineBreaksTest, ValuesKeepTheirLinesAndFreeTextItsWords) {
  const struct {
    const char* what;
    QString text;
    bool values;
    // For example, "MHz/BPSKx" is slightly wider than "MHz/BPSK", so that compound fits on a line
    // alone but not after "9750 ".
    QString room;  // the text the room is as wide as
    QStringList lines;
  } cases[] = {
      {"a name that fits", "Studio A", true, "Studio A", {"Studio A"}},
      {"a name in a room for its first word", "Studio A", true, "Studio", {"Studio", "A"}},
      {"a value with its unit", "99,50 MHz", true, "99,50 MHz", {"99,50 MHz"}},
      {"never after a slash", "9750 MHz/BPSK", true, "9750 MHz/BPSK", {"9750 MHz/BPSK"}},
      {"a compound wider than the room: between its words", "9750 MHz/BPSK", true, "MHz/BPSKx",
       {"9750", "MHz/BPSK"}},
      {"each own line of a schedule", "von 02.02.2031 06:00:00\rbis 02.02.2031 06:30:00", true,
       "von 02.02.2031 06:00:00", {"von 02.02.2031 06:00:00", "bis 02.02.2031 06:30:00"}},
      {"free text between words", "Sendung 1 Nachrichtenüberblick am Morgen", false, "Nachrichtenüberblick",
       {"Sendung 1", "Nachrichtenüberblick", "am Morgen"}},
      {"a word wider than the room: inside", "Nachrichtenüberblick", false, "Nachrichten",
       {"Nachrichten", "überblick"}},
      {"blanks made single", "jede Woche  Mo Di ", true, "jede Woche Mo Di", {"jede Woche Mo Di"}},
      {"empty own lines stay", "a\r\rb", false, "a", {"a", "", "b"}},
      {"an empty text is one empty line", "", true, "x", {""}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BreakLines(c.text, c.values, metrics, Width(c.room)), c.lines) << c.what;
  }
}

TEST_F(PrintLineBreaksTest, NoLineIsWiderThanTheRoomAndNothingIsLost) {
  const QString text = QStringLiteral("Übertragungswagen Nord\r9750 MHz/BPSK\rNachrichtenüberblickNachrichtenüberblick");
  // Rooms step by 7 pixels, from the width of one "W" up to just below the width of the whole
  // text, and each room is tried in both modes.
  for (int room = Width("W"); room < Width(text); room += 7) {
    for (bool values : {true, false}) {
      const QStringList lines = BreakLines(text, values, metrics, room);
      QString kept;
      for (const QString& line : lines) {
        EXPECT_LE(Width(line), room) << line.toStdString() << " in " << room;
        kept += line;
      }
      // Blanks are removed from both sides and carriage returns from the source, so a break may
      // drop blanks but must not lose or add any other character.
      EXPECT_EQ(kept.remove(' '), QString(text).remove(' ').remove('\r')) << room;
    }
  }
}

TEST_F(PrintLineBreaksTest, RunsAreTheLinesOfValuesAndTheWordsOfFreeText) {
  const QString text = QStringLiteral("Studio A\r99,50  MHz\r");
  // The trailing carriage return yields no empty run here, and the double blank collapses into
  // one.
  EXPECT_EQ(RunsOf(text, true), (QStringList{"Studio A", "99,50 MHz"}));
  EXPECT_EQ(RunsOf(text, false), (QStringList{"Studio", "A", "99,50", "MHz"}));
}

}  // namespace
}  // namespace korvane
