#include "client/widgets/value_spin_box.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>

#include <algorithm>
#include <cstdint>

namespace korvane {

ValueSpinBox::ValueSpinBox(QWidget* parent) : QSpinBox(parent), given_(value()) {
  connect(lineEdit(), &QLineEdit::textEdited, this, [this] { typing_ = true; });
  // A number the program sets (or a step) is a value given; one the
  // typing passes through is not, until the typing is finished.
  connect(this, &QSpinBox::valueChanged, this, [this](int number) {
    if (!typing_) given_ = number;
  });
}

void ValueSpinBox::ShowValue(std::optional<int> value) {
  typing_ = false;
  given_ = value;
  ShowGiven();
}

void ValueSpinBox::ShowGiven() {
  const QSignalBlocker block(this);
  // setValue redraws the text also when the number stays.
  setValue(given_ ? std::clamp(*given_, minimum(), maximum()) : minimum());
}

QString ValueSpinBox::textFromValue(int value) const {
  if (measuring_) return QSpinBox::textFromValue(value);
  if (!given_) return QString();
  const bool outside = *given_ < minimum() || *given_ > maximum();
  return QSpinBox::textFromValue(outside ? *given_ : value);
}

QSize ValueSpinBox::sizeHint() const {
  measuring_ = true;
  const QSize size = QSpinBox::sizeHint();
  measuring_ = false;
  return size;
}

QSize ValueSpinBox::minimumSizeHint() const {
  measuring_ = true;
  const QSize size = QSpinBox::minimumSizeHint();
  measuring_ = false;
  return size;
}

std::optional<int> ValueSpinBox::WholeNumberIn(const QString& text) const {
  QString copy = text;
  int position = 0;
  if (validate(copy, position) != QValidator::Acceptable) return std::nullopt;
  return valueFromText(copy);
}

void ValueSpinBox::FinishTyping() {
  if (!typing_) {
    ShowGiven();
    return;
  }
  typing_ = false;
  const std::optional<int> typed = WholeNumberIn(lineEdit()->text());
  if (typed && typed != given_) {
    TakeFromOperator(*typed);
  } else {
    ShowGiven();
  }
}

void ValueSpinBox::TakeFromOperator(int value) {
  given_ = value;
  setValue(value);  // valueChanged when the typing did not pass through it
  ShowGiven();
  emit ValueEdited(value);
}

// Enter finishes the typing and announces no number of its own (a spin box
// tells the number it holds).
void ValueSpinBox::keyPressEvent(QKeyEvent* event) {
  if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
    // Before the spin box follows the keys: the numbers it passes through
    // are no one's until the typing is finished. (A key that types nothing
    // leaves a text that finishes as the value it shows.)
    typing_ = true;
    QSpinBox::keyPressEvent(event);
    return;
  }
  FinishTyping();
  selectAll();
  event->ignore();  // on to the dialog, as a spin box passes it
  emit editingFinished();
}

void ValueSpinBox::focusOutEvent(QFocusEvent* event) {
  FinishTyping();
  QSpinBox::focusOutEvent(event);
}

QAbstractSpinBox::StepEnabled ValueSpinBox::stepEnabled() const {
  if (!given_) return StepNone;
  if (*given_ < minimum() || *given_ > maximum()) return StepUpEnabled | StepDownEnabled;
  return QSpinBox::stepEnabled();
}

void ValueSpinBox::stepBy(int steps) {
  FinishTyping();  // a typed value first, then the step
  if (!given_) return;  // no number to step from
  if (*given_ < minimum() || *given_ > maximum()) {
    // As the frequency field: from a value outside the range into it.
    const int64_t wanted = static_cast<int64_t>(*given_) + steps;
    TakeFromOperator(static_cast<int>(std::clamp<int64_t>(wanted, minimum(), maximum())));
    return;
  }
  const int before = value();
  QSpinBox::stepBy(steps);
  if (value() != before) emit ValueEdited(value());
}

}  // namespace korvane
