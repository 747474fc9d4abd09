#include "client/lists/print_line_breaks.h"

#include <QTextBoundaryFinder>

namespace korvane {

namespace {

// How finely a piece of text is cut: into runs, words, or characters.
enum class Cut { kRuns, kWords, kCharacters };

QStringList WordsOf(const QString& line) { return line.split(QChar(' '), Qt::SkipEmptyParts); }

// The characters of a word as the reader sees them (a letter with its
// accents is one).
QStringList CharactersOf(const QString& word) {
  QStringList characters;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, word);
  qsizetype start = 0;
  for (qsizetype end = finder.toNextBoundary(); end > 0; end = finder.toNextBoundary()) {
    characters << word.mid(start, end - start);
    start = end;
  }
  return characters;
}

// Puts pieces one after the other on lines no wider than the room: as many
// on a line as fit; a piece wider than a line alone is cut finer, and its
// last part stays on the line for the pieces after it.
class LineFiller {
 public:
  LineFiller(const QFontMetrics& metrics, int width) : metrics_(metrics), width_(width) {}

  QStringList Fill(const QStringList& pieces, Cut cut) {
    QStringList lines;
    QString line;
    const QString gap = cut == Cut::kCharacters ? QString() : QStringLiteral(" ");
    for (const QString& piece : pieces) {
      if (line.isEmpty() ? Fits(piece) : Fits(line + gap + piece)) {
        line = line.isEmpty() ? piece : line + gap + piece;
        continue;
      }
      if (!line.isEmpty()) lines << line;
      line = piece;
      if (Fits(piece) || cut == Cut::kCharacters) continue;  // a character too wide stands alone
      QStringList parts = Fill(Finer(piece, cut), cut == Cut::kRuns ? Cut::kWords : Cut::kCharacters);
      line = parts.takeLast();
      lines << parts;
    }
    lines << line;
    return lines;
  }

 private:
  bool Fits(const QString& text) const { return metrics_.horizontalAdvance(text) <= width_; }
  static QStringList Finer(const QString& piece, Cut cut) {
    return cut == Cut::kRuns ? WordsOf(piece) : CharactersOf(piece);
  }

  const QFontMetrics& metrics_;
  int width_;
};

}  // namespace

QStringList RunsOf(const QString& text, bool values) {
  QStringList runs;
  for (const QString& line : text.split(QChar('\r'))) {
    if (!values) {
      runs << WordsOf(line);
    } else if (const QString run = WordsOf(line).join(QChar(' ')); !run.isEmpty()) {
      runs << run;
    }
  }
  return runs;
}

QStringList BreakLines(const QString& text, bool values, const QFontMetrics& metrics, int width) {
  QStringList lines;
  LineFiller filler(metrics, width);
  for (const QString& own_line : text.split(QChar('\r'))) {
    const QStringList runs = RunsOf(own_line, values);
    if (runs.isEmpty()) {
      lines << QString();
    } else {
      lines << filler.Fill(runs, values ? Cut::kRuns : Cut::kWords);
    }
  }
  return lines;
}

}  // namespace korvane
