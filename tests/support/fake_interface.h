/*
 * Every TComInterface call goes through Call, which logs the line, runs the hook and returns the
 * code of the first matching failure prefix. Read and Write touch the maps only after Call
 * returned success, so a failed write leaves the stored value as it was. Settings are keyed by
 * number and preset number, and the plain ReadSetting and WriteSetting calls use preset 0. One
 * mutex guards the maps, the log, the failures and the hook, so set-up and inspection may run on
 * other threads than the calls.
 */
#pragma once
// FakeInterface: a tuner interface that keeps its values in memory, writes
// every call it gets into a log ("ReadSetting 258", "WritePresetSetting 257
// 64 VT_BSTR \"Radio   \"", "ActivatePreset 64") and fails the calls whose
// log line begins with a given text. A read of a value it does not hold
// fails with 10 (no device answered), as a silent bus device does.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "model/com_interface.h"
#include "model/interface_errors.h"
#include "platform/variant.h"

namespace korvane::test {

class FakeInterface : public TComInterface {
 public:
  explicit FakeInterface(int booking_preset_nr = 64, std::string host = "fake")
      : booking_preset_nr_(booking_preset_nr), host_(std::move(host)) {}

  // ---- set-up (any thread) ----
  void SetSetting(int32_t number, Variant value, int32_t preset_nr = 0) {
    std::lock_guard guard(mutex_);
    // Overwrites any earlier value of the same number and preset; preset 0 is the slot that
    // ReadSetting sees.
    settings_[{number, preset_nr}] = std::move(value);
  }
  void SetMeasurement(int32_t number, Variant value) {
    std::lock_guard guard(mutex_);
    measurements_[number] = std::move(value);
  }
  // Calls whose log line begins with `prefix` fail with `code`.
  void Fail(std::string prefix, int code) {
    std::lock_guard guard(mutex_);
    // Failures are checked in the order they were added and the first match wins: after
    // Fail("Read", 5) and Fail("ReadSetting", 7), ReadSetting 258 returns 5.
    failures_.emplace_back(std::move(prefix), code);
  }
  // Runs before every call with its log line, outside the fake's lock (a
  // test may block a call there).
  void OnCall(std::function<void(const std::string&)> hook) {
    std::lock_guard guard(mutex_);
    // Call copies the hook under the lock, so replacing it while a call runs changes only later
    // calls.
    hook_ = std::move(hook);
  }
  // Answers of the measurement `number`, one per read; the last one stays.
  void SetMeasurementSequence(int32_t number, std::vector<std::pair<int, Variant>> answers) {
    std::lock_guard guard(mutex_);
    // Replaces any earlier sequence for the number; while a non-empty sequence exists,
    // SetMeasurement values for that number are not read.
    sequences_[number] = std::move(answers);
  }

  // ---- inspection ----
  std::vector<std::string> Log() const {
    std::lock_guard guard(mutex_);
    // Returns a copy, so the caller can look at it while calls keep logging.
    return log_;
  }
  void ClearLog() {
    std::lock_guard guard(mutex_);
    log_.clear();
  }
  Variant Setting(int32_t number, int32_t preset_nr = 0) const {
    std::lock_guard guard(mutex_);
    auto it = settings_.find({number, preset_nr});
    // An empty Variant when nothing is stored, which a test cannot tell from a stored empty
    // Variant.
    return it == settings_.end() ? Variant() : it->second;
  }

  // ---- TComInterface ----
  std::string ComType() const override { return "fake"; }
  std::unique_ptr<TComInterface> Clone() const override {
    // The clone keeps only the booking preset number and host; it starts with no settings,
    // measurements, log, failures or hook.
    return std::make_unique<FakeInterface>(booking_preset_nr_, host_);
  }
  int Open() override { return Call("Open"); }
  std::string GetErrorText(int code) override { return "error " + std::to_string(code); }
  int SetRemoteMode(bool remote) override { return Call("SetRemoteMode " + std::to_string(remote ? 1 : 0)); }
  bool GetRemoteMode(int* error) override {
    // True only on success; the code reaches the caller only through a non-null pointer.
    const int code = Call("GetRemoteMode");
    if (error) *error = code;
    return code == kErrSuccess;
  }
  int StoreSettings() override { return Call("StoreSettings"); }
  int ActivatePreset(int32_t preset_nr) override { return Call("ActivatePreset " + std::to_string(preset_nr)); }
  int ReadSetting(int32_t number, Variant& value) override {
    // Stored under preset 0, the same slot as ReadPresetSetting(number, 0).
    return Read("ReadSetting " + std::to_string(number), number, 0, value);
  }
  int ReadPresetSetting(int32_t number, int32_t preset_nr, Variant& value) override {
    return Read("ReadPresetSetting " + std::to_string(number) + " " + std::to_string(preset_nr), number,
                preset_nr, value);
  }
  int WriteSetting(int32_t number, const Variant& value, VarType var_type) override {
    return Write("WriteSetting " + std::to_string(number), number, 0, value, var_type);
  }
  int WritePresetSetting(int32_t number, int32_t preset_nr, const Variant& value, VarType var_type) override {
    return Write("WritePresetSetting " + std::to_string(number) + " " + std::to_string(preset_nr), number,
                 preset_nr, value, var_type);
  }
  int ReadMeasurement(int32_t number, Variant& value) override {
    const std::string line = "ReadMeasurement " + std::to_string(number);
    const int code = Call(line);
    // A failure set with Fail returns before the sequence is touched, so a failed call uses up no
    // answer.
    if (code != kErrSuccess) return code;
    std::lock_guard guard(mutex_);
    auto seq = sequences_.find(number);
    if (seq != sequences_.end() && !seq->second.empty()) {
      const auto answer = seq->second.front();
      // The front answer is removed only while more than one remains: answers {(0, a), (10, _)}
      // give a, then 10 on every later read.
      if (seq->second.size() > 1) seq->second.erase(seq->second.begin());
      // A failing answer leaves `value` untouched.
      if (answer.first == kErrSuccess) value = answer.second;
      return answer.first;
    }
    auto it = measurements_.find(number);
    // Without a sequence, or with an empty one, the plain measurement map answers.
    if (it == measurements_.end()) return kErrUnreachable;
    value = it->second;
    return kErrSuccess;
  }
  int RunCommand(int32_t command, int32_t, const CommandParams&) override {
    return Call("RunCommand " + std::to_string(command));
  }
  std::string GetLockKey() const override { return "FAKE " + host_; }
  int BookingPresetNr() const override { return booking_preset_nr_; }
  void InitDefaults() override {}
  std::string GetAddressId() const override { return "fake_" + host_; }
  bool AddressValid() const override { return true; }

 private:
  int Call(const std::string& line) {
    std::function<void(const std::string&)> hook;
    {
      std::lock_guard guard(mutex_);
      log_.push_back(line);
      hook = hook_;
    }
    // The line is logged before the hook runs, and the lock is not held here, so a hook that
    // blocks still lets other threads set up or inspect the fake.
    if (hook) hook(line);
    std::lock_guard guard(mutex_);
    for (const auto& [prefix, code] : failures_) {
      // rfind(prefix, 0) == 0 is a starts-with test; an empty prefix matches every call.
      if (line.rfind(prefix, 0) == 0) return code;
    }
    return kErrSuccess;
  }
  int Read(const std::string& line, int32_t number, int32_t preset_nr, Variant& value) {
    const int code = Call(line);
    if (code != kErrSuccess) return code;
    std::lock_guard guard(mutex_);
    auto it = settings_.find({number, preset_nr});
    if (it == settings_.end()) return kErrUnreachable;
    value = it->second;
    return kErrSuccess;
  }
  int Write(const std::string& line, int32_t number, int32_t preset_nr, const Variant& value, VarType var_type) {
    // The " as <type>" suffix appears only when the requested type differs from the value's own
    // type, so a test sees when a conversion was asked for.
    const std::string as = value.Type() == var_type ? "" : " as " + std::to_string(var_type);
    const int code = Call(line + " " + value.Describe() + as);
    if (code == kErrSuccess) {
      std::lock_guard guard(mutex_);
      // Stored as given, not converted to var_type.
      settings_[{number, preset_nr}] = value;
    }
    return code;
  }

  const int booking_preset_nr_;
  const std::string host_;
  mutable std::mutex mutex_;
  std::vector<std::string> log_;
  std::map<std::pair<int32_t, int32_t>, Variant> settings_;
  std::map<int32_t, Variant> measurements_;
  std::map<int32_t, std::vector<std::pair<int, Variant>>> sequences_;
  std::vector<std::pair<std::string, int>> failures_;
  std::function<void(const std::string&)> hook_;
};

}  // namespace korvane::test
