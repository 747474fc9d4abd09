/*
 * Turns the server's conflict list into marks on the bookings and into readable text.
 * ApplyConflicts clears both marks on every booking, then reads Conflict1 through Conflict<Count>,
 * marking the first id of each pair as executed and the second as not executed. LoadConflicts
 * sends the request and applies the reply. ShowConflicts turns the result into one of three
 * messages.
 */
#include "client/core/conflicts_view.h"

#include "client/core/server_link.h"
#include "client/app/user_prompts.h"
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
  // Pairs are numbered from 1; a Count of 0 or below reads no pair, so all marks stay cleared.
  const int count = TextToInt(list.Value(vocab::kKeyCount), 0);
  for (int i = 1; i <= count; ++i) {
    std::string rest = list.Value(vocab::ConflictKey(i));
    std::string first_id;
    // The first id is what comes before the comma, trimmed; the rest after it, trimmed, is the
    // second id.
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
      // With the first booking unknown, the line starts at "mit", e.g. mit "Nacht".
      line += (first ? " mit " : "mit ") + Quoted(second->GetText(TElement::kName));
    }
    // Each pair ends its line, also when only one half is known.
    if (!line.empty()) text += line + "\r\n";
  }
  return text;
}

std::optional<std::string> LoadConflicts(ServerLink& link) {
  link.ChangePendingCount(1);
  std::optional<ItemList> reply = link.SendAndWait(vocab::kCmdGetConflicts, nullptr);
  if (!reply) return std::nullopt;
  return ApplyConflicts(*reply);
}

void ShowConflicts(ServerLink& link, UserPrompts& prompts) {
  const std::optional<std::string> text = LoadConflicts(link);
  if (!text) {
    // No reply is no all-clear.
    prompts.Inform(QStringLiteral("Die Buchungskonflikte konnten nicht gelesen werden."));
    return;
  }
  // A text of only control characters and blanks counts as no conflicts.
  if (Trim(ReplaceControlChars(*text)).empty()) {
    prompts.Inform(QStringLiteral("Keine Konflikte gefunden!"));
    return;
  }
  QString shown = QString::fromStdString(*text);
  // Line ends become plain newlines for the message box, and the trailing one is trimmed.
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  prompts.Inform(QStringLiteral("Es gibt folgende Überschneidungen:\n") + shown.trimmed());
}

}  // namespace korvane
