#pragma once
// The tuner property commands: "get ferolo", "set ferolo", "get dorvex" and
// "set dorvex" run on worker threads (property_workers.h); each finds its
// tuner under the read side of the server lock and talks to it without
// any lock of the lists, so nothing but requests to the same port or host
// waits for its exchange. "recall ferolo" runs on the connection thread
// without the server lock. The get and set flow is property_flow.h, over
// the families' property tables.
#include "server/service_parts.h"

namespace korvane {

class TrackedThreads;
class TSystemSettings;

void RegisterPropertyCommands(CommandRegistry& commands, ElementStore& store, TSystemSettings& settings,
                              TrackedThreads& threads, ServiceLog& log);

}  // namespace korvane
