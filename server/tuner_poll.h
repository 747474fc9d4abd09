#pragma once
// The poll step: probes the next tuner of the poll queue and keeps its
// reachability up to date. A tuner that cannot be reached (no device
// answered, its bus port cannot be opened: IsUnreachableCode) turns
// unreachable (state 4, value cache emptied); one in state 4 that answers
// again gets its state back from its bookings. Each change is pushed as
// "tunerstate". Other errors change nothing.
//
// The probe takes no server lock: it works on its own reference to the
// tuner and to the tuner's interface, so a tuner deleted meanwhile lives on
// until the step is done. The outcome goes into the tuner through the
// take-in (tuner_take_in.h): only while the tuner is still listed and
// reached through the interface it probed (a tuner given another address
// meanwhile keeps its state until its next poll), its state computed from
// the bookings as they are then.
#include <functional>
#include <memory>
#include <string>

#include "model/t_string.h"
#include "server/tuner_take_in.h"
#include "platform/thread_list.h"

namespace korvane {

using PollQueue = ThreadList<std::shared_ptr<TString>>;
using PollLog = std::function<void(std::string line)>;

// True when it took an id off the queue (also for a tuner deleted
// meanwhile, which is skipped); false when the queue was empty. `log`
// receives a line when a probe raised an exception.
bool PollNextTuner(PollQueue& queue, TunerTakeIn& take_in, const PollLog& log = {});

}  // namespace korvane
