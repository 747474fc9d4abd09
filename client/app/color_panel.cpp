/*
 * Shows one WinColor from the settings in a clickable label, either as its background or as its
 * caption colour, and lets the operator pick a new one in a window-modal QColorDialog. A mouse
 * release inside the panel and Space, Return or Enter all go to Choose. SetColor stores the value
 * and repaints through Paint, which rebuilds the palette from color_ and shows_ each time.
 */
#include "client/app/color_panel.h"

#include <QColorDialog>
#include <QKeyEvent>
#include <QMouseEvent>

#include "client/widgets/widget_helpers.h"

namespace korvane {

ColorPanel::ColorPanel(const QString& caption, Shows shows, QWidget* parent)
    : QLabel(caption, parent), shows_(shows) {
  setFrameStyle(QFrame::Panel | QFrame::Sunken);
  setAlignment(Qt::AlignCenter);
  setMinimumSize(90, 24);
  setAutoFillBackground(true);
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  setToolTip(QStringLiteral("Klicken, um die Farbe zu ändern"));
  Paint();
}

void ColorPanel::SetColor(WinColor color) {
  color_ = color;
  Paint();
}

void ColorPanel::Paint() {
  const QColor color = FromWinColor(color_);
  QPalette palette = this->palette();
  if (shows_ == Shows::kBackground) {
    palette.setColor(QPalette::Window, color);
    // The caption stays readable on dark and light colours.
    palette.setColor(QPalette::WindowText, color.lightness() < 128 ? Qt::white : Qt::black);
  } else {
    // In text mode the background takes the default palette's Base colour, so the coloured caption
    // sits on the usual entry background.
    palette.setColor(QPalette::Window, QPalette().color(QPalette::Base));
    palette.setColor(QPalette::WindowText, color);
  }
  setPalette(palette);
}

void ColorPanel::Choose() {
  QColorDialog dialog(FromWinColor(color_), this);
  dialog.setObjectName("dlgColor");
  dialog.setWindowTitle(QStringLiteral("Farbe wählen"));
  dialog.setWindowModality(Qt::WindowModal);
  if (dialog.exec() != QDialog::Accepted) return;
  const QColor chosen = dialog.selectedColor();
  if (chosen.isValid()) SetColor(ToWinColor(chosen));  // solid: the alpha part is dropped
}

void ColorPanel::mouseReleaseEvent(QMouseEvent* event) {
  // Only a release inside the panel counts, so pressing and then dragging off the panel cancels
  // the click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    Choose();
    return;
  }
  QLabel::mouseReleaseEvent(event);
}

void ColorPanel::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    Choose();
    return;
  }
  QLabel::keyPressEvent(event);
}

}  // namespace korvane
