// Feeds any rule, dates, times and "now" to the schedule computation and
// checks what every caller relies on: it returns, and a run it gives is
// sound (not inverted, not over, not before the start, within the limit).
// The texts of the same rule must build as well.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "model/booking_text.h"
#include "model/schedule.h"

namespace {

// Takes the next value out of the input, zero when it runs out.
template <typename T>
T Take(const uint8_t*& data, size_t& size) {
  T value{};
  const size_t n = size < sizeof(T) ? size : sizeof(T);
  std::memcpy(&value, data, n);
  data += n;
  size -= n;
  return value;
}

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace korvane;
  ScheduleInput in;
  // Dates and "now" near today most of the time, anything otherwise.
  const int32_t base = 46000;
  in.start_date = base + Take<int16_t>(data, size);
  in.end_date = in.start_date + Take<int16_t>(data, size);
  in.start_time = Take<uint32_t>(data, size) % 86400001 / 86400000.0;
  in.end_time = Take<uint32_t>(data, size) % 86400001 / 86400000.0;
  in.rule.type = Take<int8_t>(data, size) % 5;
  in.rule.unlimited = Take<uint8_t>(data, size) & 1;
  in.rule.every_day = Take<int8_t>(data, size);
  in.rule.every_week = Take<int8_t>(data, size);
  in.rule.wdays = Take<uint16_t>(data, size);
  in.rule.monthly_type = Take<int8_t>(data, size) % 3;
  in.rule.day = Take<int8_t>(data, size);
  in.rule.which_week = Take<int8_t>(data, size);
  in.rule.wday = Take<int8_t>(data, size);
  in.rule.months = Take<uint16_t>(data, size);
  in.alert = Take<uint8_t>(data, size) & 1;
  const double now = base + Take<int16_t>(data, size) + Take<uint32_t>(data, size) % 86400000 / 86400000.0;
  in.current_begin = Take<uint8_t>(data, size) & 1 ? now : 0;
  if (size >= sizeof(int32_t) * 2) {  // sometimes raw extremes
    in.start_date = Take<int32_t>(data, size);
    in.end_date = Take<int32_t>(data, size);
  }

  const TTimeTable table = ComputeRun(in, now);
  Check(table.computed);
  Check((table.begin == 0) == (table.end == 0));
  if (table.begin != 0) {
    const double ms = 1.0 / 86400000;
    Check(table.end >= table.begin);
    Check(table.end >= now - ms);  // never a run that is over
    if (in.rule.type != kOnce) {
      Check(table.end - table.begin <= 1 + ms);
      Check(table.begin >= in.start_date + in.start_time - ms);
      if (!in.rule.unlimited) Check(std::floor(table.begin + ms / 2) <= in.end_date);
    }
  }
  (void)ScheduleText(in);
  (void)ScheduleSortKey(in);
  (void)NextRunText(table);
  return 0;
}
