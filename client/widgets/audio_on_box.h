#pragma once
// AudioOnBox: the "An" box of a satellite audio channel. Checked is on
// (mode 2), unchecked off (mode 0), grayed any other mode (a channel the
// tuner or preset leaves as it is). The program may show it grayed; a click
// on a grayed box checks it, further clicks toggle between checked and
// unchecked, so the operator never makes it grayed.
#include <QCheckBox>

#include <cstdint>

namespace korvane {

class AudioOnBox : public QCheckBox {
  Q_OBJECT

 public:
  explicit AudioOnBox(const QString& text, QWidget* parent = nullptr);

  // The channel mode the box shows: 2, 0 or -1 (grayed).
  int32_t Mode() const;
  // Shows a channel mode without signals.
  void ShowMode(int32_t mode);

 protected:
  void nextCheckState() override;
};

}  // namespace korvane
