#pragma once
// TTunerScan: the address scan that discovers new tuners. "scan tuner"
// starts it over a checked range (scan_range.h); each Step probes one
// address with a generic device, adds a Ferolo or Dorvex tuner found at an
// address that has none yet (saved in the ini file and pushed as "added"),
// marks a known tuner that cannot be reached as unreachable, and moves on to
// the next address until the last one has been probed. A tuner is known at
// an address when its interface has that address, whatever its id.
//
// No step holds the server lock: the probe talks to the address without
// any lock of the lists, and a tuner found is added after it through the
// commit path, which checks the id and the address again. The scan's own
// cursor has a small lock of its own that is never held across a probe, so
// "scan tuner" and "scan running" never wait for one. Step has one caller
// at a time (the service's poll timer).
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "model/tuner.h"
#include "platform/item_list.h"
#include "server/tuner_take_in.h"

namespace korvane {

class TComInterface;

class TTunerScan {
 public:
  struct Hooks {
    // A line for the log window ("Scanning for Tuner ID <id>" and errors).
    std::function<void(std::string line)> log;
    // Adds a tuner the scan found at an address that had none: its own
    // section, the tuner list, Tuners and the "added" push. May throw (the
    // ini file cannot be written: the tuner is not added).
    std::function<void(const TunerPtr& tuner)> add_found_tuner;
  };

  // A known tuner found unreachable turns so through `take_in`.
  TTunerScan(Hooks hooks, TunerTakeIn& take_in);
  ~TTunerScan();
  TTunerScan(const TTunerScan&) = delete;
  TTunerScan& operator=(const TTunerScan&) = delete;

  // "scan tuner" with the request's From... and To... keys. A running scan
  // ends first, whatever the outcome. 200 when the scan starts; 400 when the
  // kinds differ or are neither "vek" nor "snmp", or the range is not valid.
  int Start(const ItemList& request);
  // Ends a running scan (the service stops).
  void Stop();
  bool Running() const { return running_.load(); }

  // One scan step (ScanNextAddress): true when it probed an address and the
  // scan goes on (or a new scan replaced this one meanwhile); false when no
  // scan runs or the last address was probed.
  bool Step();

 private:
  // The outcome of the probe of `address`: a new tuner to add, or none.
  TunerPtr Evaluate(const std::shared_ptr<TComInterface>& address, const std::string& id);
  TunerPtr FoundTuner(const std::shared_ptr<TComInterface>& address, const std::string& id,
                      const std::string& device_type);
  // After the probe of `probed`: the scan moves on to the next address or
  // ends after the last one; false when it ended.
  bool MoveOn(const std::shared_ptr<TComInterface>& probed, const std::string& id);
  void Clear();  // mutex_ held

  const Hooks hooks_;
  TunerTakeIn& take_in_;
  std::mutex mutex_;  // guards cursor_ and end_; never held across a probe
  std::shared_ptr<TComInterface> cursor_;
  std::shared_ptr<TComInterface> end_;
  std::atomic<bool> running_{false};
};

}  // namespace korvane
