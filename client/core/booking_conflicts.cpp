/*
 * Marks the bookings that the server reports in conflicting pairs. The first booking of each pair
 * is marked as executed and the second as not executed, and a text is built with one line per
 * pair. ClearMarks first undoes earlier marks. LoadConflicts fetches the list and applies it
 * through the desk state when one is given.
 */
#include "client/core/booking_conflicts.h"

#include "client/core/desk_state.h"
#include "client/core/numbered_items.h"
#include "client/core/server_link.h"
#include "model/booking.h"
#include "model/global_lists.h"
#include "model/text_helpers.h"
#include "protocol/line_format.h"
#include "protocol/vocabulary.h"
#include "platform/text_util.h"

namespace korvane {

namespace {

// The booking list holds bookings only.
std::shared_ptr<TBooking> FindBooking(const std::string& id) {
  return std::static_pointer_cast<TBooking>(FindElement(id, Bookings));
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

std::string ConflictMarks::Apply(const ItemList& list) {
  ClearMarks();
  std::string text;
  for (std::string rest : NumberedValues(list, vocab::kKeyConflictPrefix)) {
    std::string first_id;
    // Each value carries two ids around a comma. The part before it becomes the first id and the
    // rest becomes the second; both are trimmed.
    CutToken(rest, ',', first_id);
    const std::string second_id = Trim(rest);
    auto first = FindBooking(Trim(first_id));
    auto second = FindBooking(second_id);
    std::string line;
    if (first) {
      first->SetConflictExecuted(true);
      marked_.insert(first->Id());
      line = Quoted(first->GetText(TElement::kName));
    }
    if (second) {
      second->SetConflictNotExecuted(true);
      marked_.insert(second->Id());
      // Both halves known gives "A" mit "B"; only the second gives mit "B".
      line += (first ? " mit " : "mit ") + Quoted(second->GetText(TElement::kName));
    }
    // Each pair ends its line, also when only one half is known.
    if (!line.empty()) text += line + "\r\n";
  }
  return text;
}

void ConflictMarks::ClearMarks() {
  auto clear = [](const std::shared_ptr<TBooking>& booking) {
    booking->SetConflictExecuted(false);
    booking->SetConflictNotExecuted(false);
  };
  // The first call clears every booking. Later calls clear only the ids marked last time, and a
  // booking deleted meanwhile is skipped.
  if (!swept_) {
    for (const ElementPtr& element : Bookings.Snapshot()) clear(std::static_pointer_cast<TBooking>(element));
    swept_ = true;
  } else {
    for (const std::string& id : marked_) {
      if (auto booking = FindBooking(id)) clear(booking);
    }
  }
  marked_.clear();
}

// A fresh ConflictMarks is used on each call, so no marked ids carry over between calls.
std::string ApplyConflicts(const ItemList& list) { return ConflictMarks().Apply(list); }

QCoro::Task<std::optional<std::string>> LoadConflicts(ServerLink& link, DeskState* state) {
  std::optional<ItemList> reply = co_await link.SendAndWait(std::string(vocab::kCmdGetConflicts), {});
  // Without a reply, nullopt comes back and the existing marks stay as they were.
  if (!reply) co_return std::nullopt;
  co_return state ? state->ApplyConflicts(*reply) : ApplyConflicts(*reply);
}

}  // namespace korvane
