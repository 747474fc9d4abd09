#pragma once
// Guards for an operator's action that waits for the server. Each gives back
// what it changed when the flow ends, on every path; one that refers to a
// view's member touches it only while the view lives, since a flow may end
// (its last reply or its deadline comes) after the view was deleted.
//  - BusyCursor: the busy cursor while the operator waits; the window still
//    answers. Release it before a message box: the cursor is the program's.
//  - FlowGuard: held by a flow for its whole run; a second start while it
//    runs does nothing, and the controls of its action are off meanwhile.
//  - FlowFlag: a view's "running" flag, set while the flow runs.
//  - DisabledWhile: one control or action off while the flow runs; only
//    for one that nothing else switches off.
#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace korvane {

class BusyCursor {
 public:
  BusyCursor() { QGuiApplication::setOverrideCursor(Qt::BusyCursor); }
  ~BusyCursor() { Release(); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;

  void Release() {
    if (!active_) return;
    active_ = false;
    QGuiApplication::restoreOverrideCursor();
  }

 private:
  bool active_ = true;
};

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

class FlowFlag {
 public:
  FlowFlag(QObject* owner, bool& flag) : owner_(owner), flag_(&flag) { *flag_ = true; }
  ~FlowFlag() {
    if (owner_) *flag_ = false;
  }
  FlowFlag(const FlowFlag&) = delete;
  FlowFlag& operator=(const FlowFlag&) = delete;

 private:
  QPointer<QObject> owner_;
  bool* flag_;
};

class DisabledWhile {
 public:
  explicit DisabledWhile(QWidget* control) : control_(control) {
    if (control_) control_->setEnabled(false);
  }
  explicit DisabledWhile(QAction* action) : action_(action) {
    if (action_) action_->setEnabled(false);
  }
  ~DisabledWhile() {
    if (control_) control_->setEnabled(true);
    if (action_) action_->setEnabled(true);
  }
  DisabledWhile(const DisabledWhile&) = delete;
  DisabledWhile& operator=(const DisabledWhile&) = delete;

 private:
  QPointer<QWidget> control_;
  QPointer<QAction> action_;
};

}  // namespace korvane
