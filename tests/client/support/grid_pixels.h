#pragma once
// What an element grid shows of one element, found by its id.
#include <QColor>
#include <QImage>
#include <QRect>
#include <QTableView>

#include <string>

#include "client/lists/element_grid.h"

namespace korvane::test {

// The element's row in the grid's order; -1 when it has none.
inline int GridRowOf(TGridView& grid, const std::string& id) {
  for (size_t row = 0; row < grid.Rows().size(); ++row) {
    if (grid.Rows()[row]->Id() == id) return static_cast<int>(row);
  }
  return -1;
}

// The colour that fills the element's first cell away from its text
// (nothing selected); invalid when the cell shows several (stripes) or the
// element has no row.
inline QColor GridRowColor(TGridView& grid, const std::string& id) {
  grid.Grid().selectionModel()->clear();
  const int row = GridRowOf(grid, id);
  if (row < 0) return {};
  const QRect cell = grid.Grid().visualRect(grid.Grid().model()->index(row, 0));
  const QImage picture = grid.Grid().viewport()->grab().toImage();
  const QColor color = picture.pixelColor(cell.right() - 3, cell.bottom() - 2);
  for (int x = cell.left() + 3; x < cell.right() - 3; x += 4) {
    if (picture.pixelColor(x, cell.bottom() - 2) != color) return {};
  }
  return color;
}

}  // namespace korvane::test
