#pragma once
// Where the main window lies on its screen, as rectangles, so the rules are
// tested on screens of any size.
//  - StartGeometry: the first start (no bounds stored): the size the window
//    prefers, as far as the screen's free area takes it with room for the
//    window's frame, centred in that area.
//  - FitOnScreen: a window (its frame) that reaches past the right or
//    bottom edge moves left or up until it ends there; one whose left or
//    top edge lies before the area's moves onto the area's edge.
#include <QRect>
#include <QSize>

namespace korvane {

// Room kept for the window manager's frame and title bar.
inline constexpr QSize kFrameAllowance{16, 48};

QRect StartGeometry(QSize preferred, const QRect& available);
QRect FitOnScreen(QRect frame, const QRect& available);

}  // namespace korvane
