/*
 * Admit rereads the soft limit and takes a client only when the room left covers its need plus the
 * reserve; OpenNow supplies the open count, either fresh or as the last count of others plus what
 * the clients hold now.
 */
#include "platform/descriptor_reserve.h"

#include <algorithm>

#include "platform/descriptor_limit.h"

namespace korvane {
namespace {

constexpr auto kRecountInterval = std::chrono::milliseconds(250);

}  // namespace

DescriptorReserve::Check DescriptorReserve::Admit(size_t more, size_t held, size_t at_least) {
  Check check;
  const auto limit = GetDescriptorLimit();
  if (!limit) return check;
  check.limit = limit->soft;
  check.open = OpenNow(held, at_least);
  // open < limit guards the unsigned subtraction: limit 1024, open 890, more 2, size 128 leaves
  // 134 >= 130, so the client is admitted.
  check.admitted = check.open < check.limit && check.limit - check.open >= more + size_;
  return check;
}

size_t DescriptorReserve::OpenNow(size_t held, size_t at_least) {
  const auto now = std::chrono::steady_clock::now();
  const bool cheap = OpenDescriptorCountIsCheap();
  if (cheap || !counted_once_ || now - counted_ >= kRecountInterval) {
    const size_t open = OpenDescriptorCount();
    if (cheap) return open;
    others_ = open > held ? open - held : 0;
    counted_ = now;
    counted_once_ = true;
  }
  return std::max(others_ + held, at_least);
}

}  // namespace korvane
