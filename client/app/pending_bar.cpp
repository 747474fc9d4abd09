#include "client/app/pending_bar.h"

#include <algorithm>

#include "client/core/server_link.h"
#include "client/widgets/widget_helpers.h"

namespace korvane {

namespace {

constexpr int kThrottleMs = 50;

}  // namespace

PendingBar::PendingBar(ServerLink& link, QWidget* parent) : QProgressBar(parent), link_(link) {
  setObjectName("pbCommandQueue");
  setRange(0, kMaximum);
  setValue(0);
  setTextVisible(false);
  setFixedWidth(100);
  setToolTip(QStringLiteral("Leerlauf"));
  SetProgressBarColor(this, 0x0066FF);

  throttle_.setSingleShot(true);
  throttle_.setInterval(kThrottleMs);
  connect(&throttle_, &QTimer::timeout, this, &PendingBar::Refresh);
  connect(&link_, &ServerLink::pendingChanged, this, [this] {
    if (!throttle_.isActive()) throttle_.start();
  });
}

void PendingBar::Refresh() { ShowCount(link_.PendingCount()); }

void PendingBar::ShowCount(int count) {
  const int shown = std::clamp(count, 0, kMaximum);
  if (shown == value()) return;
  // With updates off, setValue's paint at once does nothing; turning them
  // on again asks for a paint from the event loop.
  setUpdatesEnabled(false);
  setValue(shown);
  setUpdatesEnabled(true);
}

}  // namespace korvane
