#pragma once
// The settings menu entry (mmFileSettingsClick): reads the server's five
// settings, shows the settings dialog window-modal on the main window while
// the link's pushes are held back, and on OK takes the operator's choices
// over into the context's TSettings and sends the server settings the
// operator changed.
//
//   if (RunSettingsDialog(this, context, test_schupo)) { apply the settings }
//
// What the program does with the new settings (fonts, timers, colours) is
// the caller's: the flow only changes the record. The settings file is
// written at close, as always.
#include <QString>

#include <memory>

#include "client/core/server_link.h"
#include "client/app/settings_dialog.h"

class QWidget;

namespace korvane {

class ClientContext;

// One opening of the settings dialog. Tests drive it without a modal loop:
// Open, edit the dialog's controls, press its OK button, Finish.
class SettingsSession {
 public:
  // Reads the server's settings (one "system get" each, without raising the
  // pending count). When the link is down or one brings no reply the
  // dialog does not open: the operator is told why and none is returned.
  static std::unique_ptr<SettingsSession> Open(QWidget* parent, ClientContext& context,
                                               TfrmSettings::SchupoTest test_schupo);

  TfrmSettings& Dialog() { return *dialog_; }

  // After the dialog has closed. OK: colours, times, fonts, sound file and
  // flag go into the context's TSettings, each server setting the operator
  // changed goes out with "system set", and a refused one is named in one
  // message with the server's error text. Returns true on OK; Cancel
  // changes nothing.
  bool Finish();

 private:
  SettingsSession(QWidget* parent, ClientContext& context, const ServerSettings& server,
                  TfrmSettings::SchupoTest test_schupo);

  ClientContext& context_;
  ServerLink::PushHold hold_;
  std::unique_ptr<TfrmSettings> dialog_;
};

// Open, the dialog's modal loop, Finish: true when the operator pressed OK
// (the context's settings then hold the new values).
bool RunSettingsDialog(QWidget* parent, ClientContext& context, TfrmSettings::SchupoTest test_schupo);

}  // namespace korvane
