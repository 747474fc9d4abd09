#include "server/commands.h"

#include "server/element_commands.h"
#include "server/poll_scan.h"
#include "server/property_commands.h"
#include "server/service.h"
#include "server/system_settings.h"

namespace korvane {

void RegisterCommands(TSrvMain& service) {
  RegisterElementCommands(service);
  RegisterPollScanCommands(service);
  RegisterSystemCommands(service);
  RegisterPropertyCommands(service);
}

}  // namespace korvane
