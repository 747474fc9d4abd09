#pragma once
// How the texts of a printed list break into lines.
//
// A cell's text has its own lines (separated by "\r"). Each own line is
// broken further only where it is wider than its column, and then at the
// weakest place first:
//  1. between its runs, the pieces a reader takes as one: in a column of
//     values each own line is one run (a tuner's name "Studio A", a
//     frequency with its unit "99,50 MHz", "9750 MHz/BPSK", a date with its
//     time), in free text (a booking's name, a comment) each word is one;
//  2. inside a run wider than the column, between its words;
//  3. inside a word wider than the column, anywhere.
// Text breaks at blanks only, never after a "/" or "-" inside a word. The
// printer makes each column as wide as its widest run where the page can
// hold that, so only what the page cannot hold ever breaks.
#include <QFontMetrics>
#include <QString>
#include <QStringList>

namespace korvane {

// The runs of a text, each once per occurrence: every own line of a text
// of values (its blanks made single), every word of free text.
QStringList RunsOf(const QString& text, bool values);

// The text broken into lines no wider than `width` as `metrics` measure
// them; never fewer than one line (an empty text is one empty line).
QStringList BreakLines(const QString& text, bool values, const QFontMetrics& metrics, int width);

}  // namespace korvane
