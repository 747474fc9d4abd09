#pragma once
// The commands "poll tuner", "scan tuner" and "scan running". The steps
// they start run on the poll timer's ticks of the service: the poll of the
// next queued tuner and one step of a running address scan
// (server/tuner_poll.h and tuner_scan.h).
#include "server/service_parts.h"

namespace korvane {

void RegisterPollScanCommands(CommandRegistry& commands, PollControl& polling, ServiceLog& log);

}  // namespace korvane
