#pragma once
// TreeImages: the pictures of the tuner tree (ilTunerImages): one per tuner
// state, each with a lit variant shown while the node is selected, the
// family root, and the padlock drawn over the picture of a blocked tuner.
// The pictures are PNG files in the program's resources (drawn by
// scripts/draw_tree_images.py); the icons are composed once.
#include <QIcon>

#include <array>

namespace korvane {

class TreeImages {
 public:
  static constexpr int kStateCount = 5;  // free, booked, prepared, running, unreachable

  TreeImages();

  // The icon of a tuner node: Normal and Selected mode, with the padlock
  // when blocked. A state outside 0..4 shows as unreachable.
  const QIcon& Tuner(int state, bool blocked) const;
  const QIcon& FamilyRoot() const { return root_; }

 private:
  std::array<std::array<QIcon, 2>, kStateCount> tuners_;  // [state][blocked]
  QIcon root_;
};

}  // namespace korvane
