#pragma once
// The choices of the tuner settings as value|text entries, shared by the
// tuner page and the preset editor: the value part is what the tuner
// takes, the text part what the operator reads.
#include <string>
#include <vector>

namespace korvane {

std::vector<std::string> IfMpxEntries();          // FM IF/MPX filter
std::vector<std::string> LnbEntries();            // satellite LNB supply
std::vector<std::string> PolarisationEntries();   // satellite polarisation
std::vector<std::string> DemodModeEntries();      // satellite demodulator
std::vector<std::string> PunctureRateEntries();   // satellite puncture rate
std::vector<std::string> ComPortEntries();        // "1|COM1" .. "255|COM255"

}  // namespace korvane
