#include "client/widgets/value_spin_box.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>

namespace korvane {

ValueSpinBox::ValueSpinBox(QWidget* parent) : QSpinBox(parent) {
  connect(this, &QSpinBox::valueChanged, this, [this] { from_nothing_ = false; });
  connect(lineEdit(), &QLineEdit::textEdited, this, &ValueSpinBox::TypedFromNothing);
  connect(this, &QAbstractSpinBox::editingFinished, this, &ValueSpinBox::FinishedFromNothing);
}

void ValueSpinBox::ShowValue(std::optional<int> value) {
  const QSignalBlocker block(this);
  has_value_ = value.has_value();
  from_nothing_ = !has_value_;
  // setValue redraws the text also when the number stays.
  setValue(value.value_or(minimum()));
}

QString ValueSpinBox::textFromValue(int value) const {
  return has_value_ || measuring_ ? QSpinBox::textFromValue(value) : QString();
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

void ValueSpinBox::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (enter && !has_value_) {
    event->ignore();  // as a spin box passes Enter on to its dialog
    return;
  }
  QSpinBox::keyPressEvent(event);
}

void ValueSpinBox::TypedFromNothing(const QString& text) {
  if (from_nothing_) has_value_ = !text.isEmpty();
}

// A typed number equal to the one held changed no value: it is the
// operator's all the same.
void ValueSpinBox::FinishedFromNothing() {
  if (!from_nothing_ || !has_value_) return;
  from_nothing_ = false;
  emit valueChanged(value());
}

void ValueSpinBox::stepBy(int steps) {
  const bool from_nothing = from_nothing_;
  const int before = value();
  has_value_ = true;
  QSpinBox::stepBy(steps);
  // A step at the end of the range from no value still gave one.
  if (from_nothing && value() == before) {
    from_nothing_ = false;
    emit valueChanged(value());
  }
}

}  // namespace korvane
