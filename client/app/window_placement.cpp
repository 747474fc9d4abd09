/*
 * Computes where the main window starts on its screen and pulls a frame back onto the free area.
 */
#include "client/app/window_placement.h"

namespace korvane {

QRect StartGeometry(QSize preferred, const QRect& available) {
  // The room never drops below 1×1. For example, an 800×600 area with a 1024×768 preference gives
  // a 784×552 window, centred.
  const QSize room = (available.size() - kFrameAllowance).expandedTo(QSize(1, 1));
  QRect bounds(QPoint(0, 0), preferred.boundedTo(room));
  bounds.moveCenter(available.center());
  return bounds;
}

QRect FitOnScreen(QRect frame, const QRect& available) {
  if (frame.right() > available.right()) frame.moveRight(available.right());
  if (frame.bottom() > available.bottom()) frame.moveBottom(available.bottom());
  // Left and top are checked after right and bottom, so a frame wider than the area ends at the
  // area's left edge.
  if (frame.left() < available.left()) frame.moveLeft(available.left());
  if (frame.top() < available.top()) frame.moveTop(available.top());
  return frame;
}

}  // namespace korvane
