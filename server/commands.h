#pragma once
// Registers the handlers of every command family with the service. Each
// family (element commands, tuner property commands, polling and scanning,
// system settings) has a Register function in its own file, which takes the
// parts of the service it uses, and one line in RegisterCommands. A command
// of the table without a handler answers 401 "unknown command/subcommand".
namespace korvane {

class TSrvMain;

void RegisterCommands(TSrvMain& service);

}  // namespace korvane
