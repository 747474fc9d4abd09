/*
 * Text and colour helpers for the measured values on the live display, with the panel colours held
 * as constants.
 */
#include "client/core/measurement_texts.h"

#include <cstdio>
#include <cstdlib>

namespace korvane {

namespace {

constexpr WinColor kGreen = 0x008000;
constexpr WinColor kGrey = 0xC0C0C0;
constexpr WinColor kWhite = 0xFFFFFF;
constexpr WinColor kBlack = 0x000000;

}  // namespace

std::string FormatPi(int32_t pi) {
  if (pi <= 0) return "";
  char text[16];
  // %04X pads to at least four digits, and larger values print more digits.
  std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(pi));
  return text;
}

std::string FormatFixedComma(int32_t value, int decimals) {
  int64_t scale = 1;
  // scale is 10 to the power of decimals: decimals 2 gives 100.
  for (int i = 0; i < decimals; ++i) scale *= 10;
  // Taking the magnitude in 64 bits lets the most negative int32 be negated. Printing the sign
  // apart gives -5 with 1 decimal as "-0,5", not "0,-5".
  const int64_t magnitude = std::llabs(static_cast<int64_t>(value));
  char text[48];
  // %0*lld pads the fraction to `decimals` digits: 7 with 2 decimals gives "0,07".
  std::snprintf(text, sizeof text, "%s%lld,%0*lld", value < 0 ? "-" : "", static_cast<long long>(magnitude / scale),
                decimals, static_cast<long long>(magnitude % scale));
  return text;
}

std::string FormatCToN(int32_t tenths) { return FormatFixedComma(tenths, 1) + " dB"; }

std::string FormatTsRate(int32_t hundredths) { return FormatFixedComma(hundredths, 2) + " Mb/s"; }

std::string PfcText(int32_t pfc) {
  switch (pfc) {
    case 0: return "180/15 kHz";
    case 1: return "180/100 kHz";
    case 2: return "240/100 kHz";
    default: return "";
  }
}

std::string SignalStrengthText(std::string_view value) { return std::string(value) + " dBµV"; }

FlagColors RdsFlagColors(int32_t value) {
  return {value > 0 ? kGreen : kGrey, value < 0 ? kWhite : kBlack};
}

}  // namespace korvane
