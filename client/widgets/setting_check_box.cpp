/*
 * Shows a setting silently in any of three states, while a click only toggles between ticked and
 * empty.
 */
#include "client/widgets/setting_check_box.h"

#include <QSignalBlocker>

namespace korvane {

SettingCheckBox::SettingCheckBox(const QString& text, QWidget* parent) : QCheckBox(text, parent) {
  setTristate(true);
}

void SettingCheckBox::ShowSetting(std::optional<bool> on) {
  const QSignalBlocker block(this);
  if (!on) {
    setCheckState(Qt::PartiallyChecked);
  } else {
    setCheckState(*on ? Qt::Checked : Qt::Unchecked);
  }
}

// IsOn is false for a partial box, so a click there gives Checked.
void SettingCheckBox::nextCheckState() { setCheckState(IsOn() ? Qt::Unchecked : Qt::Checked); }

}  // namespace korvane
