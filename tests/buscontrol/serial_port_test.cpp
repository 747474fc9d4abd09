// The serial port layer on pseudo-terminals: open/close rules, the receive
// buffer and its time-outs, clean-up after the adapter went away.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "buscontrol/pty_peer.h"
#include "buscontrol/serial_port.h"
#include "buscontrol/vek_error.h"
#include "support/gate.h"
#include "support/temp_dir.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) { ::setenv(name, value.c_str(), 1); }
  ~ScopedEnv() { ::unsetenv(name_); }

 private:
  const char* name_;
};

template <class Pred>
bool WaitFor(Pred pred, std::chrono::milliseconds bound = 60s) {
  auto deadline = Clock::now() + bound;
  while (!pred()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

class SerialPortTest : public ::testing::Test {
 protected:
  test::PtyPeer peer_;
  ScopedEnv com2_{"KORVANE_COM2", peer_.path()};
  CSerialPort port_;
};

TEST_F(SerialPortTest, PortNumberOutsideOneToEightFailsAndClosesTheOpenPort) {
  ASSERT_TRUE(port_.OpenComm(2));
  for (int16_t number : {0, 9, -1}) {
    EXPECT_FALSE(port_.OpenComm(number));
    EXPECT_EQ(port_.GetOpenError(), kVekInvalidPort);
    EXPECT_FALSE(port_.IsOpen());
  }
  EXPECT_FALSE(port_.CloseComm());
}

TEST_F(SerialPortTest, OpenErrorsOfTheDevice) {
  test::TempDir dir;
  std::string file = dir.WriteFile("not-a-tty", "x");
  // A special file that opens but is no terminal. Not /dev/null: that is
  // every program's, and while another holds the port lock on it the
  // right answer is "in use".
  std::string fifo = dir.File("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string path;
    int error;
  };
  for (const Case& c : {Case{dir.File("missing"), kVekPortNotFound}, Case{file, kVekPortConfig},
                        Case{fifo, kVekPortConfig}}) {
    ScopedEnv com5("KORVANE_COM5", c.path);
    EXPECT_FALSE(port_.OpenComm(5)) << c.path;
    EXPECT_EQ(port_.GetOpenError(), c.error) << c.path;
    EXPECT_FALSE(port_.IsOpen());
  }
  // A failed open left nothing behind: the right port opens at once.
  EXPECT_TRUE(port_.OpenComm(2));
}

TEST_F(SerialPortTest, OpenWhileOpenReopensAndCloseTwiceFails) {
  ASSERT_TRUE(port_.OpenComm(2));
  EXPECT_TRUE(port_.OpenComm(2));
  EXPECT_TRUE(port_.IsOpen());
  EXPECT_TRUE(port_.CloseComm());
  EXPECT_FALSE(port_.CloseComm());
  EXPECT_FALSE(port_.IsOpen());
}

TEST_F(SerialPortTest, OpenIsExclusiveUntilThePortIsDestroyed) {
  auto first = std::make_unique<CSerialPort>();
  ASSERT_TRUE(first->OpenComm(2));
  EXPECT_FALSE(port_.OpenComm(2));
  EXPECT_EQ(port_.GetOpenError(), kVekPortNotFound);
  first.reset();
  EXPECT_TRUE(port_.OpenComm(2));
}

TEST_F(SerialPortTest, WritesReachTheLineAndBytesComeBack) {
  ASSERT_TRUE(port_.OpenComm(2));
  Bytes frame{0x10, 0x04, 0x10, 0x05, 0x1C, 0x18};
  ASSERT_TRUE(port_.WriterGeneric(frame.data(), frame.size()));
  EXPECT_EQ(peer_.Read(6), frame);

  peer_.Send({0x10, 0x11});
  uint8_t byte = 0;
  ASSERT_TRUE(port_.ReadPipeByte(byte, 60000));
  EXPECT_EQ(byte, 0x10);
  ASSERT_TRUE(port_.ReadPipeByte(byte, 60000));
  EXPECT_EQ(byte, 0x11);
}

TEST_F(SerialPortTest, ReadTimesOutNoEarlierThanAsked) {
  ASSERT_TRUE(port_.OpenComm(2));
  uint8_t byte = 0;
  auto start = Clock::now();
  EXPECT_FALSE(port_.ReadPipeByte(byte, 100));
  EXPECT_GE(Clock::now() - start, 100ms);

  peer_.Send({0x42});
  ASSERT_TRUE(WaitFor([&] { return port_.ReadPipeByte(byte, 0); }));
  EXPECT_EQ(byte, 0x42);
}

TEST_F(SerialPortTest, DrainDiscardsWhatCameWhileIdle) {
  ASSERT_TRUE(port_.OpenComm(2));
  port_.DrainPipe();  // empty: returns at once
  peer_.Send({1, 2, 3});
  std::this_thread::sleep_for(50ms);
  port_.DrainPipe();
  uint8_t byte = 0;
  EXPECT_FALSE(port_.ReadPipeByte(byte, 20));
  peer_.Send({4});
  ASSERT_TRUE(port_.ReadPipeByte(byte, 60000));
  EXPECT_EQ(byte, 4);
}

// A drain may discard the very bytes that woke the reader (a late answer,
// noise), and a drain alone can leave the line reporting itself readable:
// the reader then finds nothing to read. The line is still there.
TEST_F(SerialPortTest, ADrainBetweenTheReadersWakeAndItsReadKeepsThePortOpen) {
  test::Gate woken;
  std::atomic<bool> found_nothing{false};
  CSerialPort port;  // after the gate and the flag: its reader ends first
  port.SetReaderHookForTest([&](CSerialPort::ReaderEvent event) {
    if (event == CSerialPort::ReaderEvent::kReadable) woken.Block();
    if (event == CSerialPort::ReaderEvent::kNothingRead) found_nothing = true;
  });
  ASSERT_TRUE(port.OpenComm(2));
  peer_.Send({0x55});
  ASSERT_TRUE(woken.WaitReached());
  port.DrainPipe();  // the byte the reader was woken for is gone
  woken.Release();

  ASSERT_TRUE(WaitFor([&] { return found_nothing || !port.IsOpen(); }));
  EXPECT_TRUE(port.IsOpen()) << "the reader gave up a live line";
  peer_.Send({0x42});
  uint8_t byte = 0;
  ASSERT_TRUE(port.ReadPipeByte(byte, 60000));
  EXPECT_EQ(byte, 0x42);
}

TEST_F(SerialPortTest, CloseReturnsWhileTheReaderWaitsForBytes) {
  ASSERT_TRUE(port_.OpenComm(2));
  std::this_thread::sleep_for(20ms);  // the reader sits in poll()
  auto start = Clock::now();
  EXPECT_TRUE(port_.CloseComm());
  EXPECT_LT(Clock::now() - start, 400ms);  // not the reader's 500 ms wake-up
}

TEST_F(SerialPortTest, CloseReturnsWhileTheReaderWaitsOnAFullBuffer) {
  ASSERT_TRUE(port_.OpenComm(2));
  std::thread talker([&] { peer_.Send(Bytes(64 * 1024, 0x55)); });  // nobody reads
  std::this_thread::sleep_for(100ms);
  auto start = Clock::now();
  EXPECT_TRUE(port_.CloseComm());
  EXPECT_LT(Clock::now() - start, 2s);
  talker.join();
}

TEST_F(SerialPortTest, UnpluggedAdapterFailsThePortAndTheOwnerCleansUp) {
  ASSERT_TRUE(port_.OpenComm(2));
  peer_.CloseMaster();
  ASSERT_TRUE(WaitFor([&] { return !port_.IsOpen(); }));

  uint8_t byte = 0;
  auto start = Clock::now();
  EXPECT_FALSE(port_.ReadPipeByte(byte, 5000));
  EXPECT_LT(Clock::now() - start, 1s);  // no point waiting on a dead port
  Bytes frame{0x10, 0x04};
  EXPECT_FALSE(port_.WriterGeneric(frame.data(), frame.size()));

  EXPECT_FALSE(port_.CloseComm());  // was no longer open, but cleaned up
  test::PtyPeer other;  // another program's terminal, maybe under the freed number
  EXPECT_FALSE(port_.OpenComm(2));  // the device node is gone
  EXPECT_EQ(port_.GetOpenError(), kVekPortNotFound);
}

}  // namespace
}  // namespace korvane
