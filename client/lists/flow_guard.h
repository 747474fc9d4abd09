#pragma once
// Helpers for the flows of the lists that await the server (saving,
// deleting, loading a preset into tuners, reading the conflicts).
//  - FlowGuard, held by a flow (a coroutine) for its whole run, marks the
//    flow as running, so that a second click starts nothing while it runs,
//    and disables the controls of its action until it ends, on every path.
//    When the owner went away while a reply was awaited, nothing is touched
//    at the end.
//  - BusyCursor: the busy cursor while the operator waits for a reply; the
//    window still answers.
#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace korvane {

// Set on an action while a flow it started runs: whoever enables actions
// (a pop-up menu about to show) leaves it off.
inline constexpr char kFlowRunningProperty[] = "flowRunning";

class FlowGuard {
 public:
  // Does nothing (Started() is false) when `running` is set already.
  FlowGuard(QObject& owner, bool& running) : owner_(&owner), running_(&running), started_(!running) {
    if (started_) running = true;
  }
  ~FlowGuard() {
    if (!started_ || !owner_) return;
    *running_ = false;
    for (const QPointer<QAction>& action : actions_) {
      if (!action) continue;
      action->setProperty(kFlowRunningProperty, false);
      action->setEnabled(true);
    }
    for (const QPointer<QWidget>& widget : widgets_) {
      if (widget) widget->setEnabled(true);
    }
    if (focus_ && focus_->isVisible() && focus_->isEnabled()) focus_->setFocus();
  }
  FlowGuard(const FlowGuard&) = delete;
  FlowGuard& operator=(const FlowGuard&) = delete;

  bool Started() const { return started_; }

  // Off until the flow ends. A panel that held the keyboard focus gets it
  // back then.
  void Disable(QWidget* control) {
    if (!started_ || !control->isEnabled()) return;
    QWidget* focus = QApplication::focusWidget();
    if (focus && (focus == control || control->isAncestorOf(focus))) focus_ = focus;
    control->setEnabled(false);
    widgets_.emplace_back(control);
  }
  void Disable(QAction* action) {
    if (!started_) return;
    action->setProperty(kFlowRunningProperty, true);
    action->setEnabled(false);
    actions_.emplace_back(action);
  }

 private:
  QPointer<QObject> owner_;
  bool* running_;
  bool started_;
  std::vector<QPointer<QWidget>> widgets_;
  std::vector<QPointer<QAction>> actions_;
  QPointer<QWidget> focus_;
};

class BusyCursor {
 public:
  BusyCursor() { QGuiApplication::setOverrideCursor(Qt::BusyCursor); }
  ~BusyCursor() { Release(); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;

  // Before a message box: the box shows the normal cursor.
  void Release() {
    if (!active_) return;
    active_ = false;
    QGuiApplication::restoreOverrideCursor();
  }

 private:
  bool active_ = true;
};

}  // namespace korvane
