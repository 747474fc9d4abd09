#pragma once
// The element commands of the line service: "add", "del", "write", "read",
// "get ids", "get timestamp" and "get conflicts". Each handler answers the
// asking client and then pushes what changed to every client (a reply is
// always queued before the pushes of its command).
//
// A client's element list is checked whole before anything is applied: a
// list the element can never take (an invalid id, a mask that is no binary
// number, another family's type word, an unknown interface kind, an address
// that cannot be reached, a tuner id that stays taken) is answered 400 and
// changes nothing; 403 means only that the element was changed by someone
// since the client read it.
#include "server/service_parts.h"

namespace korvane {

void RegisterElementCommands(CommandRegistry& commands, ElementStore& store, ServiceLog& log);

}  // namespace korvane
