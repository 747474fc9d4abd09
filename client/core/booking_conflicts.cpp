#include "client/core/booking_conflicts.h"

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

std::shared_ptr<TBooking> FindBooking(const std::string& id) {
  return std::dynamic_pointer_cast<TBooking>(FindElement(id, Bookings));
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

std::string ApplyConflicts(const ItemList& list) {
  for (const ElementPtr& element : Bookings.Snapshot()) {
    if (auto booking = std::dynamic_pointer_cast<TBooking>(element)) {
      booking->SetConflictExecuted(false);
      booking->SetConflictNotExecuted(false);
    }
  }
  std::string text;
  for (std::string rest : NumberedValues(list, vocab::kKeyConflictPrefix)) {
    std::string first_id;
    CutToken(rest, ',', first_id);
    const std::string second_id = Trim(rest);
    auto first = FindBooking(Trim(first_id));
    auto second = FindBooking(second_id);
    std::string line;
    if (first) {
      first->SetConflictExecuted(true);
      line = Quoted(first->GetText(TElement::kName));
    }
    if (second) {
      second->SetConflictNotExecuted(true);
      line += (first ? " mit " : "mit ") + Quoted(second->GetText(TElement::kName));
    }
    // Each pair ends its line, also when only one half is known.
    if (!line.empty()) text += line + "\r\n";
  }
  return text;
}

QCoro::Task<std::optional<std::string>> LoadConflicts(ServerLink& link) {
  std::optional<ItemList> reply = co_await link.SendAndWait(std::string(vocab::kCmdGetConflicts), {});
  if (!reply) co_return std::nullopt;
  co_return ApplyConflicts(*reply);
}

}  // namespace korvane
