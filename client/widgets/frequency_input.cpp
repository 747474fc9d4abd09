#include "client/widgets/frequency_input.h"

#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "client/core/display_helpers.h"

namespace korvane {

namespace {

constexpr int kPanelPage = 0;
constexpr int kEditPage = 1;

QToolButton* MakeArrow(const char* name, Qt::ArrowType arrow, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setArrowType(arrow);
  button->setAutoRepeat(true);
  button->setFixedSize(16, 11);
  button->setFocusPolicy(Qt::NoFocus);  // the edit keeps the focus while a click applies it
  return button;
}

}  // namespace

FrequencyInput::FrequencyInput(const Names& names, FrequencyFormat format, int32_t min, int32_t max, int32_t start,
                               QWidget* parent)
    : QWidget(parent),
      format_(format),
      min_(min),
      max_(max),
      start_(std::clamp(start, min, max)),
      position_(start_) {
  setObjectName(names.updown);

  stack_ = new QStackedWidget(this);
  panel_ = new QLabel(stack_);
  panel_->setObjectName(names.panel);
  panel_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  panel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  panel_->setAutoFillBackground(true);
  QPalette white = panel_->palette();
  white.setColor(QPalette::Window, Qt::white);
  panel_->setPalette(white);
  panel_->setFocusPolicy(Qt::NoFocus);  // opened by a click; the edit takes the focus
  panel_->installEventFilter(this);
  edit_ = new QLineEdit(stack_);
  edit_->setObjectName(names.edit);
  edit_->setAlignment(Qt::AlignRight);
  edit_->installEventFilter(this);
  stack_->addWidget(panel_);
  stack_->addWidget(edit_);

  auto* arrows = new QWidget(this);
  auto* arrow_layout = new QVBoxLayout(arrows);
  arrow_layout->setContentsMargins(0, 0, 0, 0);
  arrow_layout->setSpacing(0);
  up_ = MakeArrow("btUp", Qt::UpArrow, arrows);
  down_ = MakeArrow("btDown", Qt::DownArrow, arrows);
  arrow_layout->addWidget(up_);
  arrow_layout->addWidget(down_);
  connect(up_, &QToolButton::clicked, this, [this] { Step(+1); });
  connect(down_, &QToolButton::clicked, this, [this] { Step(-1); });

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(1);
  layout->addWidget(stack_, 1);
  layout->addWidget(arrows);
  setFixedHeight(24);
  // The field itself takes the focus by Tab (the edit is hidden until it
  // opens) and hands it to the edit.
  setFocusPolicy(Qt::TabFocus);
  ShowPanel();
}

QString FrequencyInput::Formatted(int32_t value) const {
  return QString::fromStdString(FormatFrequency(value, format_ == FrequencyFormat::kFm));
}

// A value from the tuner stands as the tuner holds it, also outside the
// range the operator can enter: the panel never shows another value.
void FrequencyInput::SetPosition(int32_t value) {
  position_ = value;
  known_ = true;
  panel_->setText(Formatted(position_));
}

std::optional<int32_t> FrequencyInput::KnownPosition() const {
  return known_ ? std::optional(position_) : std::nullopt;
}

void FrequencyInput::ShowUnknown() {
  known_ = false;
  position_ = start_;
  panel_->clear();
}

bool FrequencyInput::OpenEdit(int digit) {
  if (!isEnabled()) return false;
  editing_ = true;
  edit_->setText(known_ ? QString::number(position_) : QString());
  stack_->setCurrentIndex(kEditPage);
  edit_->setFocus(Qt::OtherFocusReason);
  edit_->selectAll();
  if (digit >= 0 && digit <= 9) {
    edit_->setText(QString::number(digit));
    edit_->setCursorPosition(1);
  }
  return true;
}

void FrequencyInput::ApplyText() {
  if (!editing_) return;
  editing_ = false;  // hiding the edit moves the focus: that is no second apply
  const std::optional<int32_t> typed = ParseFrequency(edit_->text().toStdString(), min_, max_);
  if (!typed) {
    edit_->setText(QString::number(position_));
  } else if (*typed != position_ || !known_) {
    emit Changing(*typed);
    position_ = *typed;
    known_ = true;
  }
  ShowPanel();
}

void FrequencyInput::Step(int delta) {
  ApplyText();
  if (!known_) return;  // no value to step from
  // The arrows do not wrap; from a value outside the range they lead into it.
  const int64_t wanted = std::clamp<int64_t>(static_cast<int64_t>(position_) + delta, min_, max_);
  if (wanted == position_) return;
  emit Changing(static_cast<int32_t>(wanted));
  position_ = static_cast<int32_t>(wanted);
  known_ = true;
  ShowPanel();
}

void FrequencyInput::ShowPanel() {
  panel_->setText(known_ ? Formatted(position_) : QString());
  stack_->setCurrentIndex(kPanelPage);
}

// Entering the field opens the edit; Shift+Tab out of the edit comes here
// first and goes on to the control before the field.
void FrequencyInput::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  const bool pass_back = leaving_backwards_ && event->reason() == Qt::BacktabFocusReason;
  leaving_backwards_ = false;
  if (pass_back) {
    focusPreviousChild();
  } else {
    OpenEdit();
  }
}

bool FrequencyInput::eventFilter(QObject* watched, QEvent* event) {
  if (watched == panel_ && event->type() == QEvent::MouseButtonPress) {
    OpenEdit();
    return true;
  }
  if (watched == edit_) {
    if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        ApplyText();
        return true;  // swallowed
      }
    } else if (event->type() == QEvent::FocusOut) {
      leaving_backwards_ = static_cast<QFocusEvent*>(event)->reason() == Qt::BacktabFocusReason;
      ApplyText();
    } else if (event->type() == QEvent::FocusIn) {
      leaving_backwards_ = false;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace korvane
