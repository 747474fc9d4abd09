#pragma once
// ActivityMark: a small animated mark in the status bar that turns while
// the link is up and stands still on its first frame while it is down.
#include <QTimer>
#include <QWidget>

namespace korvane {

class ActivityMark : public QWidget {
  Q_OBJECT

 public:
  explicit ActivityMark(QWidget* parent = nullptr);

  void SetRunning(bool running);
  bool IsRunning() const { return timer_.isActive(); }
  int Frame() const { return frame_; }
  QSize sizeHint() const override { return {18, 18}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  static constexpr int kFrames = 12;
  QTimer timer_;
  int frame_ = 0;
};

}  // namespace korvane
