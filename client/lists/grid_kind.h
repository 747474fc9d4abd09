#pragma once
// The two element grids of the main window.

namespace korvane {

enum class GridKind { kPresets, kBookings };

}  // namespace korvane
