#pragma once
// TBookingThread: one action on one booking, carried out on a thread of its
// own (booking_threads.h starts and tracks the threads):
//  - prepare: write the booking's preset into the tuner shortly before the
//    start, into the tuner preset BookingPresetNr (64 on the bus) or, where
//    that is 0, into the live settings;
//  - start: switch the tuner to the booking (recall the staged tuner preset
//    when there is one), preparing first when needed;
//  - stop: release the tuner; the last booking that held it writes the
//    tuner's own name back as its station name.
// Each action moves the booking and tuner states, keeps the tuner's value
// cache in step with what it wrote and pushes its notifications. The action
// holds shared_ptrs to the booking, its tuner and its preset for its whole
// run, so a booking or preset deleted meanwhile stays valid until it ends.
//
// Error codes: 0 success, the interface's code of a failed device call, 1
// for the action's own refusals (the booking may not start, a conflicting
// booking is busy, no device for the tuner, a preset that is gone or of
// the other tuner family).
#include <memory>

#include "access/device.h"
#include "access/dorvex_device.h"
#include "access/ferolo_device.h"
#include "model/booking.h"
#include "model/preset.h"
#include "model/tuner.h"

namespace korvane {

class TBookingThread {
 public:
  TBookingThread(BookingPtr booking, BookingAction mode);

  // The thread body: runs the action, catches every exception, finishes a
  // booking deleted meanwhile (it releases its tuner) and clears the
  // booking's Running flag.
  void Execute();

  int StartBooking();
  int PrepareBooking();
  // Stops `booking` (this thread's own booking when null).
  void StopBooking(const BookingPtr& booking = nullptr);
  // Stops every booking linked to the tuner that conflicts with this one;
  // false when one of them had a thread of its own (it is left alone).
  bool StopConflicting();

  // A device of the tuner's family over its interface; null for a tuner of
  // neither family or without interface.
  static std::unique_ptr<TBaseDevice> CreateDevice(const TBaseTuner& tuner);

 private:
  // Steps 1 to 3 of prepare and start: link, may start, conflicts stopped.
  bool LinkAndClaimTuner(const TunerPtr& tuner);
  int WritePreset(TBaseTuner& tuner, TBaseDevice& device, const PresetPtr& preset);
  int WriteFeroloPreset(TFeroloTuner& tuner, TFeroloDevice& device, const TFeroloPreset& preset);
  int WriteDorvexPreset(TDorvexTuner& tuner, TDorvexDevice& device, const TDorvexPreset& preset);
  int RecallStagedPreset(TBaseTuner& tuner, TBaseDevice& device, int preset_nr);
  void RestoreTunerName(TBaseTuner& tuner);
  void FinishDeletedBooking();

  const BookingPtr booking_;
  const BookingAction mode_;
};

// Whether the preset is of the tuner's family (false for none).
bool PresetFitsTuner(const TBasePreset* preset, const TBaseTuner& tuner);

// Which booking last filled a tuner's staging slot (its booking tuner
// preset, or its live settings): a booking whose values were overwritten by
// another booking's preparation is prepared again at its start.
void RecordStagedBooking(const TBaseTuner& tuner, const BookingPtr& booking);  // null: none
bool IsStagedBooking(const TBaseTuner& tuner, const TBooking& booking);

}  // namespace korvane
