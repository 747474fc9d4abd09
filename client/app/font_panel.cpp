#include "client/app/font_panel.h"

#include <QFontDialog>
#include <QFontInfo>
#include <QKeyEvent>
#include <QMouseEvent>

#include "client/widgets/widget_helpers.h"

namespace korvane {

FontPanel::FontPanel(const QString& caption, QWidget* parent) : QLabel(parent), caption_(caption) {
  // A styled panel has its border on all four sides in every style; a plain
  // sunken panel draws its right and bottom edges in the window's own light
  // colour, where they vanish.
  setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  setAlignment(Qt::AlignCenter);
  setMinimumSize(260, 40);
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  setToolTip(QStringLiteral("Klicken, um die Schrift zu ändern"));
  SetFont(font_);
}

void FontPanel::SetFont(const TSetFont& font) {
  font_ = font;
  const QFont shown = ToQFont(font_);
  setFont(shown);
  // The desktop's font by what it is; a stored one by its stored name.
  const QFontInfo desktop(shown);
  const QString name = font_.FFontName.empty() ? desktop.family() : QString::fromStdString(font_.FFontName);
  const int size = font_.FFontSize > 0 ? font_.FFontSize : desktop.pointSize();
  setText(QStringLiteral("%1\n%2, %3 pt").arg(caption_, name).arg(size));
}

void FontPanel::Choose() {
  QFontDialog dialog(ToQFont(font_), this);
  dialog.setObjectName("dlgFont");
  dialog.setWindowTitle(QStringLiteral("Schrift wählen"));
  dialog.setWindowModality(Qt::WindowModal);
  if (dialog.exec() != QDialog::Accepted) return;
  SetFont(FromQFont(dialog.selectedFont()));
}

void FontPanel::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    Choose();
    return;
  }
  QLabel::mouseReleaseEvent(event);
}

void FontPanel::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    Choose();
    return;
  }
  QLabel::keyPressEvent(event);
}

}  // namespace korvane
