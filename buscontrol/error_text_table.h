#pragma once
// CErrorTextTable: the English text of every error code the bus control can
// report, the control's own codes (0 .. 99) and the devices' codes (100 and
// above).
#include <string>

namespace korvane {

// Codes the control itself adds to those of the bus layers.
enum VekControlErrorCode : int {
  // A failure for which the lower layers left no code.
  kVekGenericFailure = 20,
  // A member was called through dispatch with an argument of the wrong type
  // or out of range for its parameter.
  kVekInvalidArgument = 21,
};

class CErrorTextTable {
 public:
  // The text of `code`, empty when the table has no row for it.
  std::string Lookup(int code) const;
};

}  // namespace korvane
