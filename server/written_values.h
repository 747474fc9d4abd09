#pragma once
// What a tuner holds after a set: the value cache and the change push carry
// these, not the request text, so a later read from the cache gives what
// the tuner itself would answer. A request "9870abc" writes 9870, a name
// "Radio Eins" is stored as its first 8 characters "Radio Ei", an antenna
// input of 257 (one byte on the tuner) is stored as 1.
#include <cstdint>
#include <string>

#include "platform/variant.h"

namespace korvane {

// The decimal text of `value` as a setting of `type` holds it: VT_UI1 its
// low 8 bits, VT_I2 its low 16 bits as a signed number, else the whole.
std::string WrittenInteger(int32_t value, VarType type);
// The station name as the tuner stores it (8 characters) and reads it back
// (without the blanks at either end).
std::string WrittenName(const std::string& name);
// A flag as the tuner reads it back: "1" or "0".
std::string WrittenFlag(bool on);

}  // namespace korvane
