#pragma once
// TunerFamilyView: what the tuner page needs of the panel of one tuner
// family (FM: FeroloView, satellite: DorvexView): show a Live value of a
// tuner in its control, or nothing for a value the tuner never gave (an
// empty text, a combo without entry, no antenna, an undetermined box), and
// build the work preset from what the controls show. Every edit the
// operator makes is reported as Edited(code) with its property code
// (tuner_properties.h); code 0 asks to send a pending edit now.
#include <QString>
#include <QWidget>

namespace korvane {

class TBaseTuner;
class TBasePreset;

// The hint of the panels' "Als Preset &speichern..." buttons.
inline QString SaveAsPresetHint() {
  return QStringLiteral("aktuelle Einstellungen als Tunerpreset oder in der Presetliste speichern");
}

class TunerFamilyView : public QWidget {
  Q_OBJECT

 public:
  using QWidget::QWidget;

  // The control of `code` shows the tuner's Live value (audio codes: the
  // channel of the shown tab), or nothing when the value is not `known`
  // (the tuner never gave it). Programmatic: reports no edit.
  virtual void ShowLive(const TBaseTuner& tuner, int code, bool known) = 0;
  // Every control shows nothing: no tuner gave a value yet. Programmatic.
  virtual void ShowNoValues() = 0;
  // The preset's values (name, reception, audio channel 1 = the shown
  // channel) from the controls.
  virtual void FillWorkPreset(TBasePreset& preset) const = 0;
  // Opens the frequency edit with a typed keypad digit, unless a control
  // that takes digits itself has the focus. True when it opened.
  virtual bool QuickFrequencyEntry(int digit) = 0;

 signals:
  void Edited(int code);
};

}  // namespace korvane
