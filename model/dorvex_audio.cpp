/*
 * Guards the four values of an audio channel with the object's read/write lock; an index outside 0
 * to 3 is refused before any lock is taken.
 */
#include "model/dorvex_audio.h"

namespace korvane {

namespace {
bool ValidIndex(int index) { return index >= 0 && index < TDorvexAudio::kValueCount; }
}  // namespace

int32_t TDorvexAudio::GetValue(int index) const {
  if (!ValidIndex(index)) return 0;
  ReadGuard guard(Sync());
  return values_[index];
}

void TDorvexAudio::SetValue(int index, int32_t value) {
  if (!ValidIndex(index)) return;
  WriteGuard guard(Sync());
  values_[index] = value;
}

std::array<int32_t, TDorvexAudio::kValueCount> TDorvexAudio::Values() const {
  ReadGuard guard(Sync());
  return values_;
}

void TDorvexAudio::Assign(const TDorvexAudio& other) {
  if (&other == this) return;
  const auto copied = other.Values();  // never hold both locks at once
  WriteGuard guard(Sync());
  values_ = copied;
}

// Example: modes 1 and 0 share (both in use, one on); 0 and 0 do not (neither on); 1 and -1 do not
// (the second is unused).
bool SharesChannel(const TDorvexAudio& a, const TDorvexAudio& b) {
  const int32_t mode_a = a.GetValue(TDorvexAudio::kMode);
  const int32_t mode_b = b.GetValue(TDorvexAudio::kMode);
  return (mode_a > 0 && mode_b >= 0) || (mode_a >= 0 && mode_b > 0);
}

}  // namespace korvane
