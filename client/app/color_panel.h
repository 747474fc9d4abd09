#pragma once
// ColorPanel: a panel of the settings dialog that shows one colour of the
// settings, either as its background or as the colour of its caption. A
// click (or Space/Enter) opens the colour chooser at that colour; on OK the
// panel takes the chosen colour. A colour the operator did not change stays
// the number it was, also a negative system colour.
#include <QLabel>

#include "client/core/client_settings.h"

namespace korvane {

class ColorPanel : public QLabel {
  Q_OBJECT

 public:
  enum class Shows { kBackground, kText };

  ColorPanel(const QString& caption, Shows shows, QWidget* parent = nullptr);

  WinColor Color() const { return color_; }
  void SetColor(WinColor color);
  // The colour chooser (pnlColorClick / pnlColorTextClick).
  void Choose();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Paint();

  Shows shows_;
  WinColor color_ = 0;
};

}  // namespace korvane
