#pragma once
// The model's only exception: a fixed text such as
// "Tuner type does not match INI-Value!".
#include <stdexcept>

namespace korvane {

class ModelError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace korvane
