#pragma once
// SettingCheckBox: a check box for a setting that is on or off, or not
// known. The program shows a setting it does not know undetermined
// (partially checked: neither ticked nor empty, so it reads as neither
// value). The operator never makes it undetermined: a click on an
// undetermined box ticks it, further clicks toggle between ticked and
// empty.
#include <QCheckBox>

#include <optional>

namespace korvane {

class SettingCheckBox : public QCheckBox {
  Q_OBJECT

 public:
  explicit SettingCheckBox(const QString& text, QWidget* parent = nullptr);

  // Shows the setting without signals; none: not known.
  void ShowSetting(std::optional<bool> on);
  // Ticked (an undetermined box is not on).
  bool IsOn() const { return checkState() == Qt::Checked; }

 protected:
  void nextCheckState() override;
};

}  // namespace korvane
