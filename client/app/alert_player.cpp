/*
 * Wraps one QSoundEffect, created on the first Open, and turns its signals into AlertPlayer's
 * Finished and Failed. Stop sets stopping_, so the playingChanged signal that the stop causes is
 * not reported as a natural end.
 */
#include "client/app/alert_player.h"

#include <QSoundEffect>
#include <QUrl>

namespace korvane {

SoundEffectPlayer::SoundEffectPlayer(QObject* parent) : AlertPlayer(parent) {}

SoundEffectPlayer::~SoundEffectPlayer() = default;

bool SoundEffectPlayer::Open(const QString& path) {
  if (path.isEmpty()) return false;
  if (!effect_) {
    effect_ = new QSoundEffect(this);
    connect(effect_, &QSoundEffect::playingChanged, this, &SoundEffectPlayer::OnPlayingChanged);
    connect(effect_, &QSoundEffect::statusChanged, this, &SoundEffectPlayer::OnStatusChanged);
  }
  effect_->setSource(QUrl::fromLocalFile(path));
  // Only an error known right after setSource shows here; one found while loading in the
  // background comes later through OnStatusChanged.
  return effect_->status() != QSoundEffect::Error;
}

bool SoundEffectPlayer::Play() {
  if (!effect_ || effect_->source().isEmpty() || effect_->status() == QSoundEffect::Error) return false;
  // Clearing the flag lets the next natural end emit Finished again; without it, one Stop would
  // silence every later Finished.
  stopping_ = false;
  effect_->setLoopCount(1);
  effect_->play();  // a sound still loading starts when it is loaded
  return true;
}

void SoundEffectPlayer::Stop() {
  if (!effect_) return;
  stopping_ = true;
  effect_->stop();
}

void SoundEffectPlayer::OnPlayingChanged() {
  if (!effect_->isPlaying() && !stopping_) emit Finished();
}

void SoundEffectPlayer::OnStatusChanged() {
  if (effect_->status() == QSoundEffect::Error) emit Failed();
}

}  // namespace korvane
