#pragma once
// TBooking: one preset to run on one tuner at given times, once or repeated
// (TIntervall), with its next or current run (TTimeTable). A booking whose
// TunerId is "schupo" is an alert booking: it has no tuner and alerts the
// operators when it falls due.
//  - Tuner and preset are found by id and cached as weak links; the ids are
//    authoritative and held in lower case, like element ids.
//  - A property list is checked whole before any of it is applied, so a
//    bad list changes nothing. On the server a client's "State" is ignored
//    and a rule that could never be stepped is refused (model_side.h).
//  - An unreadable date, time or mask in the ini section makes LoadFromIni
//    throw ModelError before anything is changed; the loader skips that
//    booking.
//  - The booking threads are started through a process-wide starter that
//    the server registers; the Running flag allows one thread per booking.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "model/element.h"
#include "model/intervall.h"
#include "model/schedule.h"
#include "protocol/vocabulary.h"
#include "model/time_table.h"

namespace korvane {

class TBaseTuner;
class TBasePreset;
class TBooking;
using BookingPtr = std::shared_ptr<TBooking>;

inline constexpr std::string_view kAlertTunerId = vocab::kAlertTunerId;

enum BookingState : int32_t {
  bsWaiting = 0,
  bsPrepared = 2,
  bsRunning = 3,
  bsPrepareFailed = 5,
  bsPrepareRetry = 6,   // busy device, wrong answer or corrupted data: prepared again
  bsStartFailed = 7,
};

// The three actions of a booking thread.
enum class BookingAction : uint8_t { kStart = 0, kPrepare = 1, kStop = 2 };

// Runs one action on its own thread. It is called with the booking's Running
// flag set and must see to it that UnlockRunning is called when the action
// ends, also when it fails; it keeps the booking alive while it works.
using BookingThreadStarter = std::function<void(const BookingPtr& booking, BookingAction action)>;
// Registered by the server; without a starter the asynchronous operations
// do nothing (the client never runs bookings).
void SetBookingThreadStarter(BookingThreadStarter starter);

class TBooking : public TElement {
 public:
  enum IntIndex { kStartDate = 0, kEndDate = 1, kState = 2 };
  enum TimeIndex { kStartTime = 0, kEndTime = 1 };
  enum LinkIndex { kTunerId = 0, kPresetId = 1 };
  enum FlagIndex { kActive = 0, kDeleteExpired = 1 };

  // Starts at the next 10-minute mark of today (a moment on a mark gives
  // the following one; after 23:50 it is 00:00 of tomorrow), once, active,
  // deleted after its run.
  TBooking();

  // ---- fields by index; another index reads 0 / "" / false, writes nothing ----
  int GetInt(int index) const override;
  void SetInt(int index, int value) override;
  double GetTime(int index) const;
  void SetTime(int index, double value);
  std::string GetLinkId(int index) const;
  void SetLinkId(int index, std::string_view id);  // lower-cased
  bool GetFlag(int index) const;
  void SetFlag(int index, bool value);

  std::string TunerId() const { return GetLinkId(kTunerId); }
  std::string PresetId() const { return GetLinkId(kPresetId); }
  bool IsAlert() const { return TunerId() == kAlertTunerId; }
  int32_t GetState() const { return GetInt(kState); }
  void SetState(int32_t state) { SetInt(kState, state); }
  bool IsActive() const { return GetFlag(kActive); }

  TIntervall& Intervall() { return intervall_; }
  const TIntervall& Intervall() const { return intervall_; }

  // ---- schedule ----
  // A copy; Begin = End = 0 and not computed until the first ComputeNextRun.
  TTimeTable TimeTable() const;
  void SetTimeTable(const TTimeTable& table);

  // What the scheduler's pass and the conflict list look at first, read
  // under one lock: with thousands of bookings, taking the lock once per
  // booking instead of once per value is most of their cost.
  struct Outline {
    TTimeTable run;
    std::string tuner_id;
    bool active = false;
    bool delete_expired = false;
    bool IsAlert() const { return tuner_id == kAlertTunerId; }
  };
  Outline GetOutline() const;
  // Recomputes the next or current run from the fields and the clock.
  // Never throws; the time table is derived data, hence const.
  void ComputeNextRun() const;
  // The fields the schedule computation and the texts read, in one copy.
  ScheduleInput Schedule() const;

  // ---- links ----
  // The tuner of TunerId (none for an alert booking and for an id that
  // names no tuner of Tuners); the preset of PresetId in Presets.
  std::shared_ptr<TBaseTuner> GetTuner() const;
  std::shared_ptr<TBasePreset> GetPreset() const;
  // The tuner's CanStartBooking for this booking; false without tuner.
  bool CanStart() const;

  // ---- booking threads ----
  bool TryLockRunning();  // sets Running; false when it was set already
  void UnlockRunning();
  bool IsRunning() const;
  // Each starts a booking thread when the booking has a tuner, a starter is
  // registered and no thread of the booking runs; otherwise nothing happens.
  void StartAsync() { RunAsync(BookingAction::kStart); }
  void PrepareAsync() { RunAsync(BookingAction::kPrepare); }
  void StopAsync() { RunAsync(BookingAction::kStop); }
  // Set by the server when it removes the booking from its list; a thread
  // that finishes on a deleted booking releases its tuner.
  void MarkDeleted();
  bool IsDeleted() const;

  // ---- client-only conflict marks (the server leaves them false) ----
  bool GetConflictExecuted() const;
  void SetConflictExecuted(bool value);
  bool GetConflictNotExecuted() const;
  void SetConflictNotExecuted(bool value);

  // Same tuner, overlapping runs (closed intervals, so touching runs
  // overlap) and conflicting presets. An alert booking, a booking without a
  // run and one whose preset cannot be found conflict with nothing.
  bool ConflictsWith(const TBooking& other) const;

  // ---- element ----
  void LoadFromIni(IniFile& ini, std::string_view id) override;
  void SaveToIni(IniFile& ini) override;
  std::string GetColumnText(int column, bool sort_key) const override;
  std::string GetColumnValue(int column) const override;
  ItemList GetPropertyList() const override;
  // 1 and nothing changed for a bad list (see PropertyListError) or a stale
  // LastChanged; 0 when applied.
  int SetPropertyList(const ItemList* list, bool force) override;
  // Every stored value; the state, the run and the threads stay this
  // booking's own.
  void TakeStored(const TElement& from) override;
  // Why the list cannot be applied to this booking; empty when it can.
  // The server answers such a list as a bad value.
  std::string PropertyListError(const ItemList& list) const;

 protected:
  ElementPtr NewOfSameClass() const override { return std::make_shared<TBooking>(); }

 private:
  struct Values;

  Values CurrentValues() const;
  // The booking's values with the list applied; false and the reason when
  // the list cannot be applied.
  bool ParseList(const ItemList& list, Values& values, std::string& error) const;
  void ApplyValues(const Values& values);
  void RunAsync(BookingAction action);

  // The outline first and together: a pass over thousands of bookings
  // reads these and the lock, and each cache line it needs is a miss.
  std::string tuner_id_;
  mutable TTimeTable time_table_;
  bool active_ = true;
  bool delete_expired_ = true;
  int32_t state_ = bsWaiting;
  int32_t start_date_ = 0, end_date_ = 0;
  double start_time_ = 0, end_time_ = 0;
  std::string preset_id_;
  mutable std::weak_ptr<TBaseTuner> linked_tuner_;
  mutable std::weak_ptr<TBasePreset> linked_preset_;
  TIntervall intervall_;
  bool running_ = false;
  bool deleted_ = false;
  bool conflict_executed_ = false;
  bool conflict_not_executed_ = false;
};

// For sorting bookings by next run: Begin ascending (equal within one
// millisecond), then Id without regard to ASCII case; bookings whose run was
// never computed come last. Negative, 0 or positive.
int CompareBookingsByNextRun(const TBooking& a, const TBooking& b);
// The same order on values taken earlier, for sorting while booking threads
// may move the runs: a comparator that reads live values is not a strict
// order for the length of a sort.
int CompareNextRuns(const TTimeTable& ta, const std::string& id_a, const TTimeTable& tb, const std::string& id_b);

}  // namespace korvane
