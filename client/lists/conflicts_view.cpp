#include "client/lists/conflicts_view.h"

#include "client/core/booking_conflicts.h"
#include "client/core/server_link.h"
#include "client/core/user_prompts.h"
#include "platform/text_util.h"

namespace korvane {

QCoro::Task<> ShowConflicts(ServerLink& link, UserPrompts& prompts) {
  const std::optional<std::string> text = co_await LoadConflicts(link);
  if (!text) {
    // No reply is no all-clear.
    prompts.Inform(QStringLiteral("Die Buchungskonflikte konnten nicht gelesen werden."));
    co_return;
  }
  if (Trim(ReplaceControlChars(*text)).empty()) {
    prompts.Inform(QStringLiteral("Keine Konflikte gefunden!"));
    co_return;
  }
  QString shown = QString::fromStdString(*text);
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  prompts.Inform(QStringLiteral("Es gibt folgende Überschneidungen:\n") + shown.trimmed());
}

}  // namespace korvane
