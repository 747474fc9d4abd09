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
// It talks to the tuner through the interface it took at its start; what
// it wrote and the tuner's new state go into the tuner through the take-in
// (tuner_take_in.h), as a tuner request's findings do: only while the tuner
// is still listed and reached that way. A preparation or start whose tuner
// was given another address meanwhile counts as refused (its values went to
// the device at the old address).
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
#include "server/tuner_findings.h"
#include "server/tuner_take_in.h"

namespace korvane {

class TBookingThread {
 public:
  TBookingThread(BookingPtr booking, BookingAction mode, TunerTakeIn& take_in);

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

  // A device of the tuner's family over `interface`; null for a tuner of
  // neither family or without interface.
  static std::unique_ptr<TBaseDevice> CreateDevice(const TBaseTuner& tuner, InterfacePtr interface);

 private:
  // Steps 1 to 3 of prepare and start: link, may start, conflicts stopped.
  bool LinkAndClaimTuner(const TunerPtr& tuner);
  int WritePreset(TBaseTuner& tuner, TBaseDevice& device, const PresetPtr& preset, TunerFindings& findings);
  int WriteFeroloPreset(TFeroloTuner& tuner, TFeroloDevice& device, const TFeroloPreset& preset,
                        TunerFindings& findings);
  int WriteDorvexPreset(TDorvexTuner& tuner, TDorvexDevice& device, const TDorvexPreset& preset,
                        TunerFindings& findings);
  int RecallStagedPreset(TBaseDevice& device, int preset_nr, TunerFindings& findings);
  void RestoreTunerName(const TunerPtr& tuner);
  void FinishDeletedBooking();

  const BookingPtr booking_;
  const BookingAction mode_;
  TunerTakeIn& take_in_;
};

// Whether the preset is of the tuner's family (false for none).
bool PresetFitsTuner(const TBasePreset* preset, const TBaseTuner& tuner);

// Which booking last filled a tuner's staging slot (its booking tuner
// preset, or its live settings): a booking whose values were overwritten by
// another booking's preparation is prepared again at its start.
void RecordStagedBooking(const TBaseTuner& tuner, const BookingPtr& booking);  // null: none
bool IsStagedBooking(const TBaseTuner& tuner, const TBooking& booking);

}  // namespace korvane
