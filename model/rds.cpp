/*
 * Keeps the RDS numbers and texts in two fixed arrays behind the object's read/write lock, each
 * accessor taking one guard for its single step. Every change of a read time bumps that group's
 * stamp, and CopyTo and TakeBack lock both objects at once, so a copy and the stamps it is
 * measured against are read together. The property list is built and applied by walking one item
 * table in order.
 */
#include "model/rds.h"

#include <string_view>

#include "model/text_helpers.h"
#include "protocol/line_format.h"

namespace korvane {

namespace {

// Indexed directly by programme type; GetPtyName checks the range 0..31 before indexing.
constexpr std::string_view kPtyNames[32] = {
    "None",           "News",           "Current Affairs",  "Information",
    "Sport",          "Education",      "Drama",            "Cultures",
    "Science",        "Varied Speach",  "Pop Music",        "Rock Music",
    "Easy Listening", "Light Classics M", "Serious Classics", "Other Music",
    "Weather & Metr", "Finance",        "Children's Progs", "Social Affairs",
    "Religion",       "Phone In",       "Travel & Touring", "Leisure & Hobby",
    "Jazz Music",     "Country Music",  "National Music",   "Oldies Music",
    "Folk Music",     "Documentary",    "Alarm Test",       "Alarm - Alarm!",
};

// One item of the list and where it lives; the list order is fixed.
struct RdsItem {
  std::string_view key;
  bool is_text;
  int index;
};
// The order of this table is the order of the property list; `index` points into texts_ when
// is_text is set, otherwise into ints_.
constexpr RdsItem kItems[] = {
    {"TA", false, TRds::kTA}, {"TP", false, TRds::kTP},  {"PI", false, TRds::kPI},
    {"DI", false, TRds::kDI}, {"MS", false, TRds::kMS},  {"PS", true, TRds::kPS},
    {"PTY", false, TRds::kPTY}, {"RT", true, TRds::kRT}, {"Date", true, TRds::kDate},
    {"Time", true, TRds::kTime},
};

// Which fields each group owns; TakeGroupLocked copies just these, so every int and text index
// must be in exactly one group.
constexpr int kFullInts[] = {TRds::kTP, TRds::kPI, TRds::kPTY};
constexpr int kPartInts[] = {TRds::kTA, TRds::kDI, TRds::kMS};
constexpr int kPartTexts[] = {TRds::kPS, TRds::kRT, TRds::kDate, TRds::kTime};

// The limits equal the sizes of ints_ (6) and texts_ (4).
bool ValidInt(int index) { return index >= 0 && index < 6; }
bool ValidText(int index) { return index >= 0 && index < 4; }

}  // namespace

int32_t TRds::GetInt(int index) const {
  if (!ValidInt(index)) return 0;
  ReadGuard guard(Sync());
  return ints_[index];
}

void TRds::SetInt(int index, int32_t value) {
  if (!ValidInt(index)) return;
  WriteGuard guard(Sync());
  ints_[index] = value;
}

std::string TRds::GetText(int index) const {
  if (!ValidText(index)) return {};
  ReadGuard guard(Sync());
  return texts_[index];
}

void TRds::SetText(int index, std::string text) {
  if (!ValidText(index)) return;
  WriteGuard guard(Sync());
  texts_[index] = std::move(text);
}

TDateTime TRds::GetFullReadTime() const {
  ReadGuard guard(Sync());
  return full_read_time_;
}

void TRds::SetFullReadTime(TDateTime time) {
  WriteGuard guard(Sync());
  full_read_time_ = time;
  // A copy whose started stamp was taken before this call no longer matches, so TakeBack skips its
  // full group.
  ++stamps_.full;
}

TDateTime TRds::GetPartReadTime() const {
  ReadGuard guard(Sync());
  return part_read_time_;
}

void TRds::SetPartReadTime(TDateTime time) {
  WriteGuard guard(Sync());
  part_read_time_ = time;
  ++stamps_.part;
}

void TRds::ResetReadTimes() {
  WriteGuard guard(Sync());
  full_read_time_ = 0;
  part_read_time_ = 0;
  ++stamps_.full;
  ++stamps_.part;
}

void TRds::Clear() {
  WriteGuard guard(Sync());
  ints_ = {};
  for (std::string& text : texts_) text.clear();
  full_read_time_ = 0;
  part_read_time_ = 0;
  ++stamps_.full;
  ++stamps_.part;
}

TRdsStamps TRds::Stamps() const {
  ReadGuard guard(Sync());
  return stamps_;
}

TRdsStamps TRds::CopyTo(TRds& copy) const {
  ReadGuard guard(Sync());
  // Source is read-locked before the copy is write-locked, and the stamps are returned under the
  // same locks as the data.
  WriteGuard copy_guard(copy.Sync());
  copy.ints_ = ints_;
  copy.texts_ = texts_;
  copy.full_read_time_ = full_read_time_;
  copy.part_read_time_ = part_read_time_;
  // The copy's own stamps only advance; the caller keeps the returned source stamps as `started`.
  ++copy.stamps_.full;
  ++copy.stamps_.part;
  return stamps_;
}

void TRds::TakeGroupLocked(Group group, const TRds& from) {
  if (group == Group::kFull) {
    for (const int index : kFullInts) ints_[index] = from.ints_[index];
    full_read_time_ = from.full_read_time_;
    ++stamps_.full;
    return;
  }
  for (const int index : kPartInts) ints_[index] = from.ints_[index];
  for (const int index : kPartTexts) texts_[index] = from.texts_[index];
  part_read_time_ = from.part_read_time_;
  ++stamps_.part;
}

int TRds::TakeBack(const TRds& read, const TRdsStamps& started) {
  // Taking from itself returns 0 before any lock is taken.
  if (&read == this) return 0;
  ReadGuard read_guard(read.Sync());
  WriteGuard guard(Sync());
  int taken = 0;
  // Example: started.full = 5, stamps_.full still 5 and read's full time differs, so the group is
  // taken and the stamp becomes 6; a second TakeBack with the same `started` then takes nothing.
  if (stamps_.full == started.full && read.full_read_time_ != full_read_time_) {
    TakeGroupLocked(Group::kFull, read);
    ++taken;
  }
  if (stamps_.part == started.part && read.part_read_time_ != part_read_time_) {
    TakeGroupLocked(Group::kPart, read);
    ++taken;
  }
  return taken;
}

ItemList TRds::GetPropertyList() const {
  ReadGuard guard(Sync());
  ItemList list;
  for (const auto& item : kItems)
    list.SetValue(item.key, item.is_text ? texts_[item.index] : std::to_string(ints_[item.index]));
  return list;
}

int TRds::SetPropertyList(const ItemList* list) {
  if (list == nullptr) return 1;
  WriteGuard guard(Sync());
  for (const auto& item : kItems) {
    if (item.is_text) {
      // The current text is the default, so a missing key leaves it unchanged.
      texts_[item.index] = ValueDef(*list, item.key, texts_[item.index]);
    } else {
      int32_t& value = ints_[item.index];
      // A missing key round-trips the current number through its decimal text; text that does not
      // parse becomes 0.
      value = TextToInt(ValueDef(*list, item.key, std::to_string(value)), 0);
    }
  }
  return 0;
}

std::string TRds::GetPtyName(int pty) const {
  // A failed read stores -1; its name is "", not another look at PTY.
  if (pty < 0) pty = GetInt(kPTY);
  if (pty < 0 || pty > 31) return {};
  return std::string(kPtyNames[pty]);
}

}  // namespace korvane
