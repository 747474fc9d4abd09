#include "server/tuner_request.h"

#include <mutex>

#include "model/interface_errors.h"
#include "model/global_lists.h"
#include "protocol/line_format.h"
#include "protocol/vocabulary.h"

namespace korvane {
namespace {

// Serialises the reachability changes of the property requests, so that
// of several requests that find a tuner gone (or back) at once exactly one
// changes its state and pushes it.
std::mutex& ReachabilityMutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

TTunerRequest::TTunerRequest(CommandRequest& request, TunerFamily family)
    : request_(request), family_(family), tuner_id_(request.ParamLower(vocab::kKeyTunerId)) {}

bool TTunerRequest::FindTuner() {
  tuner_ = std::dynamic_pointer_cast<TBaseTuner>(FindElement(tuner_id_, Tuners));
  if (!tuner_) {
    Answer(kCodeNotFound);
    return false;
  }
  const bool ferolo = dynamic_cast<TFeroloTuner*>(tuner_.get()) != nullptr;
  if (ferolo != (family_ == TunerFamily::kFerolo)) {
    Answer(kCodeWrongTunerType);
    return false;
  }
  interface_ = tuner_->GetInterface();
  return true;
}

bool TTunerRequest::Reach(TBaseDevice& device) {
  const int code = device.Connect();
  if (IsUnreachableCode(code)) {
    TakeIn([this] { MarkUnreachable(); });
    Answer(kCodeNoSuchTuner);
    return false;
  }
  if (code != kErrSuccess) {
    Answer(kCodeUnknownError);
    return false;
  }
  TakeIn([this] { MarkReachable(); });
  return true;
}

// A deleted tuner is told nothing more: it leaves the list in one step
// against a take-in (TBaseTuner::LeaveList), so a take-in that finds it
// listed runs wholly before the live lists let it go.
bool TTunerRequest::TakeIn(const std::function<void()>& take_in) {
  bool taken = false;
  tuner_->TakeIn(interface_.get(), [&] {
    if (!Tuners.Contains(tuner_)) return;
    take_in();
    taken = true;
  });
  return taken;
}

void TTunerRequest::MarkUnreachable() {
  std::lock_guard lock(ReachabilityMutex());
  if (tuner_->GetState() == kTunerUnreachable) return;
  tuner_->SetState(kTunerUnreachable);  // empties the value cache
  Push(vocab::kPushTunerState, TunerStatePairs(tuner_->Id(), kTunerUnreachable));
}

// A tuner that still holds linked bookings keeps state 4 (its bookings
// decide its state); only a real change is pushed.
void TTunerRequest::MarkReachable() {
  std::lock_guard lock(ReachabilityMutex());
  if (tuner_->GetState() != kTunerUnreachable) return;
  tuner_->UpdateState(Bookings);
  const int32_t state = tuner_->GetState();
  if (state != kTunerUnreachable) {
    Push(vocab::kPushTunerState, TunerStatePairs(tuner_->Id(), state));
  }
}

void TTunerRequest::AnswerDeviceError(int code, int device_code, TBaseDevice& device) {
  const std::string_view key = family_ == TunerFamily::kFerolo ? vocab::kKeyFeroloError : vocab::kKeyDorvexError;
  Answer(code, Pairs(key, device.GetErrorText(device_code)));
}

}  // namespace korvane
