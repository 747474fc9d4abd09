#pragma once
// StationNameEdit: the edit of a tuner's station name. The tuner stores
// eight characters of plain ASCII: the edit takes at most eight, and every
// character outside 32..125 (a tilde, a tab, an umlaut) shows as "*" at its
// place, the caret staying where it was. NameEdited() follows every change
// the operator makes; setText from code reports nothing.
#include <QLineEdit>

namespace korvane {

// Each character whose code is below 32 or above 125 replaced by "*".
QString FilterStationName(const QString& text);

class StationNameEdit : public QLineEdit {
  Q_OBJECT

 public:
  static constexpr int kMaxLength = 8;

  explicit StationNameEdit(QWidget* parent = nullptr);

 signals:
  void NameEdited();

 private:
  void OnTextEdited(const QString& text);
};

}  // namespace korvane
