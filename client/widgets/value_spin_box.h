#pragma once
// ValueSpinBox: a spin box that shows a number only when someone gave it.
//  - While the number it stands for is not known (a tuner that did not
//    give it) its text is empty, and stays so whenever the box redraws its
//    text (shown again, the focus in and out).
//  - A number outside its range (a tuner that holds one) is shown as it
//    is, never as the nearest number of the range.
//  - Typed text counts when it is finished, by Enter or by leaving the
//    box: a whole number in the range is the operator's value
//    (ValueEdited), also when it equals the number the box held; any other
//    text goes back to what the box showed (nothing, or its value) and
//    gives no value. An arrow steps from the value shown, from a number
//    outside the range into the range, and takes no step while no value is
//    shown.
// KnownValue() is the value the box stands for; the number a QSpinBox
// holds while the box shows none or one outside its range is no one's.
// setValue from the program gives a value; valueChanged still follows the
// typing as in any spin box (the preset editor marks its preset edited by
// it), ValueEdited only what the operator finished.
#include <QSpinBox>

#include <optional>

namespace korvane {

class ValueSpinBox : public QSpinBox {
  Q_OBJECT

 public:
  explicit ValueSpinBox(QWidget* parent = nullptr);

  // Programmatic, without signals; none: no value, an empty text.
  void ShowValue(std::optional<int> value);
  // The value shown, or the one the operator gave; none while it shows none.
  std::optional<int> KnownValue() const { return given_; }
  bool HasValue() const { return given_.has_value(); }

  void stepBy(int steps) override;
  // As wide as the numbers of its range, also while it shows none.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 signals:
  // The operator gave the box a value (typed and finished, or stepped);
  // never for a change the program makes.
  void ValueEdited(int value);

 protected:
  QString textFromValue(int value) const override;
  StepEnabled stepEnabled() const override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  // The typed text is done with: it gives a value or goes back.
  void FinishTyping();
  // The whole number in range the text stands for; none for another text.
  std::optional<int> WholeNumberIn(const QString& text) const;
  void TakeFromOperator(int value);
  // The text shows the value given (or nothing), without signals.
  void ShowGiven();

  std::optional<int> given_;  // may lie outside the range
  bool typing_ = false;       // text typed and not finished yet
  mutable bool measuring_ = false;  // the size hints ask for the range's texts
};

}  // namespace korvane
