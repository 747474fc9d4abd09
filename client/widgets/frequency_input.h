#pragma once
// FrequencyInput: the frequency field of the tuner page and of the preset
// editor. A sunken panel shows the value formatted ("87,50 MHz",
// "1.950 MHz"); a click on it (or the quick entry of a keypad digit) lays
// an edit over it for typing; the arrows beside it step the value by one
// unit. The widget holds the value as the position of an up-down.
//
// Typed text is applied on Enter and when the edit loses the focus: a
// decimal number ("," or "."), scaled by ten up to three times while below
// the minimum and rounded (FM: 87.5, 875 and 8750 all give 8750); a result
// outside the range keeps the old value. A click on an arrow while the
// edit is open applies the text first.
//
// Changing(new_value) is emitted before a changed value is taken, by a step
// or an applied text, never by SetPosition. A value that is not known (a
// tuner that never told it) is shown as an empty panel; the field then
// takes a typed whole value, but no step (there is no value to step from).
//
// Tab reaches the field like any control: entering it opens the edit, and
// Tab or Shift+Tab in the edit applies the text and goes on to the next or
// the previous control.
//
// Object names: the widget itself carries the up-down's name (udX), its
// panel and edit theirs (pnlX, edX); the arrows are "btUp" and "btDown".
#include <QWidget>

#include <cstdint>
#include <optional>

class QLabel;
class QLineEdit;
class QStackedWidget;
class QToolButton;

namespace korvane {

enum class FrequencyFormat {
  kFm,   // 10 kHz units, two decimals: 87,50 MHz
  kMhz,  // MHz: 950 MHz, 1.950 MHz
};

class FrequencyInput : public QWidget {
  Q_OBJECT

 public:
  struct Names {
    QString updown, panel, edit;
  };
  FrequencyInput(const Names& names, FrequencyFormat format, int32_t min, int32_t max, int32_t start,
                 QWidget* parent = nullptr);

  int32_t Position() const { return position_; }
  // Takes the value and formats the panel; no Changing. A value outside
  // the range (a tuner holding one) is shown as it is.
  void SetPosition(int32_t value);
  // Shows no value: the tuner's is not known. The position goes back to
  // the start value (the one held is no one's now); a typed value is a
  // change whatever the position held, an arrow takes no step.
  void ShowUnknown();
  bool Known() const { return known_; }
  // The value shown (the tuner's or the operator's); none while none is.
  std::optional<int32_t> KnownPosition() const;
  int32_t Minimum() const { return min_; }
  int32_t Maximum() const { return max_; }

  // Opens the edit as a click on the panel does; with a digit (quick
  // entry) the edit holds that digit with the caret after it. Nothing
  // happens while the input is disabled. True when the edit opened.
  bool OpenEdit(int digit = -1);
  bool Editing() const { return editing_; }
  // Applies the typed text as leaving the edit does.
  void ApplyText();
  // One arrow click: +1 or -1; nothing while no value is shown.
  void Step(int delta);

  QLabel* Panel() const { return panel_; }
  QLineEdit* Edit() const { return edit_; }

 signals:
  void Changing(int32_t new_value);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;

 private:
  void ShowPanel();
  QString Formatted(int32_t value) const;

  FrequencyFormat format_;
  int32_t min_;
  int32_t max_;
  int32_t start_;
  int32_t position_;
  bool known_ = true;
  bool editing_ = false;
  // The edit was left by Shift+Tab: the focus passes through the field on
  // to the control before it.
  bool leaving_backwards_ = false;

  QStackedWidget* stack_ = nullptr;
  QLabel* panel_ = nullptr;
  QLineEdit* edit_ = nullptr;
  QToolButton* up_ = nullptr;
  QToolButton* down_ = nullptr;
};

}  // namespace korvane
