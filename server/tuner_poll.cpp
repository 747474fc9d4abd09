/*
 * Runs one poll step. It takes the first tuner id off the queue, looks the tuner up and probes its
 * interface without any server lock. It then hands what it learnt about reachability to the
 * take-in, together with the interface it probed.
 */
#include "server/tuner_poll.h"

#include "model/interface_errors.h"
#include "model/global_lists.h"
#include "model/tuner.h"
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

// Only a device that does not answer makes a tuner unreachable; other
// errors tell nothing.
TunerFindings FindingsOf(int error) {
  TunerFindings findings;
  if (IsUnreachableCode(error)) {
    findings.Reached(false);
  } else if (error == 0) {
    findings.Reached(true);
  }
  return findings;
}

}  // namespace

bool PollNextTuner(PollQueue& queue, TunerTakeIn& take_in, const PollLog& log) {
  const std::shared_ptr<TString> id = TakeFirst(queue);
  if (!id) return false;
  const TunerPtr tuner = std::dynamic_pointer_cast<TBaseTuner>(FindElement(id->GetText(), Tuners));
  if (!tuner) return true;  // deleted meanwhile
  const InterfacePtr probed = tuner->GetInterface();
  const ProbeResult probe = ProbeTuner(probed);
  if (!probe.exception.empty() && log) log("Poll of tuner " + tuner->Id() + ": " + probe.exception);
  take_in.TakeIn(tuner, probed.get(), FindingsOf(probe.error));
  return true;
}

}  // namespace korvane
