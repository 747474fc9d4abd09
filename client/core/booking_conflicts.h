#pragma once
// Booking conflicts as the server reports them: pairs of booking ids
// ("Count", "Conflict<i>" = "<first>,<second>"). The first booking of a
// pair runs (ConflictExecuted), the second does not (ConflictNotExecuted);
// the booking grid colours them.
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "platform/item_list.h"

namespace korvane {

class ServerLink;

// Clears every booking's two marks, sets them from the list, and returns one
// line per pair: "\"<first name>\" mit \"<second name>\"\r\n"; a booking the
// client does not hold is left out of the marks and the line.
std::string ApplyConflicts(const ItemList& list);

// "get conflicts" and ApplyConflicts; none (marks unchanged) without reply.
QCoro::Task<std::optional<std::string>> LoadConflicts(ServerLink& link);

}  // namespace korvane
