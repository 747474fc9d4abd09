#pragma once
// Await: a test waits for a request's task in a nested event loop, as an
// operator's flow would await it.
#include <qcoro/qcorotask.h>

#include <utility>

namespace korvane::test {

template <typename T>
T Await(QCoro::Task<T>&& task) {
  return QCoro::waitFor(std::move(task));
}

}  // namespace korvane::test
