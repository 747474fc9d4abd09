#include "server/commands.h"

#include "server/element_commands.h"
#include "server/poll_scan.h"
#include "server/property_commands.h"
#include "server/service.h"
#include "server/system_settings.h"

namespace korvane {

// Each family is given the parts of the service it uses (service_parts.h).
void RegisterCommands(TSrvMain& service) {
  RegisterElementCommands(service, service, service);
  RegisterPollScanCommands(service, service, service);
  RegisterSystemCommands(service, service, service);
  RegisterPropertyCommands(service, service, service, service.Threads(), service);
}

}  // namespace korvane
