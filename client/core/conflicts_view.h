#pragma once
// Booking conflicts as the server reports them: pairs of booking ids
// ("Count", "Conflict<i>" = "<first>,<second>"). The first booking of a
// pair runs (ConflictExecuted), the second does not (ConflictNotExecuted);
// the booking grid colours them. "Buchungs&konflikte" (Ctrl+K) shows the
// pairs as text.
#include <optional>
#include <string>

#include "platform/item_list.h"

namespace korvane {

class ServerLink;
class UserPrompts;

// Clears every booking's two marks, sets them from the list, and returns one
// line per pair: "\"<first name>\" mit \"<second name>\"\r\n"; a booking the
// client does not hold is left out of the marks and the line.
std::string ApplyConflicts(const ItemList& list);

// "get conflicts" and ApplyConflicts; none (marks unchanged) without reply.
std::optional<std::string> LoadConflicts(ServerLink& link);

// The menu command: reads the list and shows the pairs, that there are
// none, or that the list could not be read.
void ShowConflicts(ServerLink& link, UserPrompts& prompts);

}  // namespace korvane
