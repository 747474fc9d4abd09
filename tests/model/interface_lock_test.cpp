// Key locks: every call on one COM port or to one SNMP host is exclusive
// across all interface objects naming it; the holder may re-enter. Every wait
// here is bounded, so a deadlock fails the test instead of hanging it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "model/interface_errors.h"
#include "model/snmp_interface.h"
#include "model/vek_interface.h"
#include "model/model_error.h"
#include "platform/item_list.h"
#include "support/progress_wait.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
// A lock that does not come free within a minute never will: far above
// the longest honest wait on a machine whose every core is busy.
constexpr auto kBound = 60s;
constexpr auto kStillBlocked = 100ms;

// Runs `work` on a thread of its own and returns its future. The thread is
// detached: should it never finish, the test fails at its bounded wait and
// the process still ends.
std::future<void> RunDetached(std::function<void()> work) {
  auto task = std::make_shared<std::packaged_task<void()>>(std::move(work));
  std::future<void> done = task->get_future();
  std::thread([task] { (*task)(); }).detach();
  return done;
}

bool Finishes(std::future<void>& done) { return done.wait_for(kBound) == std::future_status::ready; }
bool StillWaiting(std::future<void>& done) {
  return done.wait_for(kStillBlocked) == std::future_status::timeout;
}

TEST(InterfaceLock, OneLockPerKeyExactlyAsWritten) {
  auto first = FindInterfaceLock("SNMP lock-test.Example", true);
  EXPECT_EQ(FindInterfaceLock("SNMP lock-test.Example", true), first);
  EXPECT_EQ(FindInterfaceLock("SNMP lock-test.Example", false), first);
  EXPECT_EQ(FindInterfaceLock("SNMP lock-test.example", false), nullptr);
  EXPECT_NE(FindInterfaceLock("SNMP lock-test.example", true), first);
  EXPECT_EQ(first->Key(), "SNMP lock-test.Example");

  auto a = std::make_shared<TVEKInterface>(41, 3);
  auto b = std::make_shared<TVEKInterface>(41, 4);
  EXPECT_EQ(b->FindLock(false), nullptr);
  auto port_lock = a->FindLock(true);
  EXPECT_EQ(b->FindLock(false), port_lock);
  EXPECT_EQ(FindInterfaceLock("VEK 41", false), port_lock);
}

TEST(InterfaceLock, UnlockWithoutALockForTheKeyThrows) {
  TVEKInterface never_locked(77, 1);
  try {
    never_locked.Unlock();
    FAIL();
  } catch (const ModelError& e) {
    EXPECT_STREQ(e.what(), "There is no key \"VEK 77\" registred");
  }
}

TEST(InterfaceLock, CallsOnOnePortNeverOverlap) {
  auto first = std::make_shared<TVEKInterface>(42, 3);
  auto second = std::make_shared<TVEKInterface>(42, 4);
  auto inside = std::make_shared<std::atomic<int>>(0);
  auto overlaps = std::make_shared<std::atomic<int>>(0);
  auto turns = std::make_shared<std::atomic<int>>(0);
  auto hammer = [inside, overlaps, turns](std::shared_ptr<TVEKInterface> iface) {
    return [=] {
      for (int i = 0; i < 300; ++i) {
        iface->Lock();
        if (inside->fetch_add(1) != 0) overlaps->fetch_add(1);
        std::this_thread::yield();
        inside->fetch_sub(1);
        turns->fetch_add(1);
        iface->Unlock();
      }
    };
  };
  auto a = RunDetached(hammer(first));
  auto b = RunDetached(hammer(second));
  // Six hundred turns that each give way take their time on a loaded
  // machine: bounded by their progress.
  ASSERT_TRUE(test::WaitWhileTurning(a, *turns, kBound));
  ASSERT_TRUE(test::WaitWhileTurning(b, *turns, kBound));
  EXPECT_EQ(overlaps->load(), 0);
}

TEST(InterfaceLock, SecondTunerOnThePortWaitsOtherPortsDoNot) {
  auto holder = std::make_shared<TVEKInterface>(43, 3);
  auto same_port = std::make_shared<TVEKInterface>(43, 4);
  auto other_port = std::make_shared<TVEKInterface>(44, 3);
  holder->Lock();

  auto other = RunDetached([other_port] {
    other_port->Lock();
    other_port->Unlock();
  });
  EXPECT_TRUE(Finishes(other));

  auto waiting = RunDetached([same_port] {
    same_port->Lock();
    same_port->Unlock();
  });
  EXPECT_TRUE(StillWaiting(waiting));
  holder->Unlock();
  EXPECT_TRUE(Finishes(waiting));
}

TEST(InterfaceLock, HolderReentersAndReleasesAsOften) {
  auto holder = std::make_shared<TSNMPInterface>("10.42.0.1", 161, "tarvil", "gosmerk");
  auto other = std::make_shared<TSNMPInterface>("10.42.0.1", 1161, "x", "y");
  holder->Lock();
  holder->Lock();  // re-entry by the holding thread does not block

  auto waiting = RunDetached([other] {
    other->Lock();
    other->Unlock();
  });
  holder->Unlock();
  EXPECT_TRUE(StillWaiting(waiting));  // still held once
  holder->Unlock();
  EXPECT_TRUE(Finishes(waiting));
}

// An access class that runs a call inside the frame: own write lock, then
// the key lock.
class FramedVek : public TVEKInterface {
 public:
  using TVEKInterface::TVEKInterface;
  int Call(const std::function<void()>& talk) {
    AccessFrame frame(*this);
    talk();
    return kErrSuccess;
  }
};

TEST(InterfaceLock, FrameHoldsOwnAndKeyLockAndReleasesOnException) {
  auto tuner = std::make_shared<FramedVek>(45, 3);
  auto neighbour = std::make_shared<FramedVek>(45, 4);

  std::promise<void> inside;
  std::promise<void> finish;
  auto finish_signal = finish.get_future().share();
  auto call = RunDetached([&inside, finish_signal, tuner] {
    tuner->Call([&] {
      inside.set_value();
      finish_signal.wait_for(kBound);
    });
  });
  ASSERT_EQ(inside.get_future().wait_for(kBound), std::future_status::ready);

  // The address cannot change while the call runs; the port's other tuner waits.
  auto rename = RunDetached([tuner] { tuner->SetAddress(9); });
  auto neighbour_call = RunDetached([neighbour] { neighbour->Call([] {}); });
  EXPECT_TRUE(StillWaiting(rename));
  EXPECT_TRUE(StillWaiting(neighbour_call));
  finish.set_value();
  EXPECT_TRUE(Finishes(call));
  EXPECT_TRUE(Finishes(rename));
  EXPECT_TRUE(Finishes(neighbour_call));
  EXPECT_EQ(tuner->Address(), 9);

  // The reader and the frame of the same thread re-enter the own lock.
  EXPECT_EQ(tuner->Call([&] { EXPECT_EQ(tuner->GetAddressId(), "vek_45_9"); }), kErrSuccess);

  EXPECT_THROW(tuner->Call([] { throw ModelError("Konstante nicht definiert (2)"); }), ModelError);
  auto after_throw = RunDetached([neighbour] { neighbour->Call([] {}); });
  EXPECT_TRUE(Finishes(after_throw));
}

// What names the address (the lists, the ini file, a scan's address check)
// reads it while a call runs: only a change of the address waits.
TEST(InterfaceLock, TheAddressIsReadWhileACallRuns) {
  auto tuner = std::make_shared<FramedVek>(46, 3);
  std::promise<void> inside;
  std::promise<void> finish;
  auto finish_signal = finish.get_future().share();
  auto call = RunDetached([&inside, finish_signal, tuner] {
    tuner->Call([&] {
      inside.set_value();
      finish_signal.wait_for(kBound);
    });
  });
  ASSERT_EQ(inside.get_future().wait_for(kBound), std::future_status::ready);

  struct Read {
    std::string id;
    ItemList keys;
  };
  auto read = std::make_shared<Read>();
  auto reader = RunDetached([read, tuner] {
    read->id = tuner->GetAddressId();
    tuner->AddPropertyList(read->keys, "");
  });
  const bool read_during_call = Finishes(reader);
  finish.set_value();
  EXPECT_TRUE(Finishes(call));
  ASSERT_TRUE(read_during_call) << "the reader waited for the call";
  EXPECT_EQ(read->id, "vek_46_3");
  EXPECT_EQ(read->keys.Value("Address"), "3");
}

}  // namespace
}  // namespace korvane
