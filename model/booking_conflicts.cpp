// Relations between bookings: when two conflict, and their order by next
// run.
#include <algorithm>
#include <cmath>

#include "model/booking.h"
#include "model/preset.h"

namespace korvane {

namespace {

constexpr double kOneMillisecond = 1.0 / 86400000.0;

bool HasRealRun(const TTimeTable& table) { return table.computed && table.begin != 0 && table.end != 0; }

// Compares character codes with only the letters a to z folded.
int CompareIdsIgnoreCase(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    auto fold = [](char c) {
      const auto code = static_cast<unsigned char>(c);
      return code >= 'A' && code <= 'Z' ? code + ('a' - 'A') : code;
    };
    const int diff = fold(a[i]) - fold(b[i]);
    if (diff != 0) return diff < 0 ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace

bool TBooking::ConflictsWith(const TBooking& other) const {
  // Alert bookings drive no tuner, so they take none from another booking.
  const std::string tuner = TunerId();
  if (tuner != other.TunerId() || tuner == kAlertTunerId) return false;
  const TTimeTable a = TimeTable();
  const TTimeTable b = other.TimeTable();
  if (!HasRealRun(a) || !HasRealRun(b)) return false;
  const bool overlap = (a.begin <= b.begin && b.begin <= a.end) || (b.begin <= a.begin && a.begin <= b.end);
  if (!overlap) return false;
  // A booking whose preset is gone can never start, so it holds no tuner.
  const std::shared_ptr<TBasePreset> mine = GetPreset();
  const std::shared_ptr<TBasePreset> theirs = other.GetPreset();
  return mine && theirs && mine->ConflictsWith(*theirs);
}

int CompareNextRuns(const TTimeTable& ta, const std::string& id_a, const TTimeTable& tb, const std::string& id_b) {
  if (ta.computed && tb.computed && std::fabs(ta.begin - tb.begin) >= kOneMillisecond) {
    return ta.begin < tb.begin ? -1 : 1;
  }
  if (ta.computed != tb.computed) return ta.computed ? -1 : 1;
  return CompareIdsIgnoreCase(id_a, id_b);
}

int CompareBookingsByNextRun(const TBooking& a, const TBooking& b) {
  return CompareNextRuns(a.TimeTable(), a.Id(), b.TimeTable(), b.Id());
}

}  // namespace korvane
