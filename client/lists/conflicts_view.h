#pragma once
// "Buchungs&konflikte" (Ctrl+K): reads the server's conflict list, marks the
// bookings and shows the pairs as text.
#include <qcoro/qcorotask.h>

namespace korvane {

class ServerLink;
class UserPrompts;

// Shows the pairs, that there are none, or that the list could not be read.
QCoro::Task<> ShowConflicts(ServerLink& link, UserPrompts& prompts);

}  // namespace korvane
