/*
 * Prints the code as unsigned, so failures keep their top bit: E_FAIL gives "0x80004005".
 */
#include "platform/hresult.h"

#include <cstdio>

namespace korvane {

std::string HResultText(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(static_cast<uint32_t>(hr)));
  return text;
}

}  // namespace korvane
