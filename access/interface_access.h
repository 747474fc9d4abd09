#pragma once
// Registers the server's access classes with the model's interface factory,
// so every interface the model creates (tuners loaded from the ini file,
// scan cursors, clones) is one that can talk to a tuner. The server calls it
// at start, before any interface exists; the operator client never does and
// so never links the access libraries.
namespace korvane {

void InstallInterfaceAccess();

}  // namespace korvane
