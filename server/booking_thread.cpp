/*
 * Carries out one booking action, start, prepare or stop, on the booking's tuner. Execute picks
 * the action by mode, logs any exception, and then always runs FinishDeletedBooking. Prepare links
 * the booking to its tuner and stops the conflicting bookings linked there. It then writes the
 * preset's values into the tuner through a device of the tuner's family, caching and pushing each
 * value, and records which booking's values now fill the tuner's staging slot. Start reuses that
 * record and prepares again unless this booking is the one staged; where the tuner has a booking
 * preset number above 0, it then recalls that preset. Stop unlinks the booking, restores the
 * tuner's name once the tuner is idle, sets the booking back to waiting and computes its next run.
 */
#include "server/booking_thread.h"

#include <exception>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "access/access_log.h"
#include "access/dorvex_device.h"
#include "access/ferolo_device.h"
#include "access/vek_control.h"
#include "model/interface_errors.h"
#include "model/global_lists.h"
#include "model/preset.h"
#include "model/tuner_properties.h"
#include "protocol/vocabulary.h"
#include "server/tcp_answer.h"

namespace korvane {

namespace {

// Codes after which a preparation is tried again: device busy, wrong
// answer, corrupted data.
bool IsRetryCode(int code) {
  // A code listed here ends a failed preparation in bsPrepareRetry; every other failure ends it in
  // bsPrepareFailed.
  return code == VekControl::kDeviceBusy || code == VekControl::kBadAnswer || code == VekControl::kCorruptedData;
}

// The result of every refusal that no device reported: no tuner, a conflict that could not be
// cleared, no device, a preset that does not fit, or an exception. It goes to GetErrorText like a
// device code.
constexpr int kRefused = 1;

// Releases a booking's Running flag that this thread took.
class RunningClaim {
 public:
  // held_ records whether TryLockRunning succeeded, so the destructor releases the flag only when
  // this object took it.
  explicit RunningClaim(TBooking& booking) : booking_(booking), held_(booking.TryLockRunning()) {}
  ~RunningClaim() {
    if (held_) booking_.UnlockRunning();
  }
  RunningClaim(const RunningClaim&) = delete;
  RunningClaim& operator=(const RunningClaim&) = delete;
  bool Held() const { return held_; }

 private:
  TBooking& booking_;
  const bool held_;
};

// ---- staging record -----------------------------------------------------------------

using TunerKey = std::weak_ptr<const TElement>;

// A function-local static, so the mutex exists before its first use from any thread.
std::mutex& StagingMutex() {
  static std::mutex mutex;
  return mutex;
}

// One entry per tuner, naming the booking whose values fill its staging slot. std::owner_less
// orders keys by control block, so a key keeps its place in the map after its tuner is gone.
std::map<TunerKey, std::weak_ptr<TBooking>, std::owner_less<TunerKey>>& StagingRecords() {
  static std::map<TunerKey, std::weak_ptr<TBooking>, std::owner_less<TunerKey>> records;
  return records;
}

// The wire name of a property, which is also its value cache key.
std::string_view NameOf(TunerPropertyId id) { return TunerPropertyOf(id).name; }

// ---- notifications ------------------------------------------------------------------

// "changed" of one value the preparation wrote. preset_id is left out for a
// satellite tuner and channel for every value but the audio channels (an
// empty value drops its pair).
void NotifyValueWritten(const TBaseTuner& tuner, const std::string& preset_id, std::string_view property,
                        const std::string& value, const std::string& channel) {
  SendNotification(vocab::kPushChanged,
                   Pairs(vocab::kKeyObject, vocab::kObjectTunerState, vocab::kKeyTunerId, tuner.Id(),
                         vocab::kKeyPresetId, preset_id, vocab::kKeyProperty, property, vocab::kKeyValue, value,
                         vocab::kKeyChannel, channel));
}

}  // namespace

// A preset that is gone, or one of the other family, cannot be prepared: its
// values would be read as another family's.
bool PresetFitsTuner(const TBasePreset* preset, const TBaseTuner& tuner) {
  if (dynamic_cast<const TFeroloTuner*>(&tuner)) return dynamic_cast<const TFeroloPreset*>(preset) != nullptr;
  if (dynamic_cast<const TDorvexTuner*>(&tuner)) return dynamic_cast<const TDorvexPreset*>(preset) != nullptr;
  return false;
}

// A null booking clears the tuner's entry. A tuner not owned by a shared_ptr gives an expired key
// and records nothing.
void RecordStagedBooking(const TBaseTuner& tuner, const BookingPtr& booking) {
  const TunerKey key = tuner.weak_from_this();
  if (key.expired()) return;
  std::lock_guard guard(StagingMutex());
  auto& records = StagingRecords();
  // Drops the entries of tuners that no longer exist, so the map does not grow with deleted
  // tuners.
  std::erase_if(records, [](const auto& entry) { return entry.first.expired(); });
  if (booking) {
    records[key] = booking;
  } else {
    records.erase(key);
  }
}

// Compares addresses through lock(). An entry whose booking has been freed yields null and never
// matches.
bool IsStagedBooking(const TBaseTuner& tuner, const TBooking& booking) {
  const TunerKey key = tuner.weak_from_this();
  std::lock_guard guard(StagingMutex());
  const auto& records = StagingRecords();
  auto it = records.find(key);
  return it != records.end() && it->second.lock().get() == &booking;
}

// ---- the thread ---------------------------------------------------------------------

TBookingThread::TBookingThread(BookingPtr booking, BookingAction mode) : booking_(std::move(booking)), mode_(mode) {}

// Null when the tuner has no interface or belongs to neither family; both callers treat null as a
// refusal.
std::unique_ptr<TBaseDevice> TBookingThread::CreateDevice(const TBaseTuner& tuner) {
  InterfacePtr interface = tuner.GetInterface();
  if (!interface) return nullptr;
  if (dynamic_cast<const TFeroloTuner*>(&tuner)) return std::make_unique<TFeroloDevice>(std::move(interface));
  if (dynamic_cast<const TDorvexTuner*>(&tuner)) return std::make_unique<TDorvexDevice>(std::move(interface));
  return nullptr;
}

// Exceptions are caught here rather than per action, so FinishDeletedBooking runs after every
// mode, even one that threw.
void TBookingThread::Execute() {
  try {
    switch (mode_) {
      case BookingAction::kStart:
        StartBooking();
        break;
      case BookingAction::kPrepare:
        PrepareBooking();
        break;
      case BookingAction::kStop:
        StopBooking();
        break;
    }
  } catch (const std::exception& error) {
    AccessLog("Booking " + booking_->Id() + ": " + error.what());
  } catch (...) {
    AccessLog("Booking " + booking_->Id() + ": unknown error");
  }
  FinishDeletedBooking();
}

// A booking deleted while its thread ran must not hold its tuner: the stop
// that the deletion asked for found the thread running and did nothing.
// The flag is given back first and taken again, so a deletion that comes
// between the test and the release is never missed.
void TBookingThread::FinishDeletedBooking() {
  // Handles a deletion seen before the Running flag is given back; the re-check after
  // UnlockRunning covers a deletion that comes later.
  try {
    if (booking_->IsDeleted()) StopBooking();
  } catch (...) {
    AccessLog("Booking " + booking_->Id() + ": the stop after its deletion failed");
  }
  booking_->UnlockRunning();
  if (!booking_->IsDeleted()) return;
  RunningClaim claim(*booking_);
  if (!claim.Held()) return;  // another thread took it over and will see the flag
  try {
    StopBooking();
  } catch (...) {
    AccessLog("Booking " + booking_->Id() + ": the stop after its deletion failed");
  }
}

// On refusal the booking is unlinked again. Refusal means CanStart failed or a conflicting booking
// was held by another thread. Conflicting bookings already stopped by then stay stopped.
bool TBookingThread::LinkAndClaimTuner(const TunerPtr& tuner) {
  tuner->AddBooking(booking_);
  if (!booking_->CanStart() || !StopConflicting()) {
    tuner->RemoveBooking(booking_);
    return false;
  }
  return true;
}

// Returns kErrSuccess, a device code or kRefused. The booking's state and pushes always follow the
// result, except when linking is refused at the very start.
int TBookingThread::PrepareBooking() {
  const TunerPtr tuner = booking_->GetTuner();
  if (!tuner || !LinkAndClaimTuner(tuner)) return kRefused;
  int r = kRefused;
  // If a write then fails partway, no booking claims the half-written slot, so a later start of
  // any booking prepares again.
  RecordStagedBooking(*tuner, nullptr);  // the slot is being overwritten
  std::unique_ptr<TBaseDevice> device = CreateDevice(*tuner);
  const PresetPtr preset = booking_->GetPreset();
  if (device && PresetFitsTuner(preset.get(), *tuner)) {
    try {
      r = device->Open();
      if (r == kErrSuccess) r = device->SetRemoteMode(true);
      if (r == kErrSuccess) r = WritePreset(*tuner, *device, preset);
    } catch (const std::exception& error) {
      AccessLog("Booking " + booking_->Id() + ": preparation failed: " + error.what());
      r = kRefused;
    }
  }
  // The device is closed before the states change and the pushes go out.
  device.reset();
  if (r == kErrSuccess) {
    RecordStagedBooking(*tuner, booking_);
    // A tuner that is already running keeps its Running state; only an idle one becomes Prepared.
    if (tuner->GetState() != kTunerRunning) tuner->SetState(kTunerPrepared);
    booking_->SetState(bsPrepared);
    NotifyTunerState(tuner->Id(), tuner->GetState());
  } else {
    tuner->RemoveBooking(booking_);
    booking_->SetState(IsRetryCode(r) ? bsPrepareRetry : bsPrepareFailed);
    SendNotification(vocab::kPushErrorPrepareBooking,
                     Pairs(vocab::kKeyBookingId, booking_->Id(), vocab::kKeyError, tuner->GetErrorText(r)));
  }
  NotifyBookingState(booking_->Id(), booking_->GetState());
  return r;
}

// All three of tuner, device and preset must be of the same family; any mix returns kRefused.
int TBookingThread::WritePreset(TBaseTuner& tuner, TBaseDevice& device, const PresetPtr& preset) {
  auto* ferolo_tuner = dynamic_cast<TFeroloTuner*>(&tuner);
  auto* ferolo_device = dynamic_cast<TFeroloDevice*>(&device);
  auto* ferolo_preset = dynamic_cast<const TFeroloPreset*>(preset.get());
  if (ferolo_tuner && ferolo_device && ferolo_preset) {
    return WriteFeroloPreset(*ferolo_tuner, *ferolo_device, *ferolo_preset);
  }
  auto* dorvex_tuner = dynamic_cast<TDorvexTuner*>(&tuner);
  auto* dorvex_device = dynamic_cast<TDorvexDevice*>(&device);
  auto* dorvex_preset = dynamic_cast<const TDorvexPreset*>(preset.get());
  if (dorvex_tuner && dorvex_device && dorvex_preset) {
    return WriteDorvexPreset(*dorvex_tuner, *dorvex_device, *dorvex_preset);
  }
  return kRefused;
}

// Writes into slot BookingPresetNr, the name first, then four values. The first failing code ends
// the write, and the values written before it stay written and cached. Example: if SetIfMpx fails,
// the name, frequency and input are already in the device and the cache.
int TBookingThread::WriteFeroloPreset(TFeroloTuner& tuner, TFeroloDevice& device, const TFeroloPreset& preset) {
  const int nr = tuner.BookingPresetNr();
  const std::string preset_id = std::to_string(nr);
  const std::string name = preset.GetText(TElement::kName);
  const std::string_view name_property = NameOf(TunerPropertyId::kFeroloName);
  int r = device.SetName(name, nr);
  if (r != kErrSuccess) return r;
  tuner.CacheValue(name_property, nr, name);
  NotifyValueWritten(tuner, preset_id, name_property, name, "");

  // Each step pairs a preset index with its property and the device setter, called through a
  // member-function pointer with the value and the slot number.
  const struct {
    int index;
    TunerPropertyId property;
    int (TFeroloDevice::*set)(int32_t, int32_t);
  } steps[] = {
      {TFeroloPreset::kRfFrequency, TunerPropertyId::kFeroloFrequency, &TFeroloDevice::SetFrequency},
      {TFeroloPreset::kRfInput, TunerPropertyId::kFeroloInput, &TFeroloDevice::SetInput},
      {TFeroloPreset::kFilterIfMpx, TunerPropertyId::kFeroloIfMpx, &TFeroloDevice::SetIfMpx},
      {TFeroloPreset::kFilterStereo, TunerPropertyId::kFeroloStereoTreshhold, &TFeroloDevice::SetStereoTreshhold},
  };
  for (const auto& step : steps) {
    const int32_t value = preset.GetValue(step.index);
    r = (device.*step.set)(value, nr);
    if (r != kErrSuccess) return r;
    tuner.CacheIntValue(NameOf(step.property), nr, value);
    NotifyValueWritten(tuner, preset_id, NameOf(step.property), std::to_string(value), "");
  }
  return kErrSuccess;
}

// Dorvex values go to index 0 of the cache and are pushed with an empty preset id, which drops
// that pair.
int TBookingThread::WriteDorvexPreset(TDorvexTuner& tuner, TDorvexDevice& device, const TDorvexPreset& preset) {
  const std::string name = preset.GetText(TElement::kName);
  const std::string_view name_property = NameOf(TunerPropertyId::kDorvexName);
  int r = device.SetName(name);
  if (r != kErrSuccess) return r;
  tuner.CacheValue(name_property, 0, name);
  NotifyValueWritten(tuner, "", name_property, name, "");

  // Subtype A gets only the name and the audio channels; the RF and demodulator steps are skipped.
  if (tuner.GetSubType() != kSubTypeDorvexA) {
    using Id = TunerPropertyId;
    const struct {
      int index;
      TunerPropertyId property;
      int (TDorvexDevice::*update)(int32_t);
    } steps[] = {
        {TDorvexPreset::kRfFreq, Id::kDorvexFrequency, &TDorvexDevice::UpdateFrequency},
        {TDorvexPreset::kRfLoFreq, Id::kDorvexLoFrequency, &TDorvexDevice::UpdateLoFrequency},
        {TDorvexPreset::kRfLnb, Id::kDorvexLnb, &TDorvexDevice::UpdateLnb},
        {TDorvexPreset::kRfPolarisation, Id::kDorvexPolarisation, &TDorvexDevice::UpdatePolarisation},
        {TDorvexPreset::kDemodMode, Id::kDorvexDemodMode, &TDorvexDevice::UpdateDemodMode},
        {TDorvexPreset::kDemodRate, Id::kDorvexDemodRate, &TDorvexDevice::UpdateDemodRate},
        {TDorvexPreset::kDemodPunctureRate, Id::kDorvexDemodPunctureRate, &TDorvexDevice::UpdateDemodPunctureRate},
    };
    for (const auto& step : steps) {
      const int32_t value = preset.GetValue(step.index);
      r = (device.*step.update)(value);
      if (r != kErrSuccess) return r;
      tuner.CacheIntValue(NameOf(step.property), 0, value);
      NotifyValueWritten(tuner, "", NameOf(step.property), std::to_string(value), "");
    }
  }

  // Audio channels run from 1 to kChannelCount. A negative mode skips the channel entirely. Mode 0
  // writes only the mode, then breaks. A positive mode writes all four values, each pushed with
  // its channel number.
  for (int k = 1; k <= TDorvexPreset::kChannelCount; ++k) {
    const auto values = preset.Audio(k).Values();
    const int32_t mode = values[TDorvexAudio::kMode];
    if (mode < 0) continue;
    const struct {
      int index;
      TunerPropertyId property;
      int (TDorvexDevice::*set)(int32_t, int);
    } steps[] = {
        {TDorvexAudio::kMode, TunerPropertyId::kDorvexAudioMode, &TDorvexDevice::SetAudioMode},
        {TDorvexAudio::kLevel, TunerPropertyId::kDorvexAudioLevel, &TDorvexDevice::SetAudioLevel},
        {TDorvexAudio::kOut, TunerPropertyId::kDorvexAudioOut, &TDorvexDevice::SetAudioOut},
        {TDorvexAudio::kPidmodePid, TunerPropertyId::kDorvexAudioPidmodePid, &TDorvexDevice::SetAudioPidmodePid},
    };
    for (const auto& step : steps) {
      if (step.index != TDorvexAudio::kMode && mode == 0) break;  // a channel switched off
      const int32_t value = values[step.index];
      r = (device.*step.set)(value, k);
      if (r != kErrSuccess) return r;
      tuner.CacheIntValue(NameOf(step.property), k, value);
      NotifyValueWritten(tuner, "", NameOf(step.property), std::to_string(value), std::to_string(k));
    }
  }
  return kErrSuccess;
}

int TBookingThread::StartBooking() {
  const TunerPtr tuner = booking_->GetTuner();
  if (!tuner || !LinkAndClaimTuner(tuner)) return kRefused;
  // This device serves the recall. PrepareBooking opens its own device and links and claims the
  // tuner again.
  std::unique_ptr<TBaseDevice> device = CreateDevice(*tuner);
  // Without a device r starts as kRefused; a preparation that follows overwrites r with its own
  // result.
  int r = device ? kErrSuccess : kRefused;
  // Prepared means "this booking's values are in the slot" only while no
  // other booking's preparation has overwritten them since.
  if (booking_->GetState() != bsPrepared || !IsStagedBooking(*tuner, *booking_)) r = PrepareBooking();
  // With a slot number above 0 the staged preset must be recalled to take effect. With 0 the
  // prepared values are already live, and r is the preparation's result.
  const int nr = tuner->BookingPresetNr();
  if (nr > 0) {
    if (r == kErrSuccess && !device) r = kRefused;  // the interface went after the preparation
    if (r == kErrSuccess) {
      try {
        r = RecallStagedPreset(*tuner, *device, nr);
      } catch (const std::exception& error) {
        AccessLog("Booking " + booking_->Id() + ": start failed: " + error.what());
        r = kRefused;
      }
    }
    // bsStartFailed is set only in this branch. When the slot number is 0 and the start fails, the
    // booking keeps the state the preparation gave it.
    if (r != kErrSuccess) booking_->SetState(bsStartFailed);
  }
  device.reset();
  if (r == kErrSuccess) {
    tuner->SetState(kTunerRunning);
    booking_->SetState(bsRunning);
    NotifyTunerState(tuner->Id(), tuner->GetState());
  } else {
    tuner->RemoveBooking(booking_);
    SendNotification(vocab::kPushErrorStartBooking,
                     Pairs(vocab::kKeyBookingId, booking_->Id(), vocab::kKeyError, tuner->GetErrorText(r)));
  }
  NotifyBookingState(booking_->Id(), booking_->GetState());
  return r;
}

// Open and remote mode are needed again because the preparation closed its own device.
int TBookingThread::RecallStagedPreset(TBaseTuner& tuner, TBaseDevice& device, int preset_nr) {
  int r = device.Open();
  if (r == kErrSuccess) r = device.SetRemoteMode(true);
  if (r == kErrSuccess) r = device.ActivatePreset(preset_nr);
  if (r != kErrSuccess) return r;
  // The cache holds the recalled values before a client that follows the
  // push reads them.
  tuner.PresetRecalled(preset_nr);
  SendNotification(vocab::kPushRecalled, Pairs(vocab::kKeyObject, vocab::kObjectTunerState, vocab::kKeyTunerId,
                                               tuner.Id(), vocab::kKeyPresetId, std::to_string(preset_nr)));
  return kErrSuccess;
}

// Without an argument it stops this thread's booking; StopConflicting passes other bookings. It
// does nothing when the booking is not linked to its tuner, so a second stop is harmless.
void TBookingThread::StopBooking(const BookingPtr& booking) {
  const BookingPtr& b = booking ? booking : booking_;
  const TunerPtr tuner = b->GetTuner();
  if (!tuner || !tuner->HasBooking(b)) return;
  tuner->RemoveBooking(b);
  if (tuner->IsIdle()) RestoreTunerName(*tuner);
  b->SetState(bsWaiting);
  // The state is set to waiting before the next run is computed, so the scheduler finds the
  // booking with its new run.
  b->ComputeNextRun();
  // The tuner's state is worked out again from the bookings still linked to it.
  tuner->UpdateState(Bookings);
  NotifyTunerState(tuner->Id(), tuner->GetState());
  NotifyBookingState(b->Id(), b->GetState());
}

// A failure here is not reported: the stop completes all the same.
void TBookingThread::RestoreTunerName(TBaseTuner& tuner) {
  std::unique_ptr<TBaseDevice> device = CreateDevice(tuner);
  if (!device) return;
  // Where bookings stage into the live settings, the name overwrites the
  // staged values.
  if (tuner.BookingPresetNr() == 0) RecordStagedBooking(tuner, nullptr);
  const std::string name = tuner.GetText(TElement::kName);
  try {
    int r = device->Open();
    if (r == kErrSuccess) r = device->SetRemoteMode(true);
    if (r != kErrSuccess) return;
    // Ferolo is the default property; a Dorvex device replaces it. A device of neither family
    // keeps r from SetRemoteMode and caches the name under the Ferolo property.
    TunerPropertyId name_property = TunerPropertyId::kFeroloName;
    if (auto* ferolo = dynamic_cast<TFeroloDevice*>(device.get())) r = ferolo->SetName(name);
    if (auto* dorvex = dynamic_cast<TDorvexDevice*>(device.get())) {
      r = dorvex->SetName(name);
      name_property = TunerPropertyId::kDorvexName;
    }
    if (r == kErrSuccess) tuner.CacheValue(NameOf(name_property), 0, name);
  } catch (const std::exception& error) {
    AccessLog("Tuner " + tuner.Id() + ": restoring its name failed: " + error.what());
  }
}

// Works on a copy of the links. A conflicting booking is stopped only after its Running flag has
// been claimed. One held by another thread makes the result false, which LinkAndClaimTuner treats
// as a refusal, while the bookings already stopped stay stopped.
bool TBookingThread::StopConflicting() {
  const TunerPtr tuner = booking_->GetTuner();
  if (!tuner) return true;
  std::vector<BookingPtr> linked;
  {
    auto links = tuner->LockBookings();
    linked = *links;
  }
  // The conflicts are judged outside the links' lock: ConflictsWith takes
  // other bookings' and presets' locks.
  std::vector<BookingPtr> conflicting;
  for (const BookingPtr& other : linked) {
    if (other && other != booking_ && booking_->ConflictsWith(*other)) conflicting.push_back(other);
  }
  bool all_stopped = true;
  for (const BookingPtr& other : conflicting) {
    RunningClaim claim(*other);
    if (!claim.Held()) {
      all_stopped = false;
      continue;
    }
    StopBooking(other);
  }
  return all_stopped;
}

}  // namespace korvane
