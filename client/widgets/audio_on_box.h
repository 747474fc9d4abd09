#pragma once
// AudioOnBox: the "An" box of a satellite audio channel. Checked is on
// (mode 2), unchecked off (mode 0), grayed any other mode (a channel the
// tuner or preset leaves as it is, or one whose mode is not known). The
// program may show it grayed; the operator never makes it so (see
// SettingCheckBox).
#include <cstdint>

#include "client/widgets/setting_check_box.h"

namespace korvane {

class AudioOnBox : public SettingCheckBox {
  Q_OBJECT

 public:
  using SettingCheckBox::SettingCheckBox;

  // The channel mode the box shows: 2, 0 or -1 (grayed).
  int32_t Mode() const;
  // Shows a channel mode without signals.
  void ShowMode(int32_t mode);
};

}  // namespace korvane
