#pragma once

#include <sys/resource.h>

#include <cstddef>

namespace korvane::test {

// Sets the soft descriptor limit of this test program's process for as
// long as it lives.
class SoftDescriptorLimit {
 public:
  explicit SoftDescriptorLimit(size_t soft) {
    getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit lowered = saved_;
    lowered.rlim_cur = static_cast<rlim_t>(soft);
    ok_ = soft <= saved_.rlim_cur && setrlimit(RLIMIT_NOFILE, &lowered) == 0;
  }
  ~SoftDescriptorLimit() { setrlimit(RLIMIT_NOFILE, &saved_); }
  SoftDescriptorLimit(const SoftDescriptorLimit&) = delete;
  SoftDescriptorLimit& operator=(const SoftDescriptorLimit&) = delete;
  bool Ok() const { return ok_; }

 private:
  rlimit saved_{};
  bool ok_ = false;
};

}  // namespace korvane::test
