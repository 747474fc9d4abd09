#pragma once
// Booking conflicts as the server reports them: pairs of booking ids
// ("Count", "Conflict<i>" = "<first>,<second>"). The first booking of a
// pair runs (ConflictExecuted), the second does not (ConflictNotExecuted);
// the booking grid colours them.
#include <optional>
#include <string>
#include <unordered_set>

#include <qcoro/qcorotask.h>

#include "platform/item_list.h"

namespace korvane {

class DeskState;
class ServerLink;

// The conflict marks of the client's bookings. After its first list it
// remembers which bookings carry a mark, so a new list touches those and
// the ones it names, not every booking: a booking change brings a new list
// each time.
class ConflictMarks {
 public:
  // Clears the marks, sets them from the list, and returns one line per
  // pair: "\"<first name>\" mit \"<second name>\"\r\n"; a booking the client
  // does not hold is left out of the marks and the line.
  std::string Apply(const ItemList& list);

 private:
  void ClearMarks();

  std::unordered_set<std::string> marked_;  // ids
  bool swept_ = false;
};

// Apply with no memory: every booking's marks are cleared first.
std::string ApplyConflicts(const ItemList& list);

// "get conflicts" and the marks (through the state's, when given); none
// (marks unchanged) without reply.
QCoro::Task<std::optional<std::string>> LoadConflicts(ServerLink& link, DeskState* state = nullptr);

}  // namespace korvane
