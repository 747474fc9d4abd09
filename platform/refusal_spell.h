#pragma once
// RefusalSpell: what a server logs about the things it refuses for one
// reason after another (tuner requests without a worker, changes the disk
// refuses), once per change of the reason instead of once each. The first
// thing refused for a reason gives its line; the next ones for the same
// reason are only counted; the first thing served again ends the spell
// with the count. Refusals and services come on any thread.
#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>

namespace korvane {

class RefusalSpell {
 public:
  // `things` names what is refused in the lines ("tuner requests");
  // `served_again` opens the line that ends a spell ("Tuner requests are
  // served again").
  RefusalSpell(std::string things, std::string served_again);

  // A thing is refused for `reason` (any number but 0, which means none),
  // told by `line`. Returns the line to log, or "".
  std::string Refused(int reason, const std::string& line);
  // A thing is served. Returns the line to log, or "".
  std::string Served();

 private:
  const std::string things_;
  const std::string served_again_;
  std::mutex mutex_;
  std::atomic<bool> refusing_{false};  // lets Served pass without the lock
  int reason_ = 0;
  size_t refused_ = 0;  // since the last thing served
};

}  // namespace korvane
