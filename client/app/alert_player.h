#pragma once
// AlertPlayer: the sound of the Schupo alert window. It plays one WAV file
// once per Play() and reports the end of each playback on the GUI thread
// (Finished), so the window can loop the sound until an operator
// acknowledges it. Tests use a fake; the program uses SoundEffectPlayer.
#include <QObject>
#include <QString>

#include <memory>

class QSoundEffect;

namespace korvane {

class AlertPlayer : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // Takes a sound file for the next playbacks; false when it cannot be
  // taken. A failure found later (loading runs in the background) comes as
  // Failed.
  virtual bool Open(const QString& path) = 0;
  // Starts one playback from the start; false when none can start.
  virtual bool Play() = 0;
  // Stops the playback; no Finished follows.
  virtual void Stop() = 0;

 signals:
  // One playback ended by itself.
  void Finished();
  // The sound cannot be played after all (no audio device, a file that is
  // missing or no WAV).
  void Failed();
};

// The player of the program: Qt Multimedia's QSoundEffect, made when the
// first file is opened.
class SoundEffectPlayer : public AlertPlayer {
  Q_OBJECT

 public:
  explicit SoundEffectPlayer(QObject* parent = nullptr);
  ~SoundEffectPlayer() override;

  bool Open(const QString& path) override;
  bool Play() override;
  void Stop() override;

 private:
  void OnPlayingChanged();
  void OnStatusChanged();

  QSoundEffect* effect_ = nullptr;
  bool stopping_ = false;
};

}  // namespace korvane
