/*
 * Plays every device of a VEK bus on the master side of a pseudo-terminal, with one loop thread
 * that reads bytes, cuts them into frames and queues timed answers. An address frame selects a
 * SimDevice and sets the phase. The data frame after it runs the device's command and keeps any
 * reply by address. A later address frame with the reply bit set sends that reply and waits for
 * its acknowledge. Fault switches bend each of these steps, and the loop and the public methods
 * share devices, faults and phase state under one mutex.
 */
#include "tools/vek_sim/vek_simulator.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "buscontrol/vek_checksum.h"

namespace korvane {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kStaleInput = std::chrono::milliseconds(300);  // a half frame is dropped after this
constexpr auto kEotGrace = std::chrono::milliseconds(5);      // 10 04: acknowledge or address frame?
constexpr size_t kMaxFrameData = 1024;
// The kEndless fault writes one burst of this many bytes per loop pass, and the poll timeout drops
// to 2 ms while it lasts.
constexpr size_t kBabbleBurst = 64;
constexpr uint8_t kBabbleByte = 0x55;

constexpr std::array<std::pair<SimFault, const char*>, 10> kFaultNames = {{
    {SimFault::kNoAnswer, "no-answer"},
    {SimFault::kDisappear, "disappear"},
    {SimFault::kBusy, "busy"},
    {SimFault::kNoise, "noise"},
    {SimFault::kWrongEcho, "wrong-echo"},
    {SimFault::kWrongCheck, "wrong-check"},
    {SimFault::kWrongSecondCheck, "wrong-second-check"},
    {SimFault::kCutShort, "cut-short"},
    {SimFault::kDelay, "delay-answers"},
    {SimFault::kEndless, "endless"},
}};

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Adds one so the poll does not wake just before `when`: 3.4 ms left truncates to 3 and gives 4. A
// past time gives 0, and a wait is capped at 1000.
int MsUntil(Clock::time_point when) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(when - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left + 1, 0, 1000));
}

}  // namespace

const char* SimFaultName(SimFault fault) {
  for (const auto& [f, name] : kFaultNames) {
    if (f == fault) return name;
  }
  return "?";
}

std::vector<std::string_view> SimFaultNames() {
  std::vector<std::string_view> names;
  for (const auto& [fault, name] : kFaultNames) names.emplace_back(name);
  return names;
}

std::optional<SimFault> SimFaultFromName(std::string_view name) {
  for (const auto& [f, n] : kFaultNames) {
    if (name == n) return f;
  }
  return std::nullopt;
}

VekSimulator::VekSimulator() : VekSimulator(Options{}) {}

VekSimulator::VekSimulator(Options options) : options_(std::move(options)) {}

VekSimulator::~VekSimulator() { Stop(); }

// insert_or_assign puts a fresh device at an address already in use, so its settings and counters
// start over.
void VekSimulator::AddDevice(SimFamily family, int address) {
  std::lock_guard lock(mutex_);
  devices_.insert_or_assign(address, SimDevice(family, address));
}

void VekSimulator::RemoveDevice(int address) {
  std::lock_guard lock(mutex_);
  devices_.erase(address);
}

// Each failing step goes through fail(), which records errno's text and closes whatever was
// already opened. While the thread runs, Start reports success and changes nothing.
bool VekSimulator::Start(std::string* error) {
  if (thread_.joinable()) return true;
  auto fail = [&](const char* what) {
    if (error) *error = std::string(what) + ": " + std::strerror(errno);
    CloseTerminal();
    return false;
  };
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0) return fail("posix_openpt");
  if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return fail("grantpt/unlockpt");
  char name[128];
  if (::ptsname_r(master_, name, sizeof name) != 0) return fail("ptsname");
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  // Holding one slave descriptor keeps the slave side alive between the bus control's port opens,
  // and gives a descriptor for setting raw mode.
  held_slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (held_slave_ < 0) return fail("open slave");
  termios tio{};
  if (::tcgetattr(held_slave_, &tio) == 0) {
    ::cfmakeraw(&tio);  // no echo, no line editing, before anyone talks
    ::tcsetattr(held_slave_, TCSANOW, &tio);
  }
  // The pipe serves Stop(): a byte written to it ends the loop's poll at once instead of after its
  // timeout.
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK) != 0) return fail("pipe");
  wake_read_ = pipe_fds[0];
  wake_write_ = pipe_fds[1];
  {
    std::lock_guard lock(mutex_);
    slave_path_ = name;
  }
  if (!UpdateLink()) return fail("link");
  stop_ = false;
  thread_ = std::thread([this] { Loop(); });
  return true;
}

// Order matters: set stop_, write the wake byte so the poll returns, join, and only then close
// descriptors the loop used. Removing the link makes opens fail as for an unplugged adapter. Bus
// state and unfetched replies are dropped, while devices and faults stay.
void VekSimulator::Stop() {
  if (!thread_.joinable()) return;
  stop_ = true;
  char wake = 1;
  (void)!::write(wake_write_, &wake, 1);
  thread_.join();
  if (!options_.link_path.empty()) ::unlink(options_.link_path.c_str());
  CloseTerminal();
  std::lock_guard lock(mutex_);
  input_.clear();
  writes_.clear();
  pending_replies_.clear();
  eot_deadline_.reset();
  babbling_ = false;
  phase_ = Phase::kIdle;
  target_ = -1;
}

bool VekSimulator::Running() const { return thread_.joinable(); }

void VekSimulator::CloseTerminal() {
  CloseFd(master_);
  CloseFd(held_slave_);
  CloseFd(wake_read_);
  CloseFd(wake_write_);
}

// The new symlink is made under a temporary name and renamed over the old one, so an existing link
// is replaced in one step rather than being briefly absent.
bool VekSimulator::UpdateLink() {
  if (options_.link_path.empty()) return true;
  std::string temp = options_.link_path + ".new";
  ::unlink(temp.c_str());
  if (::symlink(SlavePath().c_str(), temp.c_str()) != 0) return false;
  if (::rename(temp.c_str(), options_.link_path.c_str()) == 0) return true;
  ::unlink(temp.c_str());
  return false;
}

std::string VekSimulator::SlavePath() const {
  std::lock_guard lock(mutex_);
  return slave_path_;
}

std::string VekSimulator::DevicePath() const {
  return options_.link_path.empty() ? SlavePath() : options_.link_path;
}

void VekSimulator::SetFault(SimFault fault, bool on, int address) {
  std::lock_guard lock(mutex_);
  if (on) {
    faults_[address].insert(fault);
  } else {
    faults_[address].erase(fault);
  }
}

void VekSimulator::ClearFaults() {
  std::lock_guard lock(mutex_);
  faults_.clear();
}

void VekSimulator::SetDelay(std::chrono::milliseconds delay) {
  std::lock_guard lock(mutex_);
  delay_ = delay;
}

// The action runs with the non-recursive mutex held, so it must not call this simulator's locking
// methods.
bool VekSimulator::WithDevice(int address, const std::function<void(SimDevice&)>& action) {
  std::lock_guard lock(mutex_);
  SimDevice* device = Find(address);
  if (!device) return false;
  action(*device);
  return true;
}

std::optional<VekValue> VekSimulator::Setting(int address, uint16_t preset, uint16_t id) {
  std::optional<VekValue> value;
  WithDevice(address, [&](SimDevice& d) { value = d.Setting(preset, id); });
  return value;
}

int VekSimulator::DataFrames(int address) {
  int count = 0;
  WithDevice(address, [&](SimDevice& d) { count = d.data_frames; });
  return count;
}

int VekSimulator::Queries(int address) {
  int count = 0;
  WithDevice(address, [&](SimDevice& d) { count = d.queries; });
  return count;
}

// A fault counts if it is on for kAllDevices or for this address. Callers hold the mutex.
bool VekSimulator::FaultOn(SimFault fault, int address) const {
  for (int key : {kAllDevices, address}) {
    auto it = faults_.find(key);
    if (it != faults_.end() && it->second.count(fault)) return true;
  }
  return false;
}

SimDevice* VekSimulator::Find(int address) {
  auto it = devices_.find(address);
  return it == devices_.end() ? nullptr : &it->second;
}

// ---- the loop ------------------------------------------------------------

void VekSimulator::Loop() {
  // Draining the pipe keeps a leftover wake byte from making every later poll return at once. A
  // poll error other than EINTR ends the loop.
  while (!stop_) {
    pollfd fds[2] = {{master_, POLLIN, 0}, {wake_read_, POLLIN, 0}};
    int timeout = PollTimeoutMs();
    if (::poll(fds, 2, timeout) < 0 && errno != EINTR) break;
    if (stop_) break;
    if (fds[1].revents != 0) {
      char drain[16];
      while (::read(wake_read_, drain, sizeof drain) > 0) {
      }
    }
    std::lock_guard lock(mutex_);
    if (fds[0].revents & POLLIN) ReadInput();
    ProcessInput();
    FlushDueWrites();
    Babble();
  }
}

// Waits at most 200 ms, and less when a delayed write or the EOT decision is due. While a half
// frame waits it wakes every 50 ms, so the stale-input check still runs.
int VekSimulator::PollTimeoutMs() const {
  int timeout = 200;
  if (!writes_.empty()) timeout = std::min(timeout, MsUntil(writes_.front().due));
  if (babbling_) timeout = std::min(timeout, 2);
  if (eot_deadline_) timeout = std::min(timeout, MsUntil(*eot_deadline_));
  if (!input_.empty()) timeout = std::min(timeout, 50);
  return timeout;
}

// Reads until the non-blocking master is empty, and discards everything while babbling.
void VekSimulator::ReadInput() {
  uint8_t buffer[512];
  for (;;) {
    ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n <= 0) return;
    if (babbling_) continue;  // a device that talks does not listen
    if (input_.empty()) input_since_ = Clock::now();
    input_.insert(input_.end(), buffer, buffer + n);
  }
}

// Frames start at DLE, and other leading bytes are skipped as noise. An incomplete frame stops the
// scan until more bytes arrive, but input unchanged for kStaleInput is cleared so a half frame
// cannot block the line forever.
void VekSimulator::ProcessInput() {
  size_t before = input_.size();
  while (!input_.empty() && !babbling_) {
    auto consume = [this](size_t n) { input_.erase(input_.begin(), input_.begin() + static_cast<long>(n)); };
    if (input_[0] != vek::DLE) {
      consume(1);  // noise: look for the next frame start
      continue;
    }
    if (input_.size() < 2) break;
    // After a reply, DLE DC2 or an accepted DLE EOT acknowledges it. Anything else ends the phase
    // without consuming bytes, so they are scanned again as an ordinary frame.
    if (phase_ == Phase::kAwaitReplyAck) {
      if (input_[1] == vek::DC2 || (input_[1] == vek::EOT && TakeAmbiguousEot())) {
        consume(2);
        phase_ = Phase::kIdle;
        Answer(target_, {vek::DLE, vek::EOT});
        continue;
      }
      if (input_[1] == vek::EOT && eot_deadline_) break;  // wait a moment for what follows
      phase_ = Phase::kIdle;  // no acknowledge: the control has moved on
      continue;
    }
    if (input_[1] == vek::EOT) {
      // An address frame is DLE EOT DLE ENQ, family byte, device byte. A bad third or fourth byte
      // drops only the first DLE before rescanning.
      if (input_.size() < 6) break;
      if (input_[2] != vek::DLE || input_[3] != vek::ENQ) {
        consume(1);
        continue;
      }
      uint8_t family = input_[4], device = input_[5];
      consume(6);
      OnAddressFrame(family, device);
      continue;
    }
    if (input_[1] == vek::STX) {
      FrameBody body;
      ParseStatus status = ParseFrameBody(input_, 2, kMaxFrameData, body);
      if (status == ParseStatus::kNeedMore) break;
      if (status == ParseStatus::kTooLong) {
        consume(2);
        continue;
      }
      consume(body.end);
      OnDataFrame(body);
      continue;
    }
    consume(1);
  }
  auto now = Clock::now();
  if (input_.size() != before) input_since_ = now;
  if (!input_.empty() && now - input_since_ > kStaleInput) input_.clear();
}

// In the reply-acknowledge phase 10 04 is the acknowledge of an empty reply
// unless it opens the next address frame (10 04 10 05 ...), as it does when
// the control gave up on the reply. Undecided for a few ms at most.
bool VekSimulator::TakeAmbiguousEot() {
  // The bytes after 10 04 decide the case: DLE ENQ means an address frame, and anything else means
  // an acknowledge. With only 10 04 or 10 04 10 received, the first call sets a kEotGrace deadline
  // and answers false, and ProcessInput waits. Once 5 ms pass undecided, the EOT counts as the
  // acknowledge.
  bool decided_ack = (input_.size() >= 3 && input_[2] != vek::DLE) ||
                     (input_.size() >= 4 && input_[3] != vek::ENQ);
  bool decided_address = input_.size() >= 4 && input_[2] == vek::DLE && input_[3] == vek::ENQ;
  if (decided_ack) {
    eot_deadline_.reset();
    return true;
  }
  if (decided_address) {
    eot_deadline_.reset();
    return false;
  }
  auto now = Clock::now();
  if (!eot_deadline_) eot_deadline_ = now + kEotGrace;
  if (now < *eot_deadline_) return false;
  eot_deadline_.reset();
  return true;
}

// The upper seven bits are the address, and the low bit asks for a pending reply: byte 24 opens a
// command to address 12, and byte 25 fetches its reply. Any address frame first cancels the
// previous transaction.
void VekSimulator::OnAddressFrame(uint8_t family, uint8_t device_byte) {
  phase_ = Phase::kIdle;
  target_ = -1;
  if (family != options_.family_address) return;
  int address = device_byte >> 1;
  SimDevice* device = Find(address);
  if (!device || FaultOn(SimFault::kNoAnswer, address)) return;
  if (device_byte & 1) {
    if (!FaultOn(SimFault::kDisappear, address)) SendReply(*device, family, device_byte);
    return;
  }
  if (FaultOn(SimFault::kBusy, address)) return Answer(address, {vek::DLE, vek::BUSY});
  if (FaultOn(SimFault::kNoise, address)) return Answer(address, {0x55, 0xAA});
  // XOR 0x02 gives the neighbouring address's byte: 24 (address 12) echoes as 26 (address 13).
  uint8_t echo = FaultOn(SimFault::kWrongEcho, address) ? static_cast<uint8_t>(device_byte ^ 0x02) : device_byte;
  Answer(address, {vek::DLE, vek::DC1, family, echo});
  phase_ = Phase::kAwaitData;
  target_ = address;
}

// Only the address frame just acknowledged makes a data frame count. The command is the text
// through the first '?' or '=', and the rest is its payload. A frame with neither character goes
// whole with an empty payload. A bad check value is refused without running anything.
void VekSimulator::OnDataFrame(const FrameBody& body) {
  if (phase_ != Phase::kAwaitData) return;  // not addressed to one of ours
  phase_ = Phase::kIdle;
  int address = target_;
  SimDevice* device = Find(address);
  if (!device || FaultOn(SimFault::kDisappear, address)) return;

  VekChecksum check;
  check.Add(body.data);
  SimDevice::Outcome outcome;
  if (check.A() != body.c1 || check.B() != body.c2) {
    outcome = device->RefuseCorruptFrame();
  } else {
    auto end = std::find_if(body.data.begin(), body.data.end(), [](uint8_t b) { return b == '?' || b == '='; });
    if (end == body.data.end()) {
      outcome = device->Handle(std::string(body.data.begin(), body.data.end()), {});  // refused: no command
    } else {
      ++end;
      std::string command(body.data.begin(), end);
      outcome = device->Handle(command, std::span<const uint8_t>(&*end, static_cast<size_t>(body.data.end() - end)));
    }
  }
  uint8_t family = options_.family_address;
  uint8_t device_byte = CommandDeviceByte(address);
  uint8_t echo = FaultOn(SimFault::kWrongEcho, address) ? static_cast<uint8_t>(device_byte ^ 0x02) : device_byte;
  Answer(address, {vek::DLE, outcome.refused ? vek::NAK : vek::DC2, family, echo});
  // Only an accepted query stores a reply, replacing any still unfetched for that address.
  if (outcome.query && !outcome.refused) pending_replies_[address] = std::move(outcome.reply);
}

// A reply request with nothing stored gets no answer, and the stored reply is removed first, so it
// is sent at most once.
void VekSimulator::SendReply(SimDevice& device, uint8_t family, uint8_t device_byte) {
  int address = device.Address();
  auto pending = pending_replies_.find(address);
  if (pending == pending_replies_.end()) return;  // nothing was asked
  Bytes data = std::move(pending->second);
  pending_replies_.erase(pending);
  target_ = address;

  if (FaultOn(SimFault::kEndless, address)) {
    Answer(address, {vek::DLE, vek::STX, family, device_byte});
    babbling_ = true;
    babble_address_ = address;
    return;
  }
  Bytes frame = BuildReplyFrame(family, device_byte, data);
  if (FaultOn(SimFault::kWrongCheck, address)) frame[frame.size() - 2] ^= 0xFF;
  if (FaultOn(SimFault::kWrongSecondCheck, address)) frame.back() ^= 0xFF;
  if (FaultOn(SimFault::kCutShort, address)) {
    // Keeps four bytes plus half of what lies beyond eight: a 20-byte frame shrinks to 4 + 6 = 10.
    // The phase stays idle, so no acknowledge is awaited.
    frame.resize(4 + (frame.size() - 8) / 2);
  } else {
    phase_ = Phase::kAwaitReplyAck;
  }
  Answer(address, std::move(frame));
}

// Answers leave in queue order, so one delayed answer also holds back later ones.
void VekSimulator::Answer(int address, Bytes bytes) {
  auto due = Clock::now();
  if (FaultOn(SimFault::kDelay, address)) due += delay_;
  writes_.push_back({due, std::move(bytes)});
  FlushDueWrites();
}

void VekSimulator::FlushDueWrites() {
  auto now = Clock::now();
  while (!writes_.empty() && writes_.front().due <= now) {
    WriteToMaster(writes_.front().bytes);
    writes_.pop_front();
  }
}

// A full line gets up to 200 ms, with 10 ms polls for room. After that, or on any other error, the
// rest is dropped.
void VekSimulator::WriteToMaster(const Bytes& bytes) {
  size_t done = 0;
  auto deadline = Clock::now() + std::chrono::milliseconds(200);
  while (done < bytes.size()) {
    ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN && Clock::now() < deadline) {
      pollfd out{master_, POLLOUT, 0};
      ::poll(&out, 1, 10);
      continue;
    }
    return;  // nobody listens; the bytes are lost as on a real line
  }
}

// Once the switch is off the babbling stops, leftover input is cleared and the bus returns to
// idle.
void VekSimulator::Babble() {
  if (!babbling_) return;
  if (!FaultOn(SimFault::kEndless, babble_address_)) {
    babbling_ = false;
    input_.clear();
    phase_ = Phase::kIdle;
    return;
  }
  Bytes burst(kBabbleBurst, kBabbleByte);
  (void)!::write(master_, burst.data(), burst.size());  // a full line just drops it
}

}  // namespace korvane
