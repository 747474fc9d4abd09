/*
 * Builds named combos and spin boxes, wraps a control with a unit label in a margin-free row, and
 * shows an optional value on a combo.
 */
#include "client/widgets/control_factory.h"

#include <QHBoxLayout>
#include <QLabel>

#include "client/widgets/value_spin_box.h"
#include "client/widgets/value_text_combo.h"

namespace korvane {

ValueTextCombo* MakeCombo(const char* name, const std::vector<std::string>& entries, QWidget* parent) {
  auto* combo = new ValueTextCombo(parent);
  combo->setObjectName(name);
  combo->SetEntries(entries);
  return combo;
}

ValueSpinBox* MakeSpin(const char* name, int min, int max, QWidget* parent) {
  auto* spin = new ValueSpinBox(parent);
  spin->setObjectName(name);
  spin->setRange(min, max);
  return spin;
}

QWidget* WithUnit(QWidget* control, const QString& unit, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* layout = new QHBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(control);
  layout->addWidget(new QLabel(unit, box));
  // The stretch keeps the control and its unit packed to the left when the row is wider.
  layout->addStretch(1);
  return box;
}

void ShowChoice(ValueTextCombo* combo, std::optional<int32_t> value) {
  if (value) {
    // The value is matched as its decimal text: 5 selects the entry whose value part is "5".
    combo->SelectValue(std::to_string(*value));
  } else {
    // Index -1 leaves no entry chosen, which is how an unknown value shows.
    combo->setCurrentIndex(-1);
  }
}

}  // namespace korvane
