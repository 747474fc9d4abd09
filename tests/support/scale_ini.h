#pragma once
// The server ini of an installation of a given size, for the benchmarks of
// the server at scale: n tuners, n presets and 5n bookings.
//  - Tuners are bus tuners "vek_<port>_<address>", 128 to a COM port; every
//    third one a Dorvex tuner.
//  - Presets "p<i>"; preset i is of the family of tuner i.
//  - Booking "b<i>" uses tuner and preset i mod n, so each tuner carries
//    five bookings, spread over the day so that they do not overlap; half
//    of them run daily without end, every tenth weekly, the rest once on
//    one of the 28 days from `first_day` on; every fiftieth is an alert.
#include <string>

#include "support/server_ini_fixture.h"

namespace korvane::test {

// `first_day` as a day number (whole days of the date-time type);
// `global` adds keys to [global]. The builder, for a caller that adds
// elements of its own, and its text.
ServerIniBuilder ScaleIniBuilder(int n, int first_day, const ServerIniBuilder::Pairs& global = {});
std::string ScaleIniText(int n, int first_day, const ServerIniBuilder::Pairs& global = {});

inline std::string ScaleTunerId(int i) {
  return "vek_" + std::to_string(1 + i / 128) + "_" + std::to_string(i % 128);
}

}  // namespace korvane::test
