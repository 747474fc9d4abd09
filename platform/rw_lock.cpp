#include "platform/rw_lock.h"

#include <algorithm>
#include <vector>

namespace korvane {

namespace {

// readers_in_: bits 8 and up count reader entries, bit 1 says a writer holds
// or is about to hold the lock, bit 0 is the parity of that writer's ticket,
// so a reader that waits for one writer's phase can tell it from the next.
constexpr uint32_t kReader = 0x100;
constexpr uint32_t kWriterPresent = 0x2;
constexpr uint32_t kPhaseId = 0x1;
constexpr uint32_t kWriterBits = kWriterPresent | kPhaseId;

// What this thread holds of one lock.
struct Holding {
  const RwLock* lock;
  int read_depth;
  int write_depth;
};

// The locks this thread holds, few at a time.
thread_local std::vector<Holding> t_holdings;

Holding* Find(const RwLock* lock) {
  auto it = std::find_if(t_holdings.begin(), t_holdings.end(),
                         [lock](const Holding& h) { return h.lock == lock; });
  return it == t_holdings.end() ? nullptr : &*it;
}

Holding& FindOrAdd(const RwLock* lock) {
  if (Holding* holding = Find(lock)) return *holding;
  return t_holdings.emplace_back(Holding{lock, 0, 0});
}

void ForgetIfFree(const RwLock* lock) {
  std::erase_if(t_holdings,
                [lock](const Holding& h) { return h.lock == lock && h.read_depth == 0 && h.write_depth == 0; });
}

// Sleeps until `counter` holds a value for which `done` is true.
template <typename Done>
uint32_t WaitUntil(const std::atomic<uint32_t>& counter, Done done) {
  uint32_t value = counter.load();
  while (!done(value)) {
    counter.wait(value);
    value = counter.load();
  }
  return value;
}

}  // namespace

// A reader counts itself in at once. When a writer's bits were set, that
// writer came first: the reader waits until its phase is over (the bits are
// cleared, or the next writer's phase began, which counts this reader).
void RwLock::EnterReadPhase() {
  const uint32_t writer = readers_in_.fetch_add(kReader) & kWriterBits;
  if (writer == 0) return;
  WaitUntil(readers_in_, [writer](uint32_t value) { return (value & kWriterBits) != writer; });
}

void RwLock::LeaveReadPhase() {
  readers_out_.fetch_add(kReader);
  readers_out_.notify_all();
}

// Writers take turns by ticket. A writer whose turn came sets its bits, which
// lets no further reader in, and waits for the readers counted in before.
// Undisturbed when the ticket is the one that was being served when the
// caller came: no writer held the lock or drew a ticket before it since.
bool RwLock::EnterWritePhase(uint32_t served_at_call) {
  const uint32_t ticket = writers_in_.fetch_add(1);
  const bool undisturbed = ticket == served_at_call;
  WaitUntil(writers_out_, [ticket](uint32_t served) { return served == ticket; });
  uint32_t readers_before = 0;
  if (handed_over_) {
    handed_over_ = false;
    readers_before = handed_readers_before_;
  } else {
    readers_before = readers_in_.fetch_add(kWriterPresent | (ticket & kPhaseId)) & ~kWriterBits;
  }
  WaitUntil(readers_out_, [readers_before](uint32_t out) { return out == readers_before; });
  write_ticket_ = ticket;
  return undisturbed;
}

// When the next writer has drawn its ticket already, its phase begins at
// once: flipping the phase bit lets in the readers that waited for this
// phase (they are counted, so the next writer waits for them) and keeps out
// the ones that come later. Otherwise the bits go, and they go before the
// next writer's turn, so its bits never meet them.
void RwLock::LeaveWritePhase() {
  if (writers_in_.load() != write_ticket_ + 1) {
    handed_readers_before_ = readers_in_.fetch_xor(kPhaseId) & ~kWriterBits;
    handed_over_ = true;
  } else {
    readers_in_.fetch_and(~kWriterBits);
  }
  readers_in_.notify_all();
  writers_out_.fetch_add(1);
  writers_out_.notify_all();
}

// The writer's own read side counts as a reader, so it stays a reader after
// its write side ends and later writers wait for it.
void RwLock::CountOwnRead() { readers_in_.fetch_add(kReader); }

void RwLock::BeginRead() {
  Holding& holding = FindOrAdd(this);
  if (holding.read_depth > 0) {
    ++holding.read_depth;
    return;
  }
  if (holding.write_depth > 0) {
    CountOwnRead();
  } else {
    EnterReadPhase();
  }
  holding.read_depth = 1;
}

void RwLock::EndRead() {
  Holding* holding = Find(this);
  if (holding == nullptr || holding->read_depth == 0) return;
  if (--holding->read_depth > 0) return;
  LeaveReadPhase();
  ForgetIfFree(this);
}

// A promoting reader gives up its read side while it waits, so two readers
// promoting at once cannot wait for each other; it gets its read depth back
// with the grant.
bool RwLock::BeginWrite() {
  Holding& holding = FindOrAdd(this);
  if (holding.write_depth > 0) {
    ++holding.write_depth;
    return true;
  }
  const uint32_t served_at_call = writers_out_.load();
  const int read_depth = holding.read_depth;
  if (read_depth > 0) {
    holding.read_depth = 0;
    LeaveReadPhase();
  }
  const bool undisturbed = EnterWritePhase(served_at_call);
  holding.write_depth = 1;
  if (read_depth > 0) {
    CountOwnRead();
    holding.read_depth = read_depth;
  }
  return undisturbed;
}

void RwLock::EndWrite() {
  Holding* holding = Find(this);
  if (holding == nullptr || holding->write_depth == 0) return;
  if (--holding->write_depth > 0) return;
  LeaveWritePhase();
  ForgetIfFree(this);
}

}  // namespace korvane
