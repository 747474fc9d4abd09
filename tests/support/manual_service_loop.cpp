/*
 * Posted tasks run one at a time, in order, on one worker thread. Timers never fire on their own:
 * Advance, run through Invoke, moves the virtual clock and calls each due tick in deadline order.
 * The loop keeps weak pointers to the timer states and each ManualTimer a shared one, so a
 * destroyed timer drops out of NextDue. One mutex guards tasks, timer states and now_ms_, and it
 * is released around every task and tick so these may post, start or stop timers.
 */
#include "support/manual_service_loop.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace korvane::test {

class ManualTimer : public ServiceTimer {
 public:
  ManualTimer(ManualServiceLoop& loop, std::shared_ptr<ManualServiceLoop::TimerState> state)
      : loop_(loop), state_(std::move(state)) {}

  void Start(int interval_ms) override {
    std::lock_guard lock(loop_.mutex_);
    state_->active = true;
    state_->interval_ms = interval_ms;
    state_->deadline_ms = loop_.now_ms_ + interval_ms;
  }
  // Leaves an active timer's deadline alone, where Start would restart it.
  void SwitchOn(int interval_ms) override {
    {
      std::lock_guard lock(loop_.mutex_);
      if (state_->active) return;
    }
    Start(interval_ms);
  }
  void Stop() override {
    std::lock_guard lock(loop_.mutex_);
    state_->active = false;
  }
  void SetInterval(int interval_ms) override {
    std::lock_guard lock(loop_.mutex_);
    state_->interval_ms = interval_ms;
    // A running timer's next deadline counts from now.
    if (state_->active) state_->deadline_ms = loop_.now_ms_ + interval_ms;
  }
  bool Active() const override {
    std::lock_guard lock(loop_.mutex_);
    return state_->active;
  }

 private:
  ManualServiceLoop& loop_;
  const std::shared_ptr<ManualServiceLoop::TimerState> state_;
};

ManualServiceLoop::ManualServiceLoop() : thread_([this] { Run(); }) {}

ManualServiceLoop::~ManualServiceLoop() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  posted_.notify_all();
  thread_.join();
}

void ManualServiceLoop::Post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  posted_.notify_all();
}

bool ManualServiceLoop::IsCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }

std::unique_ptr<ServiceTimer> ManualServiceLoop::CreateTimer(std::function<void()> tick) {
  auto state = std::make_shared<TimerState>();
  state->tick = std::move(tick);
  std::lock_guard lock(mutex_);
  timers_.push_back(state);
  return std::make_unique<ManualTimer>(*this, std::move(state));
}

void ManualServiceLoop::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    posted_.wait(lock, [this] { return ending_ || !tasks_.empty(); });
    // Once ending is set, tasks still queued run first; the loop returns only with an empty queue.
    if (tasks_.empty()) return;
    std::function<void()> task = std::move(tasks_.front());
    tasks_.pop_front();
    lock.unlock();
    task();
    // Destroys the task's captures before relocking, so their destructors may take the mutex.
    task = nullptr;
    lock.lock();
  }
}

std::shared_ptr<ManualServiceLoop::TimerState> ManualServiceLoop::NextDue(int64_t until) {
  std::shared_ptr<TimerState> next;
  int64_t earliest = std::numeric_limits<int64_t>::max();
  for (const std::weak_ptr<TimerState>& weak : timers_) {
    std::shared_ptr<TimerState> timer = weak.lock();
    // On equal deadlines the timer registered first wins, since only a strictly earlier deadline
    // replaces it.
    if (timer && timer->active && timer->deadline_ms <= until && timer->deadline_ms < earliest) {
      earliest = timer->deadline_ms;
      next = std::move(timer);
    }
  }
  return next;
}

void ManualServiceLoop::Advance(int64_t ms) {
  Invoke([this, ms] {
    std::unique_lock lock(mutex_);
    const int64_t until = now_ms_ + ms;
    while (std::shared_ptr<TimerState> timer = NextDue(until)) {
      now_ms_ = timer->deadline_ms;
      // A periodic timer goes on (a zero interval would never let time pass).
      timer->deadline_ms = now_ms_ + std::max(timer->interval_ms, 1);
      // Copied before unlocking, so the tick runs without the lock and may restart or stop its own
      // timer.
      const std::function<void()> tick = timer->tick;
      lock.unlock();
      tick();
      lock.lock();
    }
    now_ms_ = until;
  });
}

int64_t ManualServiceLoop::NowMs() {
  std::lock_guard lock(mutex_);
  return now_ms_;
}

}  // namespace korvane::test
