#pragma once
// ValueSpinBox: a spin box that can show no value. While the number it
// stands for is not known (a tuner that did not give it) its text is
// empty, and stays so whenever the box redraws its text (shown again, the
// focus in and out). It still holds a number, its minimum, which nobody
// gave: the operator gives it a value by typing or stepping, and that
// counts as a change even when it equals the number held, so valueChanged
// comes for it. Typing and then erasing everything leaves it without a
// value, and without a signal (also on Enter, which in a spin box announces
// the number held).
#include <QSpinBox>

#include <optional>

namespace korvane {

class ValueSpinBox : public QSpinBox {
  Q_OBJECT

 public:
  explicit ValueSpinBox(QWidget* parent = nullptr);

  // Programmatic, without valueChanged; none: no value, an empty text.
  void ShowValue(std::optional<int> value);
  bool HasValue() const { return has_value_; }

  void stepBy(int steps) override;
  // As wide as the numbers of its range, also while it shows none.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  QString textFromValue(int value) const override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void TypedFromNothing(const QString& text);
  void FinishedFromNothing();

  bool has_value_ = true;
  // No value was shown and the operator has not yet changed it: a value
  // the operator gives is a change whatever the number held.
  bool from_nothing_ = false;
  mutable bool measuring_ = false;  // the size hints ask for the range's texts
};

}  // namespace korvane
