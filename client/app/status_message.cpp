#include "client/app/status_message.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

namespace korvane {

namespace {

// Marks a text shown shorter than it is.
QString MoreMark() { return QStringLiteral(" …"); }

// The longest run of whole words from the start of `text` that fits `room`
// with the mark after it; a first word too long is cut inside. Empty when
// not even the mark fits.
QString CutAtWord(const QString& text, const QFontMetrics& metrics, int room) {
  const QString words = text.simplified();
  for (qsizetype end = words.lastIndexOf(QChar(' ')); end > 0; end = words.lastIndexOf(QChar(' '), end - 1)) {
    QString part = words.left(end);
    while (part.endsWith(QChar(':')) || part.endsWith(QChar(';')) || part.endsWith(QChar(','))) part.chop(1);
    if (metrics.horizontalAdvance(part + MoreMark()) <= room) return part + MoreMark();
  }
  const QString cut = metrics.elidedText(words, Qt::ElideRight, room);
  return cut == QStringLiteral("…") ? QString() : cut;
}

}  // namespace

StatusMessage::StatusMessage(QWidget* parent) : QLabel(parent), clear_timer_(new QTimer(this)) {
  setObjectName("sbStatusMessage");
  setTextFormat(Qt::PlainText);
  // The room is what the other panels leave: the text never asks for more.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  setMinimumWidth(0);
  clear_timer_->setObjectName("tStatusMessage");
  clear_timer_->setSingleShot(true);
  SetLifetime(kDefaultLifetime);
  connect(clear_timer_, &QTimer::timeout, this, &StatusMessage::Clear);
}

void StatusMessage::SetLifetime(std::chrono::milliseconds lifetime) {
  clear_timer_->setInterval(static_cast<int>(lifetime.count()));
}

void StatusMessage::Show(const QString& text, const QString& brief) {
  if (text.isEmpty()) {
    Clear();
    return;
  }
  ShowText(text, brief);
  clear_timer_->start();  // a running time starts again
}

void StatusMessage::Withdraw(const QString& text) {
  if (!text.isEmpty() && this->text() == text) Clear();
}

void StatusMessage::SetLasting(const QString& text, const QString& brief) {
  lasting_ = text;
  lasting_brief_ = brief;
  if (!clear_timer_->isActive()) ShowText(lasting_, lasting_brief_);  // no message over it
}

QString StatusMessage::ShownText() const {
  const QString& whole = text();
  const QFontMetrics metrics = fontMetrics();
  const int room = contentsRect().width();
  if (metrics.horizontalAdvance(whole) <= room) return whole;
  if (!brief_.isEmpty() && metrics.horizontalAdvance(brief_ + MoreMark()) <= room) return brief_ + MoreMark();
  return CutAtWord(brief_.isEmpty() ? whole : brief_, metrics, room);
}

// What the message goes back to: the lasting notice, if any.
void StatusMessage::Clear() {
  clear_timer_->stop();
  ShowText(lasting_, lasting_brief_);
}

void StatusMessage::ShowText(const QString& text, const QString& brief) {
  brief_ = brief;
  setText(text);
  setToolTip(text);
  FollowRoom();
}

// A shortened text is a link to the whole one.
void StatusMessage::FollowRoom() {
  if (ShownText() != text()) {
    setCursor(Qt::PointingHandCursor);
  } else {
    unsetCursor();
  }
}

// QLabel would draw the whole text and cut it at the panel's edge.
void StatusMessage::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  drawFrame(&painter);
  style()->drawItemText(&painter, contentsRect(), QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
                        isEnabled(), ShownText(), foregroundRole());
}

void StatusMessage::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  FollowRoom();
}

void StatusMessage::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && ShownText() != text()) {
    emit wholeTextRequested(text());
  }
}

}  // namespace korvane
