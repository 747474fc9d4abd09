#include "client/core/new_element_id.h"

#include <random>

namespace korvane {

std::string NewElementId() {
  // One generator for the program (the GUI thread is the only caller), seeded
  // once, so two new elements in a row get independent ids.
  static std::mt19937 generator{std::random_device{}()};
  return std::to_string(std::uniform_int_distribution<int>(0, 9999)(generator));
}

}  // namespace korvane
