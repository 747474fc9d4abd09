// The process's descriptor limit and count, and the reserve a server keeps
// free while clients come.
#include "platform/descriptor_limit.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <vector>

#include "platform/descriptor_reserve.h"

namespace korvane {
namespace {

// Sets the soft descriptor limit for as long as it lives (this test
// program's own process only).
class SoftDescriptorLimit {
 public:
  // The current limits are saved first so the destructor can put them back. Only the soft limit
  // changes, and Ok reports whether setrlimit accepted it.
  explicit SoftDescriptorLimit(rlim_t soft) {
    getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit lowered = saved_;
    lowered.rlim_cur = soft;
    ok_ = setrlimit(RLIMIT_NOFILE, &lowered) == 0;
  }
  ~SoftDescriptorLimit() { setrlimit(RLIMIT_NOFILE, &saved_); }
  bool Ok() const { return ok_; }

 private:
  rlimit saved_{};
  bool ok_ = false;
};

// Stops at the first failed open, so callers must check how many descriptors they got.
std::vector<int> OpenSome(int count) {
  std::vector<int> fds;
  for (int i = 0; i < count; ++i) {
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd < 0) break;
    fds.push_back(fd);
  }
  return fds;
}

void CloseAll(const std::vector<int>& fds) {
  for (int fd : fds) ::close(fd);
}

TEST(DescriptorLimitTest, RaisesTheSoftLimitToTheHardOne) {
  const auto limit = GetDescriptorLimit();
  ASSERT_TRUE(limit);
  // The lowered soft limit of 256 must sit below the hard limit for the raise to be seen.
  if (limit->hard < 512) GTEST_SKIP() << "hard descriptor limit " << limit->hard;
  SoftDescriptorLimit lowered(256);
  ASSERT_TRUE(lowered.Ok());

  // RaiseDescriptorLimit returns the limits as they were before raising. It returns nothing once
  // soft already equals hard.
  const auto before = RaiseDescriptorLimit();
  ASSERT_TRUE(before);
  EXPECT_EQ(before->soft, 256u);
  EXPECT_EQ(GetDescriptorLimit()->soft, limit->hard);
  EXPECT_FALSE(RaiseDescriptorLimit()) << "already at the hard limit";
}

TEST(DescriptorLimitTest, CountsTheOpenDescriptors) {
  const size_t before = OpenDescriptorCount();
  const std::vector<int> fds = OpenSome(10);
  ASSERT_EQ(fds.size(), 10u);
  EXPECT_EQ(OpenDescriptorCount(), before + 10);
  CloseAll(fds);
  EXPECT_EQ(OpenDescriptorCount(), before);
}

// A client is admitted while what it takes leaves the reserve free.
TEST(DescriptorLimitTest, TheReserveAdmitsOnlyWhatLeavesItFree) {
  constexpr size_t kReserve = 20;
  const size_t open = OpenDescriptorCount();
  // The soft limit is open + 25, so a reserve of 20 leaves 5 to spare. Asking for 5 more leaves
  // exactly the reserve free and is admitted; 6 is not. Nothing opens between checks, so the
  // reported counts stay fixed.
  SoftDescriptorLimit lowered(static_cast<rlim_t>(open + kReserve + 5));
  ASSERT_TRUE(lowered.Ok());
  DescriptorReserve reserve(kReserve);
  const struct {
    size_t more;
    bool admitted;
  } cases[] = {{0, true}, {5, true}, {6, false}, {100, false}};
  for (const auto& c : cases) {
    const DescriptorReserve::Check check = reserve.Admit(c.more, 0);
    EXPECT_EQ(check.admitted, c.admitted) << c.more;
    EXPECT_EQ(check.open, open);
    EXPECT_EQ(check.limit, open + kReserve + 5);
  }
}

TEST(DescriptorLimitTest, ShortageIsEmfileOrEnfile) {
  EXPECT_TRUE(IsDescriptorShortage(EMFILE));
  EXPECT_TRUE(IsDescriptorShortage(ENFILE));
  EXPECT_FALSE(IsDescriptorShortage(EAGAIN));
  EXPECT_FALSE(IsDescriptorShortage(0));
}

}  // namespace
}  // namespace korvane
