#pragma once
// How the live display writes the measured values of a tuner: RDS PI and
// flags, C/N, transport stream rate, PFC filter and signal strength. No
// widgets: tested as tables.
#include <cstdint>
#include <string>
#include <string_view>

#include "client/core/client_settings.h"

namespace korvane {

// Four upper-case hexadecimal digits ("00FF"); "" for 0 or less (no PI).
std::string FormatPi(int32_t pi);
// `value` with a decimal comma before its last `decimals` digits, the sign
// kept apart from the digits: (123, 1) "12,3", (-5, 1) "-0,5", (7, 2) "0,07".
std::string FormatFixedComma(int32_t value, int decimals);
// C/N in tenths of a dB: "12,3 dB".
std::string FormatCToN(int32_t tenths);
// Transport stream rate in hundredths of Mb/s: "38,50 Mb/s".
std::string FormatTsRate(int32_t hundredths);
// The PFC filter: 0 "180/15 kHz", 1 "180/100 kHz", 2 "240/100 kHz", else "".
std::string PfcText(int32_t pfc);
// "<value> dBµV".
std::string SignalStrengthText(std::string_view value);

// An RDS flag panel: green when set (> 0), grey otherwise; white letters
// when unknown (< 0), else black.
struct FlagColors {
  WinColor background;
  WinColor text;
};
FlagColors RdsFlagColors(int32_t value);

}  // namespace korvane
