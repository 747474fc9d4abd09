#pragma once
// TunerFamilyView: what the tuner page needs of the panel of one tuner
// family (FM: FeroloView, satellite: DorvexView): show a Live value of a
// tuner in its control, or nothing for a value the tuner never gave (an
// empty text, a combo without entry, no antenna, an undetermined box), and
// tell the value a control shows, which is what an edit sends: none when
// the control shows none, so no control's own default can go out. Every
// edit the operator makes is reported as Edited(code) with its property
// code (page_properties.h); code 0 asks to send a pending edit now.
#include <QString>
#include <QWidget>

#include <optional>
#include <string>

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
  // The value the control of `code` shows (audio codes: of the shown
  // channel) as the text that is sent; none while it shows none.
  virtual std::optional<std::string> ShownValue(int code) const = 0;
  // The preset's values (name, reception, audio channel 1 = the shown
  // channel) from the controls; a control that shows no value leaves the
  // preset's own.
  virtual void FillWorkPreset(TBasePreset& preset) const = 0;
  // Opens the frequency edit with a typed keypad digit, unless a control
  // that takes digits itself has the focus. True when it opened.
  virtual bool QuickFrequencyEntry(int digit) = 0;

 signals:
  void Edited(int code);
};

}  // namespace korvane
