#pragma once
// Small builders for the controls of the tuner page and the preset editor:
// each control carries its component name.
#include <QString>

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

}  // namespace korvane
