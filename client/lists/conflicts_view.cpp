/*
 * Reads the booking conflicts from the server and tells the operator the result in one message:
 * that they could not be read, that there are none, or the overlapping pairs. ShowConflicts does
 * this for any caller, while ConflictsView runs it from a menu action with the action disabled and
 * a busy cursor while the server is awaited.
 */
#include "client/lists/conflicts_view.h"

#include <QAction>
#include <QPointer>

#include "client/core/booking_conflicts.h"
#include "client/core/client_context.h"
#include "client/core/desk_state.h"
#include "client/core/server_link.h"
#include "client/core/user_prompts.h"
#include "client/widgets/flow_guards.h"
#include "platform/text_util.h"

namespace korvane {

namespace {

// The marks are new: the grid follows. Then the pairs, that there are none,
// or that the list could not be read.
void ShowResult(const std::optional<std::string>& text, UserPrompts& prompts) {
  if (!text) {
    // No reply is no all-clear.
    prompts.Inform(QStringLiteral("Die Buchungskonflikte konnten nicht gelesen werden."));
    return;
  }
  // A reply of only whitespace or control characters counts as no conflicts.
  if (Trim(ReplaceControlChars(*text)).empty()) {
    prompts.Inform(QStringLiteral("Keine Konflikte gefunden!"));
    return;
  }
  QString shown = QString::fromStdString(*text);
  // CRLF pairs become single line breaks before the text is shown.
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  prompts.Inform(QStringLiteral("Es gibt folgende Überschneidungen:\n") + shown.trimmed());
}

}  // namespace

QCoro::Task<> ShowConflicts(ServerLink& link, UserPrompts& prompts, DeskState* state) {
  std::optional<std::string> text;
  {
    // The block ends the busy cursor before the message box opens.
    BusyCursor busy;
    text = co_await LoadConflicts(link, state);
  }
  ShowResult(text, prompts);
}

ConflictsView::ConflictsView(ClientContext& context, QAction& action, QObject* parent)
    : QObject(parent), context_(context), action_(action) {
  connect(&action_, &QAction::triggered, this, [this] { Show(); });
}

QCoro::Task<> ConflictsView::Show() {
  // Becomes null if the view is destroyed during the await.
  QPointer<ConflictsView> self(this);
  FlowGuard flow(*this, running_);
  if (!flow.Started()) co_return;
  flow.Disable(&action_);
  std::optional<std::string> text;
  {
    BusyCursor busy;
    text = co_await LoadConflicts(context_.link, &context_.state);
  }
  if (!self) co_return;  // the window closed meanwhile
  ShowResult(text, context_.prompts);
}

}  // namespace korvane
