// TBooking's links to its tuner and preset, and what needs them: the
// conflict test, the column texts and the order of bookings.
#include <cmath>

#include "common/model/booking.h"
#include "common/model/booking_text.h"
#include "common/model/global_lists.h"
#include "common/model/preset.h"
#include "common/model/tuner.h"
#include "platform/clock.h"

namespace korvane {

namespace {

constexpr double kOneMillisecond = 1.0 / 86400000.0;
constexpr char kErrorText[] = "*** ERROR ***";

// The cached element when it still carries the id and is still in its
// list (a deleted element may live on in a thread that uses it); otherwise
// the element of the list with that id.
template <typename T>
std::shared_ptr<T> Resolve(const std::weak_ptr<T>& cached, const std::string& id, ElementList& list) {
  if (std::shared_ptr<T> element = cached.lock()) {
    if (element->Id() == id && list.Contains(element)) return element;
  }
  return std::dynamic_pointer_cast<T>(FindElement(id, list));
}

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

bool HasRealRun(const TTimeTable& table) { return table.computed && table.begin != 0 && table.end != 0; }

}  // namespace

// The look-ups run without the booking's lock held, so the booking's lock
// is never held while a list or another element is locked.
std::shared_ptr<TBaseTuner> TBooking::GetTuner() const {
  std::string id;
  std::weak_ptr<TBaseTuner> cached;
  {
    ReadGuard guard(Sync());
    id = tuner_id_;
    cached = linked_tuner_;
  }
  if (id == kAlertTunerId) return nullptr;
  std::shared_ptr<TBaseTuner> tuner = Resolve(cached, id, Tuners);
  WriteGuard guard(Sync());
  if (tuner_id_ == id) linked_tuner_ = tuner;
  return tuner;
}

std::shared_ptr<TBasePreset> TBooking::GetPreset() const {
  std::string id;
  std::weak_ptr<TBasePreset> cached;
  {
    ReadGuard guard(Sync());
    id = preset_id_;
    cached = linked_preset_;
  }
  std::shared_ptr<TBasePreset> preset = Resolve(cached, id, Presets);
  WriteGuard guard(Sync());
  if (preset_id_ == id) linked_preset_ = preset;
  return preset;
}

bool TBooking::CanStart() const {
  const std::shared_ptr<TBaseTuner> tuner = GetTuner();
  return tuner && tuner->CanStartBooking(*this);
}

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

std::string TBooking::GetColumnText(int column, bool sort_key) const {
  switch (column) {
    case 0: return GetText(kName);
    case 1: return sort_key ? ScheduleSortKey(Schedule()) : ScheduleText(Schedule());
    case 2: {
      if (IsAlert()) return "Schupo";
      const std::shared_ptr<TBaseTuner> tuner = GetTuner();
      return tuner ? tuner->GetText(kName) : std::string();
    }
    case 3: {
      if (IsAlert()) return "";
      const std::shared_ptr<TBasePreset> preset = GetPreset();
      return preset ? preset->GetText(kName) : std::string();
    }
    case 4: return GetText(kComment);
    case 5: {
      const TTimeTable table = TimeTable();
      if (!table.computed || table.end < Now()) ComputeNextRun();
      return sort_key ? NextRunSortKey(TimeTable()) : NextRunText(TimeTable());
    }
    default: return std::to_string(column);
  }
}

std::string TBooking::GetColumnValue(int /*column*/) const { return kErrorText; }

int CompareBookingsByNextRun(const TBooking& a, const TBooking& b) {
  const TTimeTable ta = a.TimeTable();
  const TTimeTable tb = b.TimeTable();
  if (ta.computed && tb.computed && std::fabs(ta.begin - tb.begin) >= kOneMillisecond) {
    return ta.begin < tb.begin ? -1 : 1;
  }
  if (ta.computed != tb.computed) return ta.computed ? -1 : 1;
  return CompareIdsIgnoreCase(a.Id(), b.Id());
}

}  // namespace korvane
