/*
 * Gives the text a tuner reads back after a set: integers cut to their type's width, names
 * trimmed, flags as digits.
 */
#include "server/written_values.h"

#include "access/device.h"
#include "platform/text_util.h"

namespace korvane {

std::string WrittenInteger(int32_t value, VarType type) {
  switch (type) {
    case VT_UI1:
      return std::to_string(value & 0xFF);
    case VT_I2:
      // 70000 keeps 0x1170, giving 4464.
      return std::to_string(static_cast<int16_t>(static_cast<uint16_t>(value & 0xFFFF)));
    default:
      return std::to_string(value);
  }
}

std::string WrittenName(const std::string& name) { return Trim(FixedName(name)); }

std::string WrittenFlag(bool on) { return on ? "1" : "0"; }

}  // namespace korvane
