#pragma once
// TFrmSchupo: the alert window of Schupo bookings. When an alert booking
// falls due the server pushes its text; the window comes up above every
// other window, adds the text as a line and plays the alert sound in a loop
// until an operator acknowledges it.
//
//   hidden --Alert/Test--> shown, playing --click/Esc--> shown, silent
//          --click on the window, Esc or "Schließen"--> hidden
//
// "Schließen" always closes (stopping the sound first); a click into the
// text only stops the sound. A player that cannot play leaves the window
// silent, so the first click closes it. The first alert after the window
// was hidden starts a fresh text.
//
// The window is a top-level window of its own (no parent), stays on top
// and has no close button; the program's dialogs are modal to the main
// window only, so the alert can be acknowledged while one is open. Staying
// on top and taking the focus are wishes to the window manager, which may
// refuse them.
#include <QString>
#include <QWidget>

#include <memory>
#include <string>

#include "client/app/alert_player.h"
#include "client/core/client_settings.h"

class QPlainTextEdit;
class QPushButton;

namespace korvane {

// The sound shipped with the program: sounds/schupo.wav beside it.
QString DefaultSchupoSound();

class SchupoWindow : public QWidget {
  Q_OBJECT

 public:
  // settings.FSchupoFile names the sound (empty: `default_sound`); the
  // window is centred on `center_on` when it comes up.
  SchupoWindow(const TSettings& settings, std::unique_ptr<AlertPlayer> player, QWidget* center_on = nullptr,
               QString default_sound = DefaultSchupoSound());
  ~SchupoWindow() override;

  // A due alert booking: the push's comment as a new line.
  void Alert(const std::string& comment);
  // The settings dialog's test: plays `sound_file` (not checked first)
  // with the line "Schupo-Test".
  void Test(const std::string& sound_file);

  // FPlaying: the sound plays and repeats until acknowledged.
  bool Playing() const { return playing_; }
  AlertPlayer& Player() { return *player_; }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void AddLine(const QString& line);
  void Present();
  void StartSound();
  // FormClick: a click on the window (on_window) or into the text.
  void Acknowledge(bool on_window);
  void OnPlaybackFinished();
  void CenterOnOwner();

  const TSettings& settings_;
  std::unique_ptr<AlertPlayer> player_;
  QWidget* center_on_;
  QString default_sound_;
  QPlainTextEdit* memo_ = nullptr;  // mSchupoMsg
  QPushButton* ok_ = nullptr;       // btOK
  bool playing_ = false;            // FPlaying
};

}  // namespace korvane
