#pragma once
// BlockOn: waits for a request's task in a nested event loop, holding the
// server's pushes back meanwhile as a synchronous request always did. A
// stopgap while the views move to co_await; nothing new uses it.
#include <qcoro/qcorotask.h>

#include <utility>

namespace korvane {

// Nested waits under way: the push handler applies nothing while there
// are any.
inline int blocking_waits = 0;

template <typename T>
T BlockOn(QCoro::Task<T>&& task) {
  ++blocking_waits;
  T result = QCoro::waitFor(std::move(task));
  --blocking_waits;
  return result;
}

}  // namespace korvane
