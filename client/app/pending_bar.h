#pragma once
// PendingBar (pbCommandQueue): the requests sent and not yet answered, as a
// bar of 0 to 30 (more show a full bar), with the hint "Leerlauf".
//
// It follows the link's count at most every 50 ms (a reload changes it
// thousands of times) and only ever asks for a paint from the event loop:
// QProgressBar::setValue paints at once, and a paint at once paints every
// widget of the window that waits for one.
#include <QProgressBar>
#include <QTimer>

namespace korvane {

class ServerLink;

class PendingBar : public QProgressBar {
  Q_OBJECT

 public:
  static constexpr int kMaximum = 30;

  explicit PendingBar(ServerLink& link, QWidget* parent = nullptr);

  // Shows the count; the bar is painted later from the event loop.
  void ShowCount(int count);
  // Shows the link's count now.
  void Refresh();

 private:
  ServerLink& link_;
  QTimer throttle_;
};

}  // namespace korvane
