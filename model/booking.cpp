/*
 * Holds a booking's own fields and moves them between the booking, client property lists and ini
 * sections. Every accessor takes the booking's read or write guard. ParseList builds a complete
 * Values from the current fields plus a list and checks it when running as the server; ApplyValues
 * then stores it in one step. LoadFromIni reads and checks a whole section into Values before
 * anything changes. The state never comes from an ini section, nor from a list on the server, and
 * RunAsync hands the booking to the globally set thread starter, guarded by the running flag.
 */
#include "model/booking.h"

#include <cmath>
#include <mutex>

#include "model/model_error.h"
#include "model/model_side.h"
#include "model/text_helpers.h"
#include "protocol/line_format.h"
#include "protocol/vocabulary.h"
#include "platform/clock.h"
#include "platform/format_settings.h"
#include "platform/text_util.h"

namespace korvane {

namespace {

// The kind passed to TElement, so the ini section of a booking is named "Booking_<id>".
constexpr char kBookingKind[] = "Booking";
// Date-time values count days, so this converts between a day fraction and whole milliseconds.
constexpr int64_t kMsPerDay = 86400000;
constexpr int64_t kMsPerMark = 600000;  // ten minutes
// Days a booking may name: 31.12.1899 to 31.12.9999.
constexpr int32_t kFirstDay = 1;
constexpr int32_t kLastDay = 2958465;

namespace key {
constexpr char kStartDate[] = "StartDate";
constexpr char kEndDate[] = "EndDate";
constexpr char kStartTime[] = "StartTime";
constexpr char kEndTime[] = "EndTime";
constexpr char kIntervallType[] = "IntervallType";
constexpr char kUnlimited[] = "Unlimited";
constexpr char kEveryDay[] = "IntervallDailyEveryDay";
constexpr char kEveryWeek[] = "IntervallWeeklyEveryWeek";
constexpr char kWDays[] = "IntervallWeeklyWDays";
constexpr char kMonthlyType[] = "IntervallMonthlyType";
constexpr char kMonthlyDay[] = "IntervallMonthlyDay";
constexpr char kWhichWeek[] = "IntervallMonthlyWhichWeek";
constexpr char kWDay[] = "IntervallMonthlyWDay";
constexpr char kMonths[] = "IntervallMonthlyMonths";
constexpr std::string_view kTunerId = vocab::kKeyTunerId;
constexpr std::string_view kPresetId = vocab::kKeyPresetId;
constexpr char kActive[] = "Active";
constexpr char kDeleteExpired[] = "DeleteExpired";
constexpr std::string_view kState = vocab::kKeyState;
}  // namespace key

// Guards StarterSlot, which SetBookingThreadStarter writes and CurrentStarter reads from different
// threads.
std::mutex& StarterMutex() {
  static std::mutex mutex;
  return mutex;
}

BookingThreadStarter& StarterSlot() {
  static BookingThreadStarter starter;
  return starter;
}

// Returns a copy, so RunAsync calls the starter with the mutex released, and a later
// SetBookingThreadStarter cannot change a call already under way.
BookingThreadStarter CurrentStarter() {
  std::lock_guard guard(StarterMutex());
  return StarterSlot();
}

// Lists carry true as "-1"; ParseList reads any nonzero number back as true.
std::string ListFlag(bool value) { return value ? "-1" : "0"; }

// A time of exactly 1.0 (24:00) is 00:00 of the next day: a date and time
// text cannot carry 24:00, so the ini file would turn it into 00:00 of the
// same day.
void NormaliseMidnight(int32_t& day, double& time, bool move_day) {
  // Example: day 46000 at 1.0 becomes day 46001 at 0. On kLastDay, or with move_day false, only
  // the time goes to 0.
  if (time == 1.0) {
    time = 0;
    if (move_day && day < kLastDay) ++day;
  }
}

// Tries a plain date first, then a date and time, keeping only its day; an absent key is read as
// the empty text.
int32_t ReadIniDate(IniFile& ini, const std::string& section, const char* key) {
  const std::string text = ini.ReadString(section, key, "");
  const FormatSettings& format = DefaultFormatSettings();
  std::optional<TDateTime> value = format.ParseDate(text);
  if (!value) value = format.ParseDateTime(text);
  if (!value) throw ModelError("\"" + text + "\" ist kein gültiges Datum! (" + key + ")");
  return static_cast<int32_t>(DateOf(*value));
}

double ReadIniTime(IniFile& ini, const std::string& section, const char* key) {
  const std::string text = ini.ReadString(section, key, "");
  const FormatSettings& format = DefaultFormatSettings();
  std::optional<TDateTime> value = format.ParseTime(text);
  if (!value) {
    value = format.ParseDateTime(text);
    if (value) value = TimeOf(*value);
  }
  if (!value) throw ModelError("\"" + text + "\" ist keine gültige Uhrzeit! (" + key + ")");
  return *value;
}

bool IsDay(int32_t day) { return day >= kFirstDay && day <= kLastDay; }
// 1.0 is refused, so NormaliseMidnight has to run before this check; NaN and infinities fail
// isfinite.
bool IsTime(double time) { return std::isfinite(time) && time >= 0 && time < 1; }

// A time of day as the ini section keeps it, to the second: a booking takes
// its times in this form, so it serves what a restart reads back. A value
// that is no time of day stays for the check to refuse.
double StoredTime(double time) {
  if (!IsTime(time)) return time;
  const FormatSettings& format = DefaultFormatSettings();
  return format.ParseTime(format.TimeToText(time)).value_or(time);
}

// A client's dates must be whole day numbers and its times numbers, each as
// a whole: the lenient reader would take the "15" of "15.12.2026" as day 15
// (January 1900) and the booking would silently lie in the past. Empty when
// every date and time item of the list is fine.
std::string DateTimeItemError(const ItemList& list) {
  // Only keys the list carries are checked, and the first failure is reported. Example: "46000"
  // passes as a date, while "46000.5" parses but is not whole and fails.
  const FormatSettings& format = DefaultFormatSettings();
  for (const char* date_key : {key::kStartDate, key::kEndDate}) {
    if (!list.HasKey(date_key)) continue;
    const std::optional<double> day = format.ParseFloat(list.Value(date_key));
    if (!day || *day != std::floor(*day)) return std::string(date_key) + " is no day number";
  }
  for (const char* time_key : {key::kStartTime, key::kEndTime}) {
    if (list.HasKey(time_key) && !format.ParseFloat(list.Value(time_key)))
      return std::string(time_key) + " is no number";
  }
  return {};
}

}  // namespace

// Replaces the starter for all bookings; an empty starter makes RunAsync return without starting
// anything.
void SetBookingThreadStarter(BookingThreadStarter starter) {
  std::lock_guard guard(StarterMutex());
  StarterSlot() = std::move(starter);
}

// Every field a list or an ini section can carry, as one value.
struct TBooking::Values {
  // LoadFromIni starts from these defaults; ParseList starts from CurrentValues instead.
  int32_t start_date = 0, end_date = 0;
  double start_time = 0, end_time = 0;
  IntervallRule rule;
  std::string tuner_id, preset_id;
  bool active = true, delete_expired = true;
  int32_t state = bsWaiting;

  // Tuner ids are lowercased on every path into Values, so a plain comparison is enough.
  bool IsAlert() const { return tuner_id == kAlertTunerId; }
};

TBooking::TBooking() : TElement(kBookingKind) {
  // C++ division truncates toward zero, so the next line subtracts 1 for a negative remainder to
  // floor the day.
  const int64_t now = std::llround(Now() * static_cast<double>(kMsPerDay));
  const int64_t day = now / kMsPerDay - (now % kMsPerDay < 0);
  // The next ten-minute mark strictly after now. Example: at 12:00:00.000 the in-day ms are
  // 43200000, and 43200000 / 600000 = 72, plus 1 gives 73 marks, which is 12:10. At 23:55 the mark
  // is 144 and the time 1.0, which NormaliseMidnight turns into 00:00 of the next day.
  const int64_t mark = (now - day * kMsPerDay) / kMsPerMark + 1;
  start_date_ = static_cast<int32_t>(day);
  start_time_ = static_cast<double>(mark * kMsPerMark) / static_cast<double>(kMsPerDay);
  NormaliseMidnight(start_date_, start_time_, true);
  end_date_ = start_date_;
  end_time_ = start_time_;
  intervall_.SetRule(IntervallRule{});
}

// ---- fields -----------------------------------------------------------------

int TBooking::GetInt(int index) const {
  // Only the two dates and the state are kept as integers here; any other index reads 0, and
  // SetInt ignores it.
  ReadGuard guard(Sync());
  switch (index) {
    case kStartDate: return start_date_;
    case kEndDate: return end_date_;
    case kState: return state_;
    default: return 0;
  }
}

// Values go in as given, without the midnight handling and range checks of ParseList.
void TBooking::SetInt(int index, int value) {
  WriteGuard guard(Sync());
  switch (index) {
    case kStartDate: start_date_ = value; break;
    case kEndDate: end_date_ = value; break;
    case kState: state_ = value; break;
    default: break;
  }
}

double TBooking::GetTime(int index) const {
  ReadGuard guard(Sync());
  return index == kStartTime ? start_time_ : index == kEndTime ? end_time_ : 0;
}

// The time is stored as given, not rounded through StoredTime.
void TBooking::SetTime(int index, double value) {
  WriteGuard guard(Sync());
  if (index == kStartTime) start_time_ = value;
  if (index == kEndTime) end_time_ = value;
}

std::string TBooking::GetLinkId(int index) const {
  ReadGuard guard(Sync());
  return index == kTunerId ? tuner_id_ : index == kPresetId ? preset_id_ : std::string();
}

// Ids are stored lowercased, as ParseList and LoadFromIni store them.
void TBooking::SetLinkId(int index, std::string_view id) {
  WriteGuard guard(Sync());
  if (index == kTunerId) tuner_id_ = AsciiLower(id);
  if (index == kPresetId) preset_id_ = AsciiLower(id);
}

bool TBooking::GetFlag(int index) const {
  ReadGuard guard(Sync());
  return index == kActive ? active_ : index == kDeleteExpired ? delete_expired_ : false;
}

void TBooking::SetFlag(int index, bool value) {
  WriteGuard guard(Sync());
  if (index == kActive) active_ = value;
  if (index == kDeleteExpired) delete_expired_ = value;
}

// These flags belong to neither Values nor the lists and ini sections, so no list and no load
// resets them.
bool TBooking::GetConflictExecuted() const {
  ReadGuard guard(Sync());
  return conflict_executed_;
}

void TBooking::SetConflictExecuted(bool value) {
  WriteGuard guard(Sync());
  conflict_executed_ = value;
}

bool TBooking::GetConflictNotExecuted() const {
  ReadGuard guard(Sync());
  return conflict_not_executed_;
}

void TBooking::SetConflictNotExecuted(bool value) {
  WriteGuard guard(Sync());
  conflict_not_executed_ = value;
}

// ---- schedule ---------------------------------------------------------------

TTimeTable TBooking::TimeTable() const {
  ReadGuard guard(Sync());
  return time_table_;
}

// One read lock gives the time table, tuner id and flags as a single consistent snapshot, which
// separate getters could not.
TBooking::Outline TBooking::GetOutline() const {
  ReadGuard guard(Sync());
  return Outline{time_table_, tuner_id_, active_, delete_expired_};
}

void TBooking::SetTimeTable(const TTimeTable& table) {
  WriteGuard guard(Sync());
  time_table_ = table;
}

// current_begin hands ComputeRun the begin of the run last computed.
ScheduleInput TBooking::Schedule() const {
  ReadGuard guard(Sync());
  ScheduleInput input;
  input.start_date = start_date_;
  input.end_date = end_date_;
  input.start_time = start_time_;
  input.end_time = end_time_;
  input.rule = intervall_.Rule();
  input.alert = tuner_id_ == kAlertTunerId;
  input.current_begin = time_table_.begin;
  return input;
}

// ComputeRun runs with no lock held; only storing the result takes the write guard.
void TBooking::ComputeNextRun() const {
  const TTimeTable table = ComputeRun(Schedule(), Now());
  WriteGuard guard(Sync());
  time_table_ = table;
}

// ---- booking threads --------------------------------------------------------

bool TBooking::TryLockRunning() {
  // Test and set happen under one write lock, so of two concurrent callers only one gets true.
  WriteGuard guard(Sync());
  if (running_) return false;
  running_ = true;
  return true;
}

void TBooking::UnlockRunning() {
  WriteGuard guard(Sync());
  running_ = false;
}

bool TBooking::IsRunning() const {
  ReadGuard guard(Sync());
  return running_;
}

void TBooking::MarkDeleted() {
  WriteGuard guard(Sync());
  deleted_ = true;
}

bool TBooking::IsDeleted() const {
  ReadGuard guard(Sync());
  return deleted_;
}

void TBooking::RunAsync(BookingAction action) {
  // No tuner means nothing to run: this covers alert bookings, whose GetTuner gives null, and
  // bookings whose tuner is gone.
  if (!GetTuner()) return;
  const BookingThreadStarter starter = CurrentStarter();
  // The flag is taken last, so an early return leaves it clear. After a successful start it stays
  // set, because RunAsync does not clear it then.
  if (!starter || !TryLockRunning()) return;
  try {
    // shared_from_this throws std::bad_weak_ptr when no shared_ptr owns the booking.
    starter(std::static_pointer_cast<TBooking>(shared_from_this()), action);
  } catch (...) {
    // No thread was started (or the booking is not shared): nobody else
    // would clear the flag.
    UnlockRunning();
  }
}

// ---- values, lists and ini ----------------------------------------------------

TBooking::Values TBooking::CurrentValues() const {
  ReadGuard guard(Sync());
  Values v;
  v.start_date = start_date_;
  v.end_date = end_date_;
  v.start_time = start_time_;
  v.end_time = end_time_;
  v.rule = intervall_.Rule();
  v.tuner_id = tuner_id_;
  v.preset_id = preset_id_;
  v.active = active_;
  v.delete_expired = delete_expired_;
  v.state = state_;
  return v;
}

void TBooking::ApplyValues(const Values& v) {
  WriteGuard guard(Sync());
  start_date_ = v.start_date;
  end_date_ = v.end_date;
  start_time_ = v.start_time;
  end_time_ = v.end_time;
  intervall_.SetRule(v.rule);
  tuner_id_ = v.tuner_id;
  preset_id_ = v.preset_id;
  active_ = v.active;
  delete_expired_ = v.delete_expired;
  state_ = v.state;
}

bool TBooking::ParseList(const ItemList& list, Values& v, std::string& error) const {
  // A key the list lacks keeps its current value. A number text that does not parse keeps it too,
  // because TextToInt falls back to the current value.
  v = CurrentValues();
  auto text = [&](std::string_view k, const std::string& current) { return ValueDef(list, k, current); };
  auto number = [&](std::string_view k, int32_t current) {
    return TextToInt(text(k, std::to_string(current)), current);
  };
  // Ten decimals carry a time to well within a millisecond; the value is
  // rounded to the millisecond first, as every date-time is, so a time a
  // hair below midnight counts as midnight.
  auto time = [&](std::string_view k, double current) {
    const int index = list.IndexOfName(k);
    // Looked up by index rather than through text, so an absent key keeps the exact current double
    // instead of going through a text round trip.
    return index < 0 ? current : RoundToMs(TextToFloat(list.ValueAt(static_cast<size_t>(index)), 10, current));
  };
  // A flag text that is no number reads as 0, which is false whatever the current value; Unlimited
  // below keeps its current value instead.
  auto flag = [&](std::string_view k, bool current) { return TextToInt(text(k, ListFlag(current)), 0) != 0; };

  v.start_date = number(key::kStartDate, v.start_date);
  v.end_date = number(key::kEndDate, v.end_date);
  v.start_time = time(key::kStartTime, v.start_time);
  v.end_time = time(key::kEndTime, v.end_time);
  v.rule.type = number(key::kIntervallType, v.rule.type);
  v.rule.unlimited = TextToInt(text(key::kUnlimited, ListFlag(v.rule.unlimited)), v.rule.unlimited ? -1 : 0) != 0;
  v.rule.every_day = number(key::kEveryDay, v.rule.every_day);
  v.rule.every_week = number(key::kEveryWeek, v.rule.every_week);
  v.rule.monthly_type = number(key::kMonthlyType, v.rule.monthly_type);
  v.rule.day = number(key::kMonthlyDay, v.rule.day);
  v.rule.which_week = number(key::kWhichWeek, v.rule.which_week);
  v.rule.wday = number(key::kWDay, v.rule.wday);
  try {
    // A mask text with anything but 0 and 1 makes BinToInt throw, and its message becomes the
    // error. Example: "1100000" sets bits 0 and 1, which gives wdays 3.
    v.rule.wdays = BinToInt(text(key::kWDays, IntToBin(v.rule.wdays, 7)));
    v.rule.months = BinToInt(text(key::kMonths, IntToBin(v.rule.months, 12)));
  } catch (const ModelError& e) {
    error = e.what();
    return false;
  }
  v.tuner_id = AsciiLower(text(key::kTunerId, v.tuner_id));
  v.preset_id = AsciiLower(text(key::kPresetId, v.preset_id));
  v.active = flag(key::kActive, v.active);
  v.delete_expired = flag(key::kDeleteExpired, v.delete_expired);

  const bool server = GetModelSide() == ModelSide::Server;
  // The server owns the booking states: a client's list would otherwise
  // set a running booking back to waiting.
  if (!server) v.state = number(key::kState, v.state);

  // Midnight is handled first, so a time rounded up to 1.0 moves on before IsTime would refuse it;
  // the end date moves only for a one-off booking.
  NormaliseMidnight(v.start_date, v.start_time, true);
  NormaliseMidnight(v.end_date, v.end_time, v.rule.type == kOnce);
  v.start_time = StoredTime(v.start_time);
  v.end_time = StoredTime(v.end_time);
  if (v.IsAlert()) v.end_time = v.start_time;
  if (!server) return true;

  // What the server accepts from clients: dates and times as numbers, and a
  // rule that can run.
  error = DateTimeItemError(list);
  if (!error.empty()) {
    // This branch returns at once; the others set error and fall through to the final test.
    return false;
  } else if (!IsDay(v.start_date) || !IsDay(v.end_date)) {
    error = "date out of range";
  } else if (!IsTime(v.start_time) || !IsTime(v.end_time)) {
    error = "time out of range";
  } else if (!IsRuleUsable(v.rule)) {
    error = "invalid repetition";
  } else if (v.rule.type == kOnce &&
             v.end_date + v.end_time < v.start_date + v.start_time) {
    error = "end before start";
  }
  return error.empty();
}

// A dry run of ParseList: the parsed values are dropped and the booking does not change. The
// result is empty when the list would be accepted; on a client only a bad mask text gives an
// error.
std::string TBooking::PropertyListError(const ItemList& list) const {
  Values values;
  std::string error;
  ParseList(list, values, error);
  return error;
}

int TBooking::SetPropertyList(const ItemList* list, bool force) {
  if (!list) return 1;
  // One write lock over check and assignment: other threads see the list
  // applied whole or not at all.
  WriteGuard guard(Sync());
  Values values;
  std::string error;
  if (!ParseList(*list, values, error)) return 1;
  // The booking's own fields change only after both the parse and the base class accept the list.
  if (TElement::SetPropertyList(list, force) != 0) return 1;
  ApplyValues(values);
  return 0;
}

void TBooking::TakeStored(const TElement& from) {
  // A from that is not a TBooking throws std::bad_cast.
  const auto& other = dynamic_cast<const TBooking&>(from);
  TElement::TakeStored(other);
  // The other booking's fields are read under its own lock before this lock is taken, so the two
  // locks are never held together; this booking keeps its state.
  Values values = other.CurrentValues();
  WriteGuard guard(Sync());  // no state change slips in between
  values.state = state_;
  ApplyValues(values);
}

ItemList TBooking::GetPropertyList() const {
  ReadGuard guard(Sync());
  ItemList list = TElement::GetPropertyList();
  const FormatSettings& format = DefaultFormatSettings();
  const IntervallRule rule = intervall_.Rule();
  // Dates go out as day numbers and times as plain numbers, which are the forms DateTimeItemError
  // requires when a list comes back.
  list.SetValue(key::kStartDate, std::to_string(start_date_));
  list.SetValue(key::kEndDate, std::to_string(end_date_));
  list.SetValue(key::kStartTime, format.FloatToText(start_time_));
  list.SetValue(key::kEndTime, format.FloatToText(end_time_));
  list.SetValue(key::kIntervallType, std::to_string(rule.type));
  list.SetValue(key::kUnlimited, ListFlag(rule.unlimited));
  list.SetValue(key::kEveryDay, std::to_string(rule.every_day));
  list.SetValue(key::kEveryWeek, std::to_string(rule.every_week));
  list.SetValue(key::kWDays, IntToBin(rule.wdays, 7));
  list.SetValue(key::kMonthlyType, std::to_string(rule.monthly_type));
  list.SetValue(key::kMonthlyDay, std::to_string(rule.day));
  list.SetValue(key::kWhichWeek, std::to_string(rule.which_week));
  list.SetValue(key::kWDay, std::to_string(rule.wday));
  list.SetValue(key::kMonths, IntToBin(rule.months, 12));
  list.SetValue(key::kTunerId, tuner_id_);
  list.SetValue(key::kPresetId, preset_id_);
  list.SetValue(key::kActive, ListFlag(active_));
  list.SetValue(key::kDeleteExpired, ListFlag(delete_expired_));
  list.SetValue(key::kState, std::to_string(state_));
  return list;
}

void TBooking::LoadFromIni(IniFile& ini, std::string_view id) {
  // The section name is built from the id argument, not from the current id.
  const std::string section = Kind() + "_" + std::string(id);
  // Everything is read and checked before anything changes.
  Values v;
  // Dates and times have no default: a missing or bad one throws, as does a bad mask, before the
  // booking changes.
  v.start_date = ReadIniDate(ini, section, key::kStartDate);
  v.end_date = ReadIniDate(ini, section, key::kEndDate);
  v.start_time = ReadIniTime(ini, section, key::kStartTime);
  v.end_time = ReadIniTime(ini, section, key::kEndTime);
  v.rule.type = ini.ReadInteger(section, key::kIntervallType, kOnce);
  v.rule.unlimited = ini.ReadBool(section, key::kUnlimited, false);
  v.rule.every_day = ini.ReadInteger(section, key::kEveryDay, 1);
  v.rule.every_week = ini.ReadInteger(section, key::kEveryWeek, 1);
  v.rule.wdays = BinToInt(ini.ReadString(section, key::kWDays, "1111111"));
  v.rule.monthly_type = ini.ReadInteger(section, key::kMonthlyType, kDayOfMonth);
  v.rule.day = ini.ReadInteger(section, key::kMonthlyDay, 1);
  v.rule.which_week = ini.ReadInteger(section, key::kWhichWeek, 1);
  v.rule.wday = ini.ReadInteger(section, key::kWDay, 1);
  v.rule.months = BinToInt(ini.ReadString(section, key::kMonths, "111111111111"));
  v.tuner_id = AsciiLower(ini.ReadString(section, key::kTunerId, kAlertTunerId));
  v.preset_id = AsciiLower(ini.ReadString(section, key::kPresetId, "0"));
  v.active = ini.ReadBool(section, key::kActive, true);
  v.delete_expired = ini.ReadBool(section, key::kDeleteExpired, true);
  if (v.IsAlert()) v.end_time = v.start_time;

  WriteGuard guard(Sync());
  TElement::LoadFromIni(ini, id);
  // An ini section carries no state, so the booking keeps the one it has.
  v.state = state_;
  ApplyValues(v);
}

void TBooking::SaveToIni(IniFile& ini) {
  WriteGuard guard(Sync());
  // The writes are collected in the batch and committed together at the end; the state is not
  // written.
  IniBatch batch(ini);
  TElement::SaveToIni(ini);
  const std::string section = SectionName();
  const FormatSettings& format = DefaultFormatSettings();
  const IntervallRule rule = intervall_.Rule();
  ini.WriteString(section, key::kStartDate, format.DateToText(start_date_));
  ini.WriteString(section, key::kEndDate, format.DateToText(end_date_));
  // Times are written in the form StoredTime rounds through, so a time taken from a list reads
  // back after a restart as the same value.
  ini.WriteString(section, key::kStartTime, format.TimeToText(start_time_));
  ini.WriteString(section, key::kEndTime, format.TimeToText(end_time_));
  ini.WriteInteger(section, key::kIntervallType, rule.type);
  ini.WriteBool(section, key::kUnlimited, rule.unlimited);
  ini.WriteInteger(section, key::kEveryDay, rule.every_day);
  ini.WriteInteger(section, key::kEveryWeek, rule.every_week);
  ini.WriteString(section, key::kWDays, IntToBin(rule.wdays, 7));
  ini.WriteInteger(section, key::kMonthlyType, rule.monthly_type);
  ini.WriteInteger(section, key::kMonthlyDay, rule.day);
  ini.WriteInteger(section, key::kWhichWeek, rule.which_week);
  ini.WriteInteger(section, key::kWDay, rule.wday);
  ini.WriteString(section, key::kMonths, IntToBin(rule.months, 12));
  ini.WriteString(section, key::kTunerId, tuner_id_);
  ini.WriteString(section, key::kPresetId, preset_id_);
  ini.WriteBool(section, key::kActive, active_);
  ini.WriteBool(section, key::kDeleteExpired, delete_expired_);
  batch.Commit();
}

}  // namespace korvane
