#pragma once
// TRds: the RDS data an FM tuner decoded from the station it receives. The
// server refreshes two groups at different ages (TP, PI, PTY rarely: the
// full group; TA, DI, MS, PS, RT, Date and Time often: the part group) and
// remembers when it read each group; the client holds a copy filled from
// the server's list.
//
// Each group also carries a stamp that changes with every change of its
// read time (a read, a reset, a new device). A request reads the tuner into
// a copy (CopyTo) and gives it back with TakeBack, which takes a group only
// while its stamp is still the one the copy started from: a retune or a
// newer read meanwhile wins over what the request read before it.
#include <array>
#include <cstdint>
#include <string>

#include "model/thread_save.h"
#include "platform/date_time.h"
#include "platform/item_list.h"

namespace korvane {

// The stamps of the two groups (see above).
struct TRdsStamps {
  uint64_t part = 0;
  uint64_t full = 0;
  bool operator==(const TRdsStamps&) const = default;
};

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
  // Every field empty and never read: the data belonged to another device.
  void Clear();

  TRdsStamps Stamps() const;
  // Copies every field and both read times into `copy` and returns the
  // stamps they rest on, in one step.
  TRdsStamps CopyTo(TRds& copy) const;
  // Takes from `read` (a copy made by CopyTo with the stamps `started`,
  // then read from the tuner) each group it read afresh (its read time
  // differs from this one's), as long as this group's stamp is still
  // `started`'s. The groups taken: 0, 1 or 2.
  int TakeBack(const TRds& read, const TRdsStamps& started);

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
  enum class Group { kPart, kFull };
  // The fields of a group, their values taken from `from` (whose lock is
  // held by the caller).
  void TakeGroupLocked(Group group, const TRds& from);

  TDateTime full_read_time_ = 0;
  TDateTime part_read_time_ = 0;
  TRdsStamps stamps_;
};

}  // namespace korvane
