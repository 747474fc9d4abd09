#pragma once
// "Buchungs&konflikte" (Ctrl+K): reads the server's conflict list, marks the
// bookings and shows the pairs as text.
#include <QObject>

#include <qcoro/qcorotask.h>

class QAction;

namespace korvane {

class ClientContext;
class DeskState;
class ServerLink;
class UserPrompts;

// Shows the pairs, that there are none, or that the list could not be read.
// With a state, the booking grid follows the new marks.
QCoro::Task<> ShowConflicts(ServerLink& link, UserPrompts& prompts, DeskState* state = nullptr);

// The menu command: one request at a time (its action is off while the
// reply is awaited), with the busy cursor.
class ConflictsView : public QObject {
  Q_OBJECT

 public:
  ConflictsView(ClientContext& context, QAction& action, QObject* parent = nullptr);

  QCoro::Task<> Show();
  bool IsRunning() const { return running_; }

 private:
  ClientContext& context_;
  QAction& action_;
  bool running_ = false;
};

}  // namespace korvane
