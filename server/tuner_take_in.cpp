#include "server/tuner_take_in.h"

#include <mutex>
#include <string>
#include <utility>

#include "model/global_lists.h"
#include "protocol/line_format.h"
#include "protocol/vocabulary.h"
#include "server/tcp_answer.h"
#include "server/tcp_message.h"

namespace korvane {
namespace {

void PushTunerState(Lines& lines, const TBaseTuner& tuner) {
  lines.push_back(NotificationLine(vocab::kPushTunerState, TunerStatePairs(tuner.Id(), tuner.GetState())));
}

// A tuner that cannot be reached enters state 4 once; one in state 4 that
// answered takes its state from its bookings (it keeps 4 while a booking
// is still linked to it).
void TakeReachability(TBaseTuner& tuner, bool reachable, Lines& lines) {
  const bool unreachable_now = tuner.GetState() == kTunerUnreachable;
  if (!reachable) {
    if (unreachable_now) return;
    tuner.SetState(kTunerUnreachable);  // empties the value cache
    PushTunerState(lines, tuner);
    return;
  }
  if (!unreachable_now) return;
  tuner.UpdateState(Bookings);
  if (tuner.GetState() != kTunerUnreachable) PushTunerState(lines, tuner);
}

void TakeReceptionFollowUps(TBaseTuner& tuner, const TunerFindings& findings) {
  if (findings.RdsToReadAgain()) {
    if (auto* ferolo = dynamic_cast<TFeroloTuner*>(&tuner)) ferolo->Rds().ResetReadTimes();
  }
  if (findings.ReceptionWasChanged()) tuner.ReceptionChanged();
}

void TakeRds(TBaseTuner& tuner, const TunerFindings& findings) {
  const auto& read = findings.Rds();
  auto* ferolo = dynamic_cast<TFeroloTuner*>(&tuner);
  if (!read || !read->data || ferolo == nullptr) return;
  ferolo->Rds().TakeBack(*read->data, read->started);
}

TStringArray ChangedPairs(const TBaseTuner& tuner, const TunerFindings::WrittenValue& written) {
  return Pairs(vocab::kKeyObject, vocab::kObjectTunerState, vocab::kKeyTunerId, tuner.Id(), vocab::kKeyPresetId,
               written.preset_id, vocab::kKeyProperty, written.property, vocab::kKeyValue, written.value,
               vocab::kKeyChannel, written.channel);
}

void TakeValues(TBaseTuner& tuner, const TunerFindings& findings, Lines& lines) {
  for (const TunerFindings::ReadValue& read : findings.Reads()) {
    tuner.PutCachedValueIf(read.key, read.value, read.found);
  }
  for (const TunerFindings::WrittenValue& written : findings.Written()) {
    if (!tuner.PutCachedValueIf(written.key, written.value, written.found)) tuner.RemoveCachedValue(written.key);
    if (written.pushed) lines.push_back(NotificationLine(vocab::kPushChanged, ChangedPairs(tuner, written)));
  }
}

void TakeRecall(TBaseTuner& tuner, const TunerFindings& findings, Lines& lines) {
  const std::optional<int>& preset = findings.RecalledPreset();
  if (!preset) return;
  tuner.PresetRecalled(*preset);
  lines.push_back(NotificationLine(vocab::kPushRecalled,
                                   Pairs(vocab::kKeyObject, vocab::kObjectTunerState, vocab::kKeyTunerId, tuner.Id(),
                                         vocab::kKeyPresetId, std::to_string(*preset))));
}

// A preparation leaves a running tuner running.
void TakeBooking(TBaseTuner& tuner, const TunerFindings& findings, Lines& lines) {
  switch (findings.BookingAction()) {
    case TunerFindings::Booking::kNone:
      return;
    case TunerFindings::Booking::kPrepared:
      if (tuner.GetState() != kTunerRunning) tuner.SetState(kTunerPrepared);
      break;
    case TunerFindings::Booking::kStarted:
      tuner.SetState(kTunerRunning);
      break;
  }
  PushTunerState(lines, tuner);
}

void Apply(TBaseTuner& tuner, const TunerFindings& findings, Lines& lines) {
  if (findings.Reachable()) TakeReachability(tuner, *findings.Reachable(), lines);
  TakeReceptionFollowUps(tuner, findings);
  TakeRds(tuner, findings);
  TakeValues(tuner, findings, lines);
  TakeRecall(tuner, findings, lines);
  TakeBooking(tuner, findings, lines);
}

}  // namespace

// The lines are queued under the read side, so a change taken over later
// is announced after them (line_order.h); they reach the sockets once the
// lock is let go.
bool TunerTakeIn::TakeIn(const TunerPtr& tuner, const TComInterface* used, const TunerFindings& findings,
                         Lines lines) {
  std::shared_ptr<const std::function<void(const TBaseTuner&, const TunerFindings&)>> hook;
  {
    std::lock_guard lock(hook_mutex_);
    hook = hook_;
  }
  if (hook && *hook) (*hook)(*tuner, findings);
  // Queued under the lock, written to the sockets after it.
  const QueueBatch written_after;
  ReadGuard read(server_lock_);
  bool taken = false;
  tuner->TakeIn(used, [&] {
    if (!Tuners.Contains(tuner)) return;  // gone: nothing of it is told
    Apply(*tuner, findings, lines);
    taken = true;
  });
  order_.Send(std::move(lines));
  return taken;
}

// Alone among the tuner's take-ins, so that its state and its push keep
// their order with theirs; the road is the tuner's own (it changes only
// under the write side).
void TunerTakeIn::Released(const TunerPtr& tuner) {
  const QueueBatch written_after;
  ReadGuard read(server_lock_);
  Lines lines;
  tuner->TakeIn(tuner->GetInterface().get(), [&] {
    if (!Tuners.Contains(tuner)) return;
    tuner->UpdateState(Bookings);
    PushTunerState(lines, *tuner);
  });
  order_.Send(std::move(lines));
}

void TunerTakeIn::SetBeforeTakeInHookForTest(
    std::function<void(const TBaseTuner& tuner, const TunerFindings& findings)> hook) {
  auto shared = hook ? std::make_shared<const std::function<void(const TBaseTuner&, const TunerFindings&)>>(
                           std::move(hook))
                     : nullptr;
  std::lock_guard lock(hook_mutex_);
  hook_ = std::move(shared);
}

}  // namespace korvane
