/*
 * Animates a dial of twelve dots. A 100 ms timer advances frame_ by one, wrapping at kFrames, and
 * repaints. SetRunning starts the timer, or stops it and returns the mark to frame 0, so a stopped
 * mark always shows its first frame.
 */
#include "client/widgets/activity_mark.h"

#include <QPainter>

namespace korvane {

ActivityMark::ActivityMark(QWidget* parent) : QWidget(parent) {
  setFixedSize(sizeHint());
  timer_.setInterval(100);
  connect(&timer_, &QTimer::timeout, this, [this] {
    frame_ = (frame_ + 1) % kFrames;
    update();
  });
}

void ActivityMark::SetRunning(bool running) {
  // A call that repeats the current state returns here, so the frame is not reset and the timer
  // not restarted.
  if (running == IsRunning()) return;
  if (running) {
    timer_.start();
  } else {
    timer_.stop();
    frame_ = 0;
    update();
  }
}

void ActivityMark::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QPointF center = rect().center() + QPointF(0.5, 0.5);
  const double radius = std::min(width(), height()) / 2.0 - 2;
  // Twelve dots round a dial; the newest is darkest.
  for (int i = 0; i < kFrames; ++i) {
    // age counts back from the newest dot. With frame_ 3, dot 3 has age 0 (shade 40, darkest), dot
    // 2 age 1 and dot 4 age 11 (shade 216). A stopped mark paints every dot grey 160.
    const int age = (frame_ - i + kFrames) % kFrames;
    const int shade = IsRunning() ? 40 + age * 16 : 160;
    painter.setBrush(QColor(shade, shade, IsRunning() ? 255 - age * 8 : shade));
    painter.setPen(Qt::NoPen);
    painter.save();
    painter.translate(center);
    painter.rotate(i * 360.0 / kFrames);
    painter.drawEllipse(QPointF(0, -radius + 1.5), 1.6, 1.6);
    painter.restore();
  }
}

}  // namespace korvane
