/*
 * Converts colours and fonts between Windows-style values and Qt's. A WinColor is either a negated
 * system colour number, looked up in the active application palette, or packed RGB with red in the
 * low byte.
 */
#include "client/widgets/widget_helpers.h"

#include <QApplication>
#include <QPalette>
#include <QProgressBar>
#include <QTimer>

namespace korvane {

namespace {

// Windows system colour numbers and the palette roles that play their part.
QPalette::ColorRole SystemColorRole(int number) {
  switch (number) {
    case 5: return QPalette::Base;              // window background
    case 7: case 8: return QPalette::Text;      // menu text, window text
    case 9: case 14: return QPalette::HighlightedText;
    case 13: return QPalette::Highlight;
    case 15: case 4: return QPalette::Button;   // button face, menu
    case 16: return QPalette::Mid;
    case 17: return QPalette::PlaceholderText;  // grey text
    case 18: return QPalette::ButtonText;
    case 20: case 22: return QPalette::Light;
    case 21: return QPalette::Shadow;
    case 23: return QPalette::ToolTipText;
    case 24: return QPalette::ToolTipBase;
    default: return QPalette::Window;
  }
}

}  // namespace

QColor FromWinColor(WinColor color) {
  // -13 looks up number 13, the Highlight role; a number with no case falls back to Window.
  if (color < 0) return QApplication::palette().color(QPalette::Active, SystemColorRole(-color));
  // 0x00336699 gives red 0x99, green 0x66, blue 0x33; the top byte is ignored.
  return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

WinColor ToWinColor(const QColor& color) {
  return static_cast<WinColor>(color.red() | (color.green() << 8) | (color.blue() << 16));
}

QFont ToQFont(const TSetFont& font) {
  QFont result = QApplication::font();  // the desktop's
  // An empty name or a size of zero or less keeps the desktop's family or size.
  if (!font.FFontName.empty()) result.setFamily(QString::fromStdString(font.FFontName));
  if (font.FFontSize > 0) result.setPointSize(font.FFontSize);
  result.setBold(font.FFontBold);
  result.setItalic(font.FFontItalic);
  return result;
}

TSetFont FromQFont(const QFont& font) {
  TSetFont result;
  result.FFontName = font.family().toStdString();
  // pointSize is -1 for a pixel-sized font; 0 then makes ToQFont keep the desktop size.
  result.FFontSize = font.pointSize() > 0 ? font.pointSize() : 0;
  result.FFontBold = font.bold();
  result.FFontItalic = font.italic();
  return result;
}

void SetTimerInterval(QTimer* timer, int milliseconds) {
  // setInterval restarts a running timer, so an unchanged interval is left alone.
  if (timer->interval() != milliseconds) timer->setInterval(milliseconds);
}

void SetProgressBarColor(QProgressBar* bar, WinColor color) {
  QPalette palette = bar->palette();
  palette.setColor(QPalette::Highlight, FromWinColor(color));
  bar->setPalette(palette);
}

}  // namespace korvane
