/*
 * Builds the value|text choice lists shown for the tuner settings; each call returns a new vector.
 */
#include "client/core/setting_entries.h"

#include "client/core/display_helpers.h"
#include "model/vek_interface.h"

namespace korvane {

std::vector<std::string> IfMpxEntries() {
  return {"0|180/15 kHz (mono)", "1|180/100 kHz (narrow)", "2|240/100 kHz (wide)"};
}

// Listed in display order rather than by value, so the value part, not the position, is what the
// tuner gets.
std::vector<std::string> LnbEntries() { return {"0|Aus", "2|An", "1|Universal"}; }

std::vector<std::string> PolarisationEntries() { return {"0|vertikal", "1|horizontal"}; }

std::vector<std::string> DemodModeEntries() { return {"0|BPSK", "1|QPSK"}; }

std::vector<std::string> PunctureRateEntries() { return {"0|Auto", "1|1/2", "2|2/3", "3|3/4", "4|5/6", "5|7/8"}; }

std::vector<std::string> ComPortEntries() {
  std::vector<std::string> entries;
  // One entry per port number from kMinComPort through kMaxComPort inclusive, with the bare number
  // as its value.
  for (int n = TVEKInterface::kMinComPort; n <= TVEKInterface::kMaxComPort; ++n) {
    entries.push_back(MakeEntry(std::to_string(n), "COM" + std::to_string(n)));
  }
  return entries;
}

}  // namespace korvane
