#pragma once
// DescriptorReserve: the file descriptors a server keeps free for its own
// work (its files, devices and network sessions) while clients come. A new
// client is taken only when the descriptors it needs still leave the
// reserve free; clients that would eat into it are refused, so a flood of
// clients never makes the server's own work fail.
//
// The limit is read at every check (prlimit may change it from outside).
// Where counting the open descriptors is cheap they are counted at every
// check; elsewhere a count is taken at most every quarter second and what
// the caller's clients took or gave back since is added to it.
//
// Used by one thread (a server's accept loop).
#include <chrono>
#include <cstddef>

namespace korvane {

class DescriptorReserve {
 public:
  static constexpr size_t kDefaultSize = 128;

  explicit DescriptorReserve(size_t size = kDefaultSize) : size_(size) {}

  struct Check {
    bool admitted = true;
    size_t open = 0;   // descriptors open now
    size_t limit = 0;  // the soft limit
  };
  // `more`: the descriptors a new client still needs; `held`: those that
  // the caller's clients hold now; `at_least`: descriptors known to be open
  // (a new descriptor's number + 1: the lowest free ones are handed out).
  Check Admit(size_t more, size_t held, size_t at_least = 0);
  size_t Size() const { return size_; }

 private:
  size_t OpenNow(size_t held, size_t at_least);

  const size_t size_;
  // The last count of the descriptors that were not the clients'.
  size_t others_ = 0;
  std::chrono::steady_clock::time_point counted_{};
  bool counted_once_ = false;
};

}  // namespace korvane
