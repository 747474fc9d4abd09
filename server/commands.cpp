#include "server/commands.h"

#include "server/service.h"

namespace korvane {

void RegisterCommands(TSrvMain& /*service*/) {
  // One line per command family, e.g. RegisterElementCommands(service);
}

}  // namespace korvane
