/*
 * Runs the settings dialog as a session. Open reads the server's settings over the link; when they
 * cannot be had, it warns and returns none. Otherwise it builds the session, which holds the
 * link's pushes back for its whole life and owns the dialog. Show opens the dialog and resumes
 * once it has finished. Finish acts only on OK: it copies the choices into the context's settings,
 * sends the changed server settings, and names every refused one in a single warning.
 */
#include "client/app/settings_flow.h"

#include <QStringList>

#include <qcoro/qcorosignal.h>

#include "client/widgets/flow_guards.h"
#include "client/core/client_context.h"
#include "client/core/server_settings.h"
#include "client/core/user_prompts.h"

namespace korvane {

namespace {

QString FromUtf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QString Describe(const ServerSettingFailure& failure) {
  // An empty error text means the server gave no answer, so the message says that instead of
  // showing empty brackets, e.g. „label“ (keine Antwort vom Server).
  const QString why = failure.error.empty() ? QStringLiteral("keine Antwort vom Server") : FromUtf8(failure.error);
  return QStringLiteral("„%1“ (%2)").arg(FromUtf8(failure.label), why);
}

QString CannotOpenMessage(const ServerLink& link, const ServerSettingFailure& failure) {
  // With the link down, the failed setting is not named, since the missing connection is the
  // reason.
  if (!link.IsConnected()) {
    return QStringLiteral(
        "Die Einstellungen können nicht geöffnet werden: keine Verbindung zum Server.");
  }
  return QStringLiteral("Die Einstellungen können nicht geöffnet werden: der Server hat die Einstellung %1 "
                        "nicht geliefert.")
      .arg(Describe(failure));
}

QString RefusedMessage(const std::vector<ServerSettingFailure>& failures) {
  QStringList lines;
  for (const ServerSettingFailure& failure : failures) lines << QStringLiteral("- ") + Describe(failure);
  return QStringLiteral("Diese Servereinstellungen wurden nicht übernommen:\n") + lines.join('\n');
}

}  // namespace

QCoro::Task<std::unique_ptr<SettingsSession>> SettingsSession::Open(QWidget* parent_widget, ClientContext& context,
                                                                   TfrmSettings::SchupoTest test_schupo) {
  // The QPointer turns null if the parent window is destroyed during the read; has_parent tells a
  // window that went away from none given at all.
  QPointer<QWidget> parent(parent_widget);
  const bool has_parent = parent_widget != nullptr;
  ServerSettingsRead read;
  {
    BusyCursor busy;
    read = co_await ReadServerSettings(context.link);
  }
  // When the program is closing or the parent went away, Open returns none without a warning, so
  // nothing appears over a window that is going.
  if (context.closing || (has_parent && !parent)) co_return std::unique_ptr<SettingsSession>();
  if (!read.settings) {
    context.prompts.Warn(CannotOpenMessage(context.link, read.failure));
    co_return std::unique_ptr<SettingsSession>();
  }
  co_return std::unique_ptr<SettingsSession>(
      new SettingsSession(parent, context, *read.settings, std::move(test_schupo)));
}

// hold_ is built before dialog_, so pushes are already held back while the dialog fills, and stay
// held until the session is destroyed.
SettingsSession::SettingsSession(QWidget* parent, ClientContext& context, const ServerSettings& server,
                                 TfrmSettings::SchupoTest test_schupo)
    : context_(context),
      hold_(context.link.HoldPushes()),
      dialog_(new TfrmSettings(context.settings, server, context.prompts, std::move(test_schupo), parent)) {}

// When the parent has already deleted the dialog, data() is null and the delete does nothing.
SettingsSession::~SettingsSession() { delete dialog_.data(); }

QCoro::Task<> SettingsSession::Show() {
  QPointer<TfrmSettings> dialog = dialog_;
  dialog->open();
  // Resumed from the event loop, never inside the click that closed it.
  co_await qCoro(dialog.data(), &QDialog::finished);
}

QCoro::Task<bool> SettingsSession::Finish() {
  // Cancel, or a dialog that is gone, returns false before the settings are touched.
  if (!dialog_ || dialog_->result() != QDialog::Accepted) co_return false;
  dialog_->TakeOver(context_.settings);
  ClientContext& context = context_;
  const std::vector<ServerSettingFailure> refused = co_await SendChangedServerSettings(
      context.link, dialog_->ShownServerSettings(), dialog_->EditedServerSettings());
  // While the program is closing, the refusals go unreported.
  if (!refused.empty() && !context.closing) context.prompts.Warn(RefusedMessage(refused));
  co_return true;
}

}  // namespace korvane
