/*
 * Filters each operator edit in place and signals it; textEdited fires only for edits by the
 * operator, so setText, including the one here, raises nothing.
 */
#include "client/widgets/station_name_edit.h"

namespace korvane {

QString FilterStationName(const QString& text) {
  QString filtered = text;
  for (QChar& c : filtered) {
    if (c.unicode() < 32 || c.unicode() > 125) c = QLatin1Char('*');
  }
  return filtered;
}

StationNameEdit::StationNameEdit(QWidget* parent) : QLineEdit(parent) {
  setMaxLength(kMaxLength);
  connect(this, &QLineEdit::textEdited, this, &StationNameEdit::OnTextEdited);
}

void StationNameEdit::OnTextEdited(const QString& text) {
  const QString filtered = FilterStationName(text);
  if (filtered != text) {
    // setText moves the caret to the end; filtering keeps the length, so the old position still
    // fits.
    const int caret = cursorPosition();
    setText(filtered);
    setCursorPosition(caret);
  }
  emit NameEdited();
}

}  // namespace korvane
