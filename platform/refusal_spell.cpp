/*
 * Refused and Served share reason_ and refused_ under mutex_; the atomic refusing_ lets Served
 * return without taking the lock while no refusal has been seen since the last spell ended.
 */
#include "platform/refusal_spell.h"

#include <utility>

namespace korvane {

RefusalSpell::RefusalSpell(std::string things, std::string served_again)
    : things_(std::move(things)), served_again_(std::move(served_again)) {}

std::string RefusalSpell::Refused(int reason, const std::string& line) {
  std::lock_guard guard(mutex_);
  ++refused_;
  refusing_ = true;
  // A repeat of the same reason logs nothing but is still counted.
  if (reason == reason_) return {};
  reason_ = reason;
  return line + "; further " + things_ + " refused for this reason are not logged";
}

std::string RefusalSpell::Served() {
  if (!refusing_) return {};
  std::lock_guard guard(mutex_);
  if (reason_ == 0) return {};
  const std::string line = served_again_ + " (" + std::to_string(refused_) + " refused meanwhile)";
  reason_ = 0;
  refused_ = 0;
  refusing_ = false;
  return line;
}

}  // namespace korvane
