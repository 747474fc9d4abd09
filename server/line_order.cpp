/*
 * Numbers the changes taken over and records the highest one announced; lines sent while a change
 * is unannounced wait, tagged with the count taken over then, until that number is announced.
 */
#include "server/line_order.h"

namespace korvane {

uint64_t LineOrder::TakenOver() {
  std::lock_guard lock(mutex_);
  return ++taken_over_;
}

void LineOrder::Announced(uint64_t number) {
  std::lock_guard lock(mutex_);
  if (number > announced_) announced_ = number;
  while (!waiting_.empty() && waiting_.front().first <= announced_) {
    Queue(waiting_.front().second);
    waiting_.pop_front();
  }
}

void LineOrder::Send(Lines lines) {
  if (lines.empty()) return;
  std::lock_guard lock(mutex_);
  // Lines already waiting also hold back new ones, so lines leave in the order Send got them.
  if (announced_ >= taken_over_ && waiting_.empty()) {
    Queue(lines);
    return;
  }
  waiting_.emplace_back(taken_over_, std::move(lines));
}

void LineOrder::Clear() {
  std::lock_guard lock(mutex_);
  waiting_.clear();
  announced_ = taken_over_;
}

void LineOrder::Queue(Lines& lines) {
  for (TTcpMessage& line : lines) QueueMessage(std::move(line.Text), line.Connection);
}

}  // namespace korvane
