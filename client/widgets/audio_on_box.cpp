/*
 * Translates between Qt's three check states and AudioCheckState, so the box's state converts to a
 * channel mode through the display helpers and back.
 */
#include "client/widgets/audio_on_box.h"

#include <QSignalBlocker>

#include "client/core/display_helpers.h"

namespace korvane {

namespace {

Qt::CheckState ToQt(AudioCheckState state) {
  switch (state) {
    case AudioCheckState::kChecked: return Qt::Checked;
    case AudioCheckState::kGrayed: return Qt::PartiallyChecked;
    case AudioCheckState::kUnchecked: break;
  }
  // kUnchecked, and any state the switch does not list, ends up Unchecked.
  return Qt::Unchecked;
}

AudioCheckState FromQt(Qt::CheckState state) {
  switch (state) {
    case Qt::Checked: return AudioCheckState::kChecked;
    case Qt::PartiallyChecked: return AudioCheckState::kGrayed;
    case Qt::Unchecked: break;
  }
  return AudioCheckState::kUnchecked;
}

}  // namespace

int32_t AudioOnBox::Mode() const { return CheckStateToAudioMode(FromQt(checkState())); }

void AudioOnBox::ShowMode(int32_t mode) {
  // Blocks the box's signals, so a shown mode emits no state-change or click signal.
  const QSignalBlocker block(this);
  setCheckState(ToQt(AudioModeToCheckState(mode)));
}

}  // namespace korvane
