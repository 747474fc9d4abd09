#pragma once
// The order in which Tab walks the controls of a panel: as they are laid
// out, top to bottom and left to right, whatever order they were made in.
class QWidget;

namespace korvane {

// Chains the controls that take the focus by Tab inside `root` (root
// included) in the order of its layouts: a box layout's items in its
// direction, a grid's by row and then column; children outside every
// layout follow their parent's laid-out ones. A widget that hands its
// focus to another (a spin box's edit) is left out, as Tab passes it.
// Hidden or disabled controls keep their place and are skipped by Tab as
// usual.
void OrderTabsByLayout(QWidget* root);

}  // namespace korvane
