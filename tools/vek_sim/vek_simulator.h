#pragma once
// VekSimulator: a VEK bus with Ferolo and Dorvex tuners behind a
// pseudo-terminal. The bus control opens the terminal's slave side as its
// COM port; the simulator answers on the master side as every device on
// the bus, with the frame rules of buscontrol/vek_frame.h and the records of
// buscontrol/vek_value.h. Devices are SimDevice (sim_device.h).
//
// Typical test use (see also SimulatedComPort in sim_launcher.h):
//   VekSimulator sim;
//   sim.AddDevice(SimFamily::kFerolo, 12);
//   sim.Start();                        // fresh pty, one thread
//   ... open sim.DevicePath() ...
//   sim.SetFault(SimFault::kWrongCheck, true);    // at run time
//   sim.WithDevice(12, [](SimDevice& d) { d.remote = true; });
//   sim.Stop();                         // the adapter is unplugged
//   sim.Start();                        // and plugged in again
//
// Fault switches (per device address, or kAllDevices), each on until
// switched off:
//   kNoAnswer        the device answers nothing (silent to its address)
//   kDisappear       the device acknowledges its address, then is gone in
//                    the middle of the transaction (no data acknowledge,
//                    no reply)
//   kBusy            address answered with the busy sequence 10 3B
//   kNoise           address answered with noise (55 AA)
//   kWrongEcho       acknowledges echo another device byte
//   kWrongCheck      replies carry a wrong first check byte
//   kWrongSecondCheck replies carry a wrong second check byte only
//   kCutShort        replies break off in the middle of their data
//   kDelay           every answer is sent SetDelay() ms late
//   kEndless         the reply never ends: data bytes until the switch goes off
//
// Thread-safe: every method may be called from any thread while the
// simulator runs; device state is only touched under its lock.
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tools/vek_sim/sim_device.h"

namespace korvane {

enum class SimFault {
  kNoAnswer,
  kDisappear,
  kBusy,
  kNoise,
  kWrongEcho,
  kWrongCheck,
  kWrongSecondCheck,
  kCutShort,
  kDelay,
  kEndless,
};

// "no-answer", "disappear", ... as the program's options (--NAME) and its
// "fault NAME" command name them.
const char* SimFaultName(SimFault fault);
std::vector<std::string_view> SimFaultNames();  // every fault, in enum order
std::optional<SimFault> SimFaultFromName(std::string_view name);

class VekSimulator {
 public:
  static constexpr int kAllDevices = -1;

  struct Options {
    // When set, a symbolic link to the slave side that follows it across
    // Stop()/Start() and is removed while stopped (the device node of an
    // unplugged adapter is gone too).
    std::string link_path;
    uint8_t family_address = 28;
  };

  VekSimulator();
  explicit VekSimulator(Options options);
  ~VekSimulator();
  VekSimulator(const VekSimulator&) = delete;
  VekSimulator& operator=(const VekSimulator&) = delete;

  // Adds (or replaces) the device at `address` (0..127).
  void AddDevice(SimFamily family, int address);
  void RemoveDevice(int address);

  // Opens a fresh pseudo-terminal and starts answering. False (with a
  // reason in `error`) when no pseudo-terminal can be had or the link
  // cannot be made. Does nothing while running.
  bool Start(std::string* error = nullptr);
  // Closes the pseudo-terminal: for the port this is an unplugged adapter.
  // Devices keep their state for the next Start().
  void Stop();
  bool Running() const;

  std::string SlavePath() const;
  // The link when one is configured, else the slave path.
  std::string DevicePath() const;

  void SetFault(SimFault fault, bool on, int address = kAllDevices);
  void ClearFaults();
  void SetDelay(std::chrono::milliseconds delay);

  // Runs `action` on the device under the simulator's lock; false when
  // there is no device at that address.
  bool WithDevice(int address, const std::function<void(SimDevice&)>& action);

  // Shorthands for tests.
  std::optional<VekValue> Setting(int address, uint16_t preset, uint16_t id);
  int DataFrames(int address);
  int Queries(int address);

 private:
  enum class Phase { kIdle, kAwaitData, kAwaitReplyAck };
  struct PendingWrite {
    std::chrono::steady_clock::time_point due;
    Bytes bytes;
  };

  void Loop();
  int PollTimeoutMs() const;
  void ReadInput();
  void ProcessInput();
  bool TakeAmbiguousEot();
  void OnAddressFrame(uint8_t family, uint8_t device_byte);
  void OnDataFrame(const FrameBody& body);
  void SendReply(SimDevice& device, uint8_t family, uint8_t device_byte);
  void Answer(int address, Bytes bytes);
  void FlushDueWrites();
  void Babble();
  void WriteToMaster(const Bytes& bytes);
  bool FaultOn(SimFault fault, int address) const;
  SimDevice* Find(int address);
  bool UpdateLink();
  void CloseTerminal();

  Options options_;
  mutable std::mutex mutex_;
  std::map<int, SimDevice> devices_;
  std::map<int, std::set<SimFault>> faults_;  // kAllDevices for every device
  std::chrono::milliseconds delay_{800};
  std::map<int, Bytes> pending_replies_;      // by address

  // Owned by the loop thread while it runs.
  int master_ = -1;
  int held_slave_ = -1;   // keeps the slave side alive between port opens
  int wake_read_ = -1;
  int wake_write_ = -1;
  std::string slave_path_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  Bytes input_;
  std::chrono::steady_clock::time_point input_since_{};
  std::optional<std::chrono::steady_clock::time_point> eot_deadline_;
  Phase phase_ = Phase::kIdle;
  int target_ = -1;
  std::deque<PendingWrite> writes_;
  bool babbling_ = false;
  int babble_address_ = -1;
};

}  // namespace korvane
