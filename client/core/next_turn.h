#pragma once
// NextTurn: `co_await NextTurn{context}` lets the event loop turn once (paint,
// input, timers, the socket) before the coroutine goes on, so long work is
// done in slices. The coroutine goes on only while `context` lives.
#include <QMetaObject>
#include <QObject>

#include <coroutine>

namespace korvane {

struct NextTurn {
  QObject* context;

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> waiter) const {
    QMetaObject::invokeMethod(context, [waiter] { waiter.resume(); }, Qt::QueuedConnection);
  }
  void await_resume() const noexcept {}
};

}  // namespace korvane
