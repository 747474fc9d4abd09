#pragma once
// GridCellDelegate: paints the cells of the element grids. Booking rows are
// coloured by their conflict marks and run state (several colours at once
// as diagonal stripes when the "overlay" setting is on), inactive bookings
// are written grey, preset rows take the colour of their family; selected
// rows use the "_hi" variant of each colour. Cell texts may hold several
// lines, set by the font's metrics; a line wider than its cell ends in an
// ellipsis.
#include <QColor>
#include <QFont>
#include <QString>
#include <QStyledItemDelegate>

#include <algorithm>
#include <vector>

#include "client/core/client_settings.h"

class QFontMetrics;

namespace korvane {

class ElementGridProxy;
class TBooking;

// The colours of a booking row, in painting order (the last one fills the
// cell when they are not striped): the conflict marks, then the run state.
// A running booking shows only the running colour; a prepared one shows
// the running colour after the others, or after `background` when it has
// no other.
std::vector<QColor> BookingRowColors(const TBooking& booking, bool selected, const TSettings& settings,
                                     const QColor& background);

// Where the stripes of a cell start: the multiple of stripe_width × colors
// at or left of cell_left - cell_height, so the slanted stripes cover the
// cell from its left edge and the stripes of neighbouring cells join up.
int StripeOrigin(int cell_left, int cell_height, int stripe_width, int colors);

// Where the text lines of a grid cell lie, from the list font's own
// metrics: one line below the other at the font's line spacing, with room
// above the first for the marks some fonts set higher than their ascent
// (the dots of "Ü") and below the last for descenders, so that no glyph
// touches a grid line.
struct GridRowMetrics {
  int text_top = 0;      // from the cell's top to the first line's top
  int line_pitch = 0;    // from one line's top to the next
  int line_height = 0;   // of one line (ascent and descent)
  int text_bottom = 0;   // from the last line's bottom to the cell's bottom
  // The height of a grid row of `lines` lines, its grid line included.
  int RowHeight(int lines) const {
    return text_top + (std::max(1, lines) - 1) * line_pitch + line_height + text_bottom + 1;
  }
};
GridRowMetrics GridRowMetricsOf(const QFont& font);

// A line of a cell as shown in `width` pixels: whole when it fits, else
// cut with an ellipsis, so a shortened text never passes for the whole.
QString FittedLine(const QString& line, const QFontMetrics& metrics, int width);
// The width a column needs to show every line of a cell's text whole.
int CellContentWidth(const QString& text, const QFontMetrics& metrics);

class GridCellDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  // Text stands this far from the cell's left and right edges.
  static constexpr int kTextInset = 2;

  // `rows`: the grid's rows as shown, whose indexes the view paints.
  GridCellDelegate(const ElementGridProxy& rows, const TSettings& settings, QObject* parent);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  void PaintBackground(QPainter* painter, const QRect& cell, const std::vector<QColor>& colors,
                       int stripe_width) const;
  static void PaintStripes(QPainter* painter, const QRect& cell, const std::vector<QColor>& colors,
                           int stripe_width);

  const GridRowMetrics& RowMetrics(const QFont& font) const;

  const ElementGridProxy& rows_;
  const TSettings& settings_;
  // The metrics of the font painted with last.
  mutable QFont metrics_font_;
  mutable GridRowMetrics row_metrics_;
  mutable bool row_metrics_known_ = false;
};

}  // namespace korvane
