#pragma once
// The bus setting ids under which the simulated tuners hold their values,
// for tests that read back what a tuner holds (plant.sim().Setting(address,
// preset, id)). Audio channel settings: the id of channel 1, + channel - 1.
#include <cstdint>

namespace korvane::test {

// FM tuner.
inline constexpr uint16_t kBusFmFrequency = 12;
inline constexpr uint16_t kBusFmInput = 13;
inline constexpr uint16_t kBusFmIfMpx = 16;
inline constexpr uint16_t kBusFmStereo = 17;
inline constexpr uint16_t kBusFmTestTone = 22;
inline constexpr uint16_t kBusFmName = 24;

// Satellite tuner.
inline constexpr uint16_t kBusSatFrequency = 13;
inline constexpr uint16_t kBusSatLoFrequency = 14;
inline constexpr uint16_t kBusSatLnb = 15;
inline constexpr uint16_t kBusSatPolarisation = 16;
inline constexpr uint16_t kBusSatDemodMode = 17;
inline constexpr uint16_t kBusSatDemodRate = 18;
inline constexpr uint16_t kBusSatPuncture = 19;
inline constexpr uint16_t kBusSatAudioMode = 20;
inline constexpr uint16_t kBusSatAudioLevel = 23;
inline constexpr uint16_t kBusSatAudioOut = 26;
inline constexpr uint16_t kBusSatAudioPid = 29;
inline constexpr uint16_t kBusSatName = 35;

}  // namespace korvane::test
