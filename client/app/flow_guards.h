#pragma once
// Guards for an operator's action that waits for the server, each undone on
// every way out of its scope (also when the flow ends early):
//  - BusyCursor: the wait cursor over the program while the operator waits.
//  - DisabledWhileRunning: the action (menu entry and shortcut) cannot
//    start a second run meanwhile. An action deleted meanwhile is left alone.
#include <QAction>
#include <QGuiApplication>
#include <QPointer>

namespace korvane {

class BusyCursor {
 public:
  BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
  ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

class DisabledWhileRunning {
 public:
  explicit DisabledWhileRunning(QAction* action) : action_(action) { action_->setEnabled(false); }
  ~DisabledWhileRunning() {
    if (action_) action_->setEnabled(true);
  }
  DisabledWhileRunning(const DisabledWhileRunning&) = delete;
  DisabledWhileRunning& operator=(const DisabledWhileRunning&) = delete;

 private:
  QPointer<QAction> action_;
};

}  // namespace korvane
