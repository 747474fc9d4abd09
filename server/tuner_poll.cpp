#include "server/tuner_poll.h"

#include "model/interface_errors.h"
#include "model/global_lists.h"
#include "model/tuner.h"
#include "server/tcp_answer.h"
#include "server/tuner_probe.h"

namespace korvane {
namespace {

std::shared_ptr<TString> TakeFirst(PollQueue& queue) {
  auto items = queue.Lock();
  if (items->empty()) return nullptr;
  std::shared_ptr<TString> first = items->front();
  items->erase(items->begin());
  return first;
}

void ApplyProbe(const TunerPtr& tuner, int error) {
  bool changed = false;
  if (IsUnreachableCode(error) && tuner->GetState() != kTunerUnreachable) {
    tuner->SetState(kTunerUnreachable);
    changed = true;
  } else if (error == 0 && tuner->GetState() == kTunerUnreachable) {
    tuner->UpdateState(Bookings);
    changed = true;
  }
  if (changed && Tuners.Contains(tuner)) NotifyTunerState(tuner->Id(), tuner->GetState());
}

}  // namespace

bool PollNextTuner(PollQueue& queue, const PollLog& log) {
  const std::shared_ptr<TString> id = TakeFirst(queue);
  if (!id) return false;
  const TunerPtr tuner = std::dynamic_pointer_cast<TBaseTuner>(FindElement(id->GetText(), Tuners));
  if (!tuner) return true;  // deleted meanwhile
  const InterfacePtr probed = tuner->GetInterface();
  const ProbeResult probe = ProbeTuner(probed);
  if (!probe.exception.empty() && log) log("Poll of tuner " + tuner->Id() + ": " + probe.exception);
  tuner->TakeIn(probed.get(), [&] { ApplyProbe(tuner, probe.error); });
  return true;
}

}  // namespace korvane
