#include "client/app/status_message.h"

namespace korvane {

StatusMessage::StatusMessage(QWidget* parent) : QLabel(parent), clear_timer_(new QTimer(this)) {
  setObjectName("sbStatusMessage");
  clear_timer_->setObjectName("tStatusMessage");
  clear_timer_->setSingleShot(true);
  SetLifetime(kDefaultLifetime);
  connect(clear_timer_, &QTimer::timeout, this, &StatusMessage::Clear);
}

void StatusMessage::SetLifetime(std::chrono::milliseconds lifetime) {
  clear_timer_->setInterval(static_cast<int>(lifetime.count()));
}

void StatusMessage::Show(const QString& text) {
  if (text.isEmpty()) {
    Clear();
    return;
  }
  ShowText(text);
  clear_timer_->start();  // a running time starts again
}

void StatusMessage::Withdraw(const QString& text) {
  if (!text.isEmpty() && this->text() == text) Clear();
}

void StatusMessage::SetLasting(const QString& text) {
  lasting_ = text;
  if (!clear_timer_->isActive()) ShowText(lasting_);  // no message over it
}

// What stays when the message goes: the lasting notice, if any.
void StatusMessage::Clear() {
  clear_timer_->stop();
  ShowText(lasting_);
}

void StatusMessage::ShowText(const QString& text) {
  setText(text);
  setToolTip(text);
}

}  // namespace korvane
