#pragma once
// TTimeTable: the next or current run of a booking (Begin, End). A plain
// value that the booking keeps under its own lock and hands out as a copy.
// `computed` tells a table that ComputeNextRun filled from one that was
// never computed; both read Begin = End = 0 until then. 0/0 after a
// computation means the booking will not run again.
#include "platform/date_time.h"

namespace korvane {

struct TTimeTable {
  enum Index { kBegin = 0, kEnd = 1 };

  TDateTime begin = 0;
  TDateTime end = 0;
  bool computed = false;

  // Another index reads 0 and writes nothing.
  TDateTime Get(int index) const { return index == kBegin ? begin : index == kEnd ? end : 0; }
  void Set(int index, TDateTime value) {
    if (index == kBegin) begin = value;
    if (index == kEnd) end = value;
  }
  bool HasRun() const { return computed && (begin != 0 || end != 0); }

  bool operator==(const TTimeTable&) const = default;
};

}  // namespace korvane
