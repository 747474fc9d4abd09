// The column texts of the booking list and their sort keys.
#include "model/booking.h"
#include "model/booking_text.h"
#include "model/preset.h"
#include "model/tuner.h"
#include "platform/clock.h"

namespace korvane {

namespace {

// GetColumnValue returns this text for every column.
constexpr char kErrorText[] = "*** ERROR ***";

}  // namespace

std::string TBooking::GetColumnText(int column, bool sort_key) const {
  switch (column) {
    case 0: return GetText(kName);
    case 1: return sort_key ? ScheduleSortKey(Schedule()) : ScheduleText(Schedule());
    case 2: {
      // An alert booking has no tuner, so the tuner column shows a fixed name and the preset
      // column stays empty.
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
      // A run that was never computed or has already ended is recomputed before it is shown.
      // TimeTable is then read again, because the copy taken above predates the recomputation.
      if (!table.computed || table.end < Now()) ComputeNextRun();
      return sort_key ? NextRunSortKey(TimeTable()) : NextRunText(TimeTable());
    }
    // An unknown column shows its own number as text.
    default: return std::to_string(column);
  }
}

std::string TBooking::GetColumnValue(int /*column*/) const { return kErrorText; }

}  // namespace korvane
