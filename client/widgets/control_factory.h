#pragma once
// Small builders for the controls of the tuner page and the preset editor:
// each control carries its component name. And the showing of a value that
// may not be known: an unknown one shows as an empty spin box or a combo
// with no entry chosen, never as a number of the control's own.
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QSpinBox;
class QWidget;

namespace korvane {

class ValueTextCombo;

ValueTextCombo* MakeCombo(const char* name, const std::vector<std::string>& entries, QWidget* parent);
QSpinBox* MakeSpin(const char* name, int min, int max, QWidget* parent);
// The control with its unit text to its right, as one widget.
QWidget* WithUnit(QWidget* control, const QString& unit, QWidget* parent);

// Programmatic: the spin box emits no valueChanged, the combo no activated.
void ShowNumber(QSpinBox* spin, std::optional<int32_t> value);
// The entry whose value part is `value` (none: no entry).
void ShowChoice(ValueTextCombo* combo, std::optional<int32_t> value);

}  // namespace korvane
