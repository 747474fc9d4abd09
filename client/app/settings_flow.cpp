#include "client/app/settings_flow.h"

#include <QStringList>

#include "client/core/client_context.h"
#include "client/core/server_settings.h"
#include "client/core/user_prompts.h"

namespace korvane {

namespace {

QString FromUtf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QString Describe(const ServerSettingFailure& failure) {
  const QString why = failure.error.empty() ? QStringLiteral("keine Antwort vom Server") : FromUtf8(failure.error);
  return QStringLiteral("„%1“ (%2)").arg(FromUtf8(failure.label), why);
}

QString CannotOpenMessage(const ServerLink& link, const ServerSettingFailure& failure) {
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

std::unique_ptr<SettingsSession> SettingsSession::Open(QWidget* parent, ClientContext& context,
                                                       TfrmSettings::SchupoTest test_schupo) {
  ServerSettingFailure failure;
  const std::optional<ServerSettings> server = ReadServerSettings(context.link, &failure);
  if (!server) {
    context.prompts.Warn(CannotOpenMessage(context.link, failure));
    return nullptr;
  }
  return std::unique_ptr<SettingsSession>(new SettingsSession(parent, context, *server, std::move(test_schupo)));
}

SettingsSession::SettingsSession(QWidget* parent, ClientContext& context, const ServerSettings& server,
                                 TfrmSettings::SchupoTest test_schupo)
    : context_(context),
      hold_(context.link.HoldPushes()),
      dialog_(std::make_unique<TfrmSettings>(context.settings, server, context.prompts, std::move(test_schupo),
                                             parent)) {}

bool SettingsSession::Finish() {
  if (dialog_->result() != QDialog::Accepted) return false;
  dialog_->TakeOver(context_.settings);
  const std::vector<ServerSettingFailure> refused =
      SendChangedServerSettings(context_.link, dialog_->ShownServerSettings(), dialog_->EditedServerSettings());
  if (!refused.empty()) context_.prompts.Warn(RefusedMessage(refused));
  return true;
}

bool RunSettingsDialog(QWidget* parent, ClientContext& context, TfrmSettings::SchupoTest test_schupo) {
  std::unique_ptr<SettingsSession> session = SettingsSession::Open(parent, context, std::move(test_schupo));
  if (!session) return false;
  session->Dialog().exec();
  return session->Finish();
}

}  // namespace korvane
