#pragma once
// TDorvexAudio: one audio channel of a satellite preset or of a satellite
// tuner's live mirror: mode, level, output mode and the PID of the service.
#include <array>
#include <cstdint>

#include "model/thread_save.h"

namespace korvane {

class TDorvexAudio : public TThreadSave {
 public:
  // Indexes of GetValue / SetValue.
  enum ValueIndex { kMode = 0, kLevel = 1, kOut = 2, kPidmodePid = 3 };
  static constexpr int kValueCount = 4;
  // Mode: -1 channel unused, 0 off, above 0 on.
  static constexpr int32_t kModeUnused = -1;

  // Another index reads 0 / writes nothing.
  int32_t GetValue(int index) const;
  void SetValue(int index, int32_t value);

  // All four values at once, read under one lock.
  std::array<int32_t, kValueCount> Values() const;
  // Copies the four values of another channel (client).
  void Assign(const TDorvexAudio& other);

 private:
  std::array<int32_t, kValueCount> values_{kModeUnused, 0, 0, 32};
};

// True when both channels are in use and at least one switches it on, so
// two presets cannot share it.
bool SharesChannel(const TDorvexAudio& a, const TDorvexAudio& b);

}  // namespace korvane
