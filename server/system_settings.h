#pragma once
// The commands "system get" and "system set": the server's settings in
// section [global] of the ini file, read and changed by the clients'
// settings dialog (server/system_properties.h holds the rules).
namespace korvane {

class TSrvMain;

void RegisterSystemCommands(TSrvMain& service);

}  // namespace korvane
