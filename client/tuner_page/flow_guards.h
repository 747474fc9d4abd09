#pragma once
// Guards for the tuner page's flows that await the server's replies. Each
// gives back what it changed when the flow ends, on every path. A guard
// that refers to a member of a view touches it only while the view lives:
// a flow may end (its last reply or its deadline comes) after the view was
// deleted.
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>

namespace korvane {

// The busy cursor while the operator waits for the server.
class BusyCursor {
 public:
  BusyCursor() { QGuiApplication::setOverrideCursor(Qt::BusyCursor); }
  ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

// A flag of `owner` that stays set while a flow runs, so a second flow of
// its kind is not started meanwhile.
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

// A control that is off while a flow awaits the replies its action asked
// for. Only for controls that nothing else switches off.
class ControlOff {
 public:
  explicit ControlOff(QWidget* control) : control_(control) {
    if (control_) control_->setEnabled(false);
  }
  ~ControlOff() {
    if (control_) control_->setEnabled(true);
  }
  ControlOff(const ControlOff&) = delete;
  ControlOff& operator=(const ControlOff&) = delete;

 private:
  QPointer<QWidget> control_;
};

}  // namespace korvane
