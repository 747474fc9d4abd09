#pragma once
// The commands "system get" and "system set": the server's settings in
// section [global] of the ini file, read and changed by the clients'
// settings dialog (server/system_properties.h holds the rules).
#include "server/service_parts.h"

namespace korvane {

class TSystemSettings;

void RegisterSystemCommands(CommandRegistry& commands, TSystemSettings& settings, ServiceLog& log);

}  // namespace korvane
