// Booking actions on their own threads: started through the booking's
// asynchronous operations, one thread per booking, tracked and joined at
// the service's stop, and a booking deleted or stopped while its thread
// runs. The CI runs these under ThreadSanitizer as well.
#include "server/booking_threads.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/booking_fixture.h"
#include "support/gate.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using test::FakeInterface;

// Holds a device call until the test lets it go.
using test::Gate;

class BookingThreadsTest : public test::BookingFixture {
 protected:
  void SetUp() override {
    BookingFixture::SetUp();
    InstallBookingThreads(take_in_);
    tuner_ = AddFeroloTuner("fm1", bus_);
    AddFeroloPreset("jazz", "Jazz", 10170);
    booking_ = AddBooking("b1", "fm1", "jazz");
  }
  void TearDown() override {
    gate_.Release();
    WaitForBookingThreads();
    InstallBookingThreads(take_in_);
    BookingFixture::TearDown();
  }
  // Device calls that begin with `prefix` wait at the gate.
  void HoldAt(const std::string& prefix) {
    bus_->OnCall([this, prefix](const std::string& line) {
      if (line.rfind(prefix, 0) == 0) gate_.Block();
    });
  }
  bool NameRestored() const {
    for (const std::string& line : bus_->Log()) {
      if (line == "WriteSetting 257 VT_BSTR \"Studio f\"") return true;
    }
    return false;
  }

  Gate gate_;
  std::shared_ptr<FakeInterface> bus_ = std::make_shared<FakeInterface>(64);
  std::shared_ptr<TFeroloTuner> tuner_;
  BookingPtr booking_;
};

TEST_F(BookingThreadsTest, AnAsynchronousStartRunsOnItsOwnThread) {
  booking_->StartAsync();
  WaitForBookingThreads();
  EXPECT_EQ(booking_->GetState(), bsRunning);
  EXPECT_FALSE(booking_->IsRunning());
  EXPECT_EQ(RunningBookingThreads(), 0u);
}

TEST_F(BookingThreadsTest, OneThreadPerBookingAtATime) {
  HoldAt("ActivatePreset");
  booking_->StartAsync();
  ASSERT_TRUE(gate_.WaitReached());
  booking_->StopAsync();  // the thread still runs: nothing happens
  booking_->PrepareAsync();
  EXPECT_EQ(RunningBookingThreads(), 1u);
  gate_.Release();
  WaitForBookingThreads();
  EXPECT_EQ(booking_->GetState(), bsRunning);  // the stop is asked for again later
  InstallBookingThreads(take_in_);
  booking_->StopAsync();
  WaitForBookingThreads();
  EXPECT_EQ(booking_->GetState(), bsWaiting);
  EXPECT_TRUE(tuner_->IsIdle());
}

TEST_F(BookingThreadsTest, ABookingDeletedWhileItIsPreparedReleasesItsTuner) {
  HoldAt("WritePresetSetting 258");
  booking_->PrepareAsync();
  ASSERT_TRUE(gate_.WaitReached());
  // What deleting it does: off the list, marked, asked to stop, let go.
  Bookings.Remove(booking_);
  booking_->MarkDeleted();
  booking_->StopAsync();
  std::weak_ptr<TBooking> watch = booking_;
  booking_.reset();
  gate_.Release();
  WaitForBookingThreads();
  EXPECT_TRUE(watch.expired());
  EXPECT_TRUE(tuner_->IsIdle());
  EXPECT_TRUE(NameRestored());
}

TEST_F(BookingThreadsTest, ABookingDeletedWhileItStartsIsStoppedAtTheEnd) {
  HoldAt("ActivatePreset");
  booking_->StartAsync();
  ASSERT_TRUE(gate_.WaitReached());
  Bookings.Remove(booking_);
  booking_->MarkDeleted();
  booking_->StopAsync();
  gate_.Release();
  WaitForBookingThreads();
  EXPECT_TRUE(tuner_->IsIdle());
  EXPECT_EQ(booking_->GetState(), bsWaiting);
  EXPECT_TRUE(NameRestored());
}

TEST_F(BookingThreadsTest, TheStopOfTheServiceWaitsForRunningThreads) {
  HoldAt("WritePresetSetting 259");
  booking_->PrepareAsync();
  ASSERT_TRUE(gate_.WaitReached());
  std::thread releaser([this] {
    std::this_thread::sleep_for(50ms);
    gate_.Release();
  });
  WaitForBookingThreads();
  releaser.join();
  EXPECT_EQ(RunningBookingThreads(), 0u);
  EXPECT_EQ(booking_->GetState(), bsPrepared);
  EXPECT_FALSE(booking_->IsRunning());
}

TEST_F(BookingThreadsTest, NoThreadStartsAfterTheServiceStopped) {
  WaitForBookingThreads();
  booking_->StartAsync();
  EXPECT_FALSE(booking_->IsRunning());
  EXPECT_EQ(RunningBookingThreads(), 0u);
  EXPECT_TRUE(bus_->Log().empty());
}

// Many bookings of one tuner started, stopped and deleted from several
// threads at once: every thread ends, and once all are stopped the tuner
// is free again.
TEST_F(BookingThreadsTest, ManyBookingsOfOneTunerAtOnce) {
  std::vector<BookingPtr> bookings{booking_};
  for (int i = 2; i <= 8; ++i) bookings.push_back(AddBooking("b" + std::to_string(i), "fm1", "jazz"));
  std::vector<std::thread> schedulers;
  for (int t = 0; t < 3; ++t) {
    schedulers.emplace_back([&bookings, t] {
      for (int round = 0; round < 20; ++round) {
        for (size_t i = 0; i < bookings.size(); ++i) {
          if ((i + round + t) % 3 == 0) bookings[i]->StartAsync();
          if ((i + round + t) % 3 == 1) bookings[i]->PrepareAsync();
          if ((i + round + t) % 3 == 2) bookings[i]->StopAsync();
        }
      }
    });
  }
  for (std::thread& thread : schedulers) thread.join();
  Bookings.Remove(bookings.back());
  bookings.back()->MarkDeleted();
  bookings.back()->StopAsync();
  WaitForBookingThreads();
  InstallBookingThreads(take_in_);
  for (const BookingPtr& booking : bookings) booking->StopAsync();
  WaitForBookingThreads();
  EXPECT_TRUE(tuner_->IsIdle());
  for (const BookingPtr& booking : bookings) EXPECT_FALSE(booking->IsRunning());
}

}  // namespace
}  // namespace korvane
