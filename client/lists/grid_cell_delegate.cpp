/*
 * Paints grid cells itself: first a background from the row's element (booking conflict and
 * run-state colours, possibly as slanted stripes, or a preset-type colour), then the cell's lines
 * from kLinesRole, each elided to the cell width, then a dotted focus frame. The free functions
 * hold the calculations paint uses: BookingRowColors picks the colours, StripeOrigin aligns the
 * stripes, GridRowMetricsOf places the lines, and FittedLine and CellContentWidth fit and measure
 * text. RowMetrics caches the metrics for the last font seen, so a font is measured again only
 * when it changes.
 */
#include "client/lists/grid_cell_delegate.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>

#include <algorithm>

#include "client/lists/element_grid_model.h"
#include "client/lists/element_grid_proxy.h"
#include "client/widgets/widget_helpers.h"
#include "model/booking.h"
#include "model/preset.h"

namespace korvane {

std::vector<QColor> BookingRowColors(const TBooking& booking, bool selected, const TSettings& settings,
                                     const QColor& background) {
  auto color = [selected](WinColor normal, WinColor highlighted) {
    return FromWinColor(selected ? highlighted : normal);
  };
  // Order matters: the executed-conflict colour comes before the not-executed one, and the last
  // entry is the one used when stripes are off.
  std::vector<QColor> colors;
  if (booking.GetConflictExecuted()) colors.push_back(color(settings.FConflictHigh, settings.FConflictHighHi));
  if (booking.GetConflictNotExecuted()) colors.push_back(color(settings.FConflictLow, settings.FConflictLowHi));
  const QColor running = color(settings.FRunning, settings.FRunningHi);
  switch (booking.GetState()) {
    case bsRunning:
      // A running booking shows only the running colour, whatever its conflicts.
      colors = {running};
      break;
    case bsPrepared:
      // A prepared booking without conflicts stripes background against running; with conflicts,
      // the running colour is added after them.
      if (colors.empty()) colors.push_back(background);
      colors.push_back(running);
      break;
    default:
      break;
  }
  return colors;
}

int StripeOrigin(int cell_left, int cell_height, int stripe_width, int colors) {
  // Example: stripe_width 16 and 3 colours give period 48; cell_left 10 and height 20 give offset
  // -10, and -10 / 48 truncates to 0, so the negative remainder lowers it to -1 and the origin is
  // -48.
  const int period = stripe_width * colors;
  const int offset = cell_left - cell_height;
  // Floor division: truncating a negative offset toward zero would start
  // right of the needed place and leave the cell's lower left corner bare.
  int periods = offset / period;
  if (offset % period != 0 && offset < 0) --periods;
  // A multiple of the period keeps the colour sequence anchored at x = 0, so stripes continue
  // unbroken from one cell into the next.
  return periods * period;
}

GridRowMetrics GridRowMetricsOf(const QFont& font) {
  // Glyphs that reach highest and lowest in German texts.
  static const QString kTall = QStringLiteral("ÄÖÜÂÉÈÊÔÛÅ");
  static const QString kDeep = QStringLiteral("gjpqyÇ");
  constexpr int kMargin = 2;  // clear pixels between the ink and a grid line
  const QFontMetrics metrics(font);
  // Ink above the ascent and below the descent; the baseline's pixel row
  // belongs to the ascent.
  const int over = std::max(0, -metrics.tightBoundingRect(kTall).top() - metrics.ascent());
  const int under = std::max(0, metrics.tightBoundingRect(kDeep).bottom() + 1 - metrics.descent());
  GridRowMetrics row;
  row.line_height = metrics.height();
  // Lines are spaced by the larger of height and line spacing, so lines never overlap even when
  // the font's leading is negative.
  row.line_pitch = std::max(metrics.height(), metrics.lineSpacing());
  row.text_top = kMargin + over;
  row.text_bottom = kMargin + under;
  return row;
}

QString FittedLine(const QString& line, const QFontMetrics& metrics, int width) {
  // A cell narrower than its insets gives a negative width; clamping to 0 yields an empty or
  // ellipsis-only line instead.
  return metrics.elidedText(line, Qt::ElideRight, std::max(0, width));
}

int CellContentWidth(const QString& text, const QFontMetrics& metrics) {
  int widest = 0;
  // Splits on carriage returns like the kLinesRole text, so the widest of several lines sets the
  // width.
  for (const QString& line : text.split(QChar('\r'))) widest = std::max(widest, metrics.horizontalAdvance(line));
  // One pixel for the grid line, one for the fractional advance that
  // elision compares with.
  return widest + 2 * GridCellDelegate::kTextInset + 2;
}

GridCellDelegate::GridCellDelegate(const ElementGridProxy& rows, const TSettings& settings, QObject* parent)
    : QStyledItemDelegate(parent), rows_(rows), settings_(settings) {}

void GridCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const QRect cell = option.rect;
  const bool selected = option.state & QStyle::State_Selected;
  // A disabled view uses the Disabled colours; an enabled one uses Active or Inactive depending on
  // window focus.
  const QPalette::ColorGroup group = !(option.state & QStyle::State_Enabled) ? QPalette::Disabled
                                     : (option.state & QStyle::State_Active) ? QPalette::Active
                                                                             : QPalette::Inactive;
  const QColor background = option.palette.color(group, selected ? QPalette::Highlight : QPalette::Base);
  QColor text_color = option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
  // Stripes as wide as a line with its gap (the font's height + 2).
  const int stripe_width = option.fontMetrics.height() + 2;

  painter->save();
  painter->setClipRect(cell);
  // The base fill comes first, so a booking with no colours, or a preset of another type, keeps
  // the palette background.
  painter->fillRect(cell, background);
  const ElementPtr element = rows_.ElementAt(index);
  if (const auto* booking = dynamic_cast<const TBooking*>(element.get())) {
    PaintBackground(painter, cell, BookingRowColors(*booking, selected, settings_, background), stripe_width);
    // An inactive booking's text colour replaces the palette's, also in a selected row.
    if (!booking->IsActive()) text_color = FromWinColor(settings_.FInactiveText);
  } else if (const auto* preset = dynamic_cast<const TBasePreset*>(element.get())) {
    const std::string& type = preset->GetPresetType();
    if (type == kPresetTypeFerolo) {
      painter->fillRect(cell, FromWinColor(selected ? settings_.FPresetFeroloHi : settings_.FPresetFerolo));
    } else if (type == kPresetTypeDorvex) {
      painter->fillRect(cell, FromWinColor(selected ? settings_.FPresetDorvexHi : settings_.FPresetDorvex));
    }
  }

  if (element) {
    painter->setFont(option.font);
    painter->setPen(text_color);
    const GridRowMetrics& row = RowMetrics(option.font);
    const QStringList lines = index.data(ElementGridModel::kLinesRole).toString().split(QChar('\r'));
    for (int k = 0; k < lines.size(); ++k) {
      const int top = cell.top() + row.text_top + k * row.line_pitch;
      // Lines that would start below the cell are skipped; the last line that starts inside is cut
      // off by the clip rectangle.
      if (top > cell.bottom()) break;
      const QRect line(cell.left() + kTextInset, top, cell.width() - 2 * kTextInset, cell.bottom() - top + 1);
      painter->drawText(line, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, FittedLine(lines[k], option.fontMetrics, line.width()));
    }
  }

  if (option.state & QStyle::State_HasFocus) {
    // A dotted frame on the cell's edge, as list grids draw it.
    painter->setPen(QPen(text_color, 1, Qt::DotLine));
    painter->setBrush(Qt::NoBrush);
    // Shrunk by one pixel, because a one-pixel pen draws a rectangle one pixel wider and taller
    // than the rect.
    painter->drawRect(cell.adjusted(0, 0, -1, -1));
  }
  painter->restore();
}

const GridRowMetrics& GridCellDelegate::RowMetrics(const QFont& font) const {
  // QFont comparison decides whether the cached metrics still hold; the first call always
  // measures.
  if (!row_metrics_known_ || font != metrics_font_) {
    metrics_font_ = font;
    row_metrics_ = GridRowMetricsOf(font);
    row_metrics_known_ = true;
  }
  return row_metrics_;
}

void GridCellDelegate::PaintBackground(QPainter* painter, const QRect& cell, const std::vector<QColor>& colors,
                                       int stripe_width) const {
  // Stripes need two or more colours and FOverlay; otherwise the last colour fills the cell, e.g.
  // a prepared booking with a conflict shows only the running colour.
  if (colors.size() >= 2 && settings_.FOverlay) {
    PaintStripes(painter, cell, colors, stripe_width);
  } else if (!colors.empty()) {
    painter->fillRect(cell, colors.back());
  }
}

// Slanted stripes one line height wide, in the colours by turns.
void GridCellDelegate::PaintStripes(QPainter* painter, const QRect& cell, const std::vector<QColor>& colors,
                                    int stripe_width) {
  const int n = static_cast<int>(colors.size());
  const int height = cell.height();
  const int top = cell.top();
  const int bottom = cell.top() + height;
  painter->setPen(Qt::NoPen);
  int x = StripeOrigin(cell.left(), height, stripe_width, n);
  // The origin lies left of the cell, so the first stripes cover the lower left corner; stripes
  // continue until one would start past the right edge.
  for (int stripe = 0; x <= cell.right(); ++stripe, x += stripe_width) {
    painter->setBrush(colors[static_cast<size_t>(stripe % n)]);
    // The bottom corners are shifted right by the cell height, which gives a parallelogram slanted
    // at 45 degrees.
    const QPoint corners[] = {{x, top}, {x + stripe_width, top}, {x + stripe_width + height, bottom},
                              {x + height, bottom}};
    painter->drawPolygon(corners, 4);
  }
}

}  // namespace korvane
