#pragma once
// The settings menu entry (mmFileSettingsClick) in three steps, each awaited
// by the main window's flow:
//
//   session = co_await SettingsSession::Open(window, context, test_schupo);
//   co_await session->Show();              // window-modal, until closed
//   if (co_await session->Finish()) { apply the settings }
//
// Open reads the server's five settings and fills the dialog; while the
// session lives the link's pushes are held back. Finish takes the
// operator's choices over into the context's TSettings and sends the
// server settings the operator changed. What the program does with the new
// settings (fonts, timers, colours) is the caller's; the settings file is
// written at close, as always.
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

#include "client/core/server_link.h"
#include "client/app/settings_dialog.h"

class QWidget;

namespace korvane {

class ClientContext;

class SettingsSession {
 public:
  // Reads the server's settings (one "system get" each) under the wait
  // cursor. When the link is down or one brings no reply or a refusal, the
  // dialog does not open: the operator is told why (unless the program is
  // closing) and none is returned.
  static QCoro::Task<std::unique_ptr<SettingsSession>> Open(QWidget* parent, ClientContext& context,
                                                           TfrmSettings::SchupoTest test_schupo);
  ~SettingsSession();
  SettingsSession(const SettingsSession&) = delete;
  SettingsSession& operator=(const SettingsSession&) = delete;

  TfrmSettings& Dialog() { return *dialog_; }

  // Shows the dialog window-modal on its parent; completes from the event
  // loop once it has closed (OK, Cancel, or rejected by the program).
  QCoro::Task<> Show();

  // After the dialog has closed. OK: colours, times, fonts, sound file and
  // flag go into the context's TSettings, each server setting the operator
  // changed goes out with "system set", and a refused one is named in one
  // message with the server's error text. True on OK; Cancel changes
  // nothing.
  QCoro::Task<bool> Finish();

 private:
  SettingsSession(QWidget* parent, ClientContext& context, const ServerSettings& server,
                  TfrmSettings::SchupoTest test_schupo);

  ClientContext& context_;
  ServerLink::PushHold hold_;
  // The parent window owns the dialog as its child too: the session deletes
  // it only while it is still there.
  QPointer<TfrmSettings> dialog_;
};

}  // namespace korvane
