#pragma once
// Small builders for the controls of the tuner page and the preset editor:
// each control carries its component name. And the showing of a choice
// that may not be known: an unknown one shows as a combo with no entry
// chosen (a number that may not be known: ValueSpinBox::ShowValue).
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "client/widgets/value_spin_box.h"

class QWidget;

namespace korvane {

class ValueTextCombo;

ValueTextCombo* MakeCombo(const char* name, const std::vector<std::string>& entries, QWidget* parent);
ValueSpinBox* MakeSpin(const char* name, int min, int max, QWidget* parent);
// The control with its unit text to its right, as one widget.
QWidget* WithUnit(QWidget* control, const QString& unit, QWidget* parent);

// The entry whose value part is `value` (none: no entry). Programmatic:
// the combo emits no activated.
void ShowChoice(ValueTextCombo* combo, std::optional<int32_t> value);

}  // namespace korvane
