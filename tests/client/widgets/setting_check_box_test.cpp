// The check box of a setting that may not be known: undetermined while it
// is not, and the operator's clicks never make it so.
#include "client/widgets/setting_check_box.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include "tests/client/support/qt_app_environment.h"

namespace korvane {
namespace {

TEST(SettingCheckBox, ShowsOnOffOrUndeterminedAndClicksOnlyTurnItOnOrOff) {
  SettingCheckBox box(QStringLiteral("Testton aktivieren"));
  QSignalSpy clicked(&box, &QCheckBox::clicked);
  QSignalSpy changed(&box, &QCheckBox::stateChanged);
  struct Shown {
    std::optional<bool> setting;
    Qt::CheckState state;
    bool on;
  };
  for (const Shown& shown : {Shown{true, Qt::Checked, true}, Shown{false, Qt::Unchecked, false},
                             Shown{std::nullopt, Qt::PartiallyChecked, false}}) {
    box.ShowSetting(shown.setting);
    EXPECT_EQ(box.checkState(), shown.state);
    EXPECT_EQ(box.IsOn(), shown.on);
  }
  EXPECT_EQ(changed.count(), 0) << "programmatic";

  const Qt::CheckState after_clicks[] = {Qt::Checked, Qt::Unchecked, Qt::Checked, Qt::Unchecked};
  for (Qt::CheckState expected : after_clicks) {
    box.click();
    EXPECT_EQ(box.checkState(), expected);
  }
  EXPECT_EQ(clicked.count(), 4);
}

}  // namespace
}  // namespace korvane
