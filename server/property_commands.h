#pragma once
// The tuner property commands: "get ferolo", "set ferolo", "get dorvex" and
// "set dorvex" run on worker threads (property_workers.h), each under the
// read side of the server lock for its whole request; "recall ferolo" runs
// on the connection thread without the server lock. The get and set flow
// is property_flow.h, over the families' property tables.
#include "server/service_parts.h"

namespace korvane {

class TrackedThreads;
class TSystemSettings;

void RegisterPropertyCommands(CommandRegistry& commands, ElementStore& store, TSystemSettings& settings,
                              TrackedThreads& threads, ServiceLog& log);

}  // namespace korvane
