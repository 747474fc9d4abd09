#pragma once
// TRds: the RDS data an FM tuner decoded from the station it receives. The
// server refreshes two groups at different ages (TP, PI, PTY rarely; TA, DI,
// MS, PS, RT, Date and Time often) and remembers when it read each group;
// the client holds a copy filled from the server's list.
#include <array>
#include <cstdint>
#include <string>

#include "model/thread_save.h"
#include "platform/date_time.h"
#include "platform/item_list.h"

namespace korvane {

class TRds : public TThreadSave {
 public:
  // Indexes of GetInt / SetInt.
  enum IntIndex { kTA = 0, kTP = 1, kDI = 2, kMS = 3, kPI = 4, kPTY = 5 };
  // Indexes of GetText / SetText.
  enum TextIndex { kPS = 0, kRT = 1, kDate = 2, kTime = 3 };

  // Another index reads 0 / "" and writes nothing.
  int32_t GetInt(int index) const;
  void SetInt(int index, int32_t value);
  std::string GetText(int index) const;
  void SetText(int index, std::string text);

  // When each group was last read from the tuner; 0 = never.
  TDateTime GetFullReadTime() const;
  void SetFullReadTime(TDateTime time);
  TDateTime GetPartReadTime() const;
  void SetPartReadTime(TDateTime time);
  // The next read refreshes both groups (after a new frequency or input).
  void ResetReadTimes();

  // Server: TA, TP, PI, DI, MS, PS, PTY, RT, Date, Time; numbers always,
  // empty texts left out.
  ItemList GetPropertyList() const;
  // Client: 0 applied, 1 without a list. A missing key keeps its value; a
  // number that does not parse gives 0.
  int SetPropertyList(const ItemList* list);

  // Name of a programme type 0..31, "" for another number; a negative
  // number names the object's own PTY.
  std::string GetPtyName(int pty) const;

 private:
  std::array<int32_t, 6> ints_{};
  std::array<std::string, 4> texts_;
  TDateTime full_read_time_ = 0;
  TDateTime part_read_time_ = 0;
};

}  // namespace korvane
