#pragma once
// BusyCursor: the busy cursor for as long as the guard lives, while the
// operator waits for the server's answer to an action of theirs. The window
// goes on answering meanwhile; the cursor only says that the action is
// under way. Keep it out of the scopes that open a message box or dialog:
// the cursor is the whole program's.
#include <QGuiApplication>

namespace korvane {

class BusyCursor {
 public:
  BusyCursor() { QGuiApplication::setOverrideCursor(Qt::BusyCursor); }
  ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace korvane
