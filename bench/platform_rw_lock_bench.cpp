// The server lock under a stream of the other side: one read while writers
// take the write side back to back, and one write while readers keep the
// read side busy. Every holder does a short piece of work inside. Besides
// the mean time of one turn (wait and work) the counters give the median,
// the 99th percentile and the longest wait of a single turn, in µs, and how
// many stream turns there were per measured turn. Uncontended turns give
// the floor.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/rw_lock.h"

namespace korvane {
namespace {

using Clock = std::chrono::steady_clock;

// About a microsecond of work inside the lock.
void Work() {
  for (int i = 0; i < 300; ++i) benchmark::DoNotOptimize(i);
}

void TakeTurn(RwLock& lock, bool write) {
  if (write) {
    WriteGuard guard(lock);
    Work();
  } else {
    ReadGuard guard(lock);
    Work();
  }
}

// Threads that take one side of the lock back to back while it lives.
class Stream {
 public:
  Stream(RwLock& lock, bool write, int threads) {
    for (int i = 0; i < threads; ++i) {
      threads_.emplace_back([this, &lock, write] {
        while (!stop_) {
          TakeTurn(lock, write);
          ++turns_;
        }
      });
    }
  }
  ~Stream() {
    stop_ = true;
    for (auto& thread : threads_) thread.join();
  }
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  long Turns() const { return turns_; }

 private:
  std::atomic<bool> stop_ = false;
  std::atomic<long> turns_ = 0;
  std::vector<std::thread> threads_;
};

double Micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// Measures turns of one side against `stream_threads` threads of the other.
void MeasureTurns(benchmark::State& state, bool write) {
  const int stream_threads = static_cast<int>(state.range(0));
  RwLock lock;
  std::vector<Clock::duration> turns;
  turns.reserve(1 << 20);
  long stream_turns = 0;
  {
    Stream stream(lock, !write, stream_threads);
    const long stream_before = stream.Turns();
    for (auto _ : state) {
      const Clock::time_point start = Clock::now();
      TakeTurn(lock, write);
      turns.push_back(Clock::now() - start);
    }
    stream_turns = stream.Turns() - stream_before;
  }
  if (turns.empty()) return;
  std::sort(turns.begin(), turns.end());
  state.counters["p50_us"] = Micros(turns[turns.size() / 2]);
  state.counters["p99_us"] = Micros(turns[turns.size() * 99 / 100]);
  state.counters["max_us"] = Micros(turns.back());
  state.counters["stream_turns_per_turn"] =
      static_cast<double>(stream_turns) / static_cast<double>(turns.size());
}

void BM_RwLockReadUncontended(benchmark::State& state) {
  RwLock lock;
  for (auto _ : state) ReadGuard guard(lock);
}
BENCHMARK(BM_RwLockReadUncontended);

void BM_RwLockWriteUncontended(benchmark::State& state) {
  RwLock lock;
  for (auto _ : state) WriteGuard guard(lock);
}
BENCHMARK(BM_RwLockWriteUncontended);

// Readers only, all on one lock, as many threads reading one element: what
// the lock's own bookkeeping costs when nobody has to wait.
void BM_RwLockReadersShareOneLock(benchmark::State& state) {
  static RwLock lock;
  for (auto _ : state) {
    ReadGuard guard(lock);
    Work();
  }
}
BENCHMARK(BM_RwLockReadersShareOneLock)->ThreadRange(1, 8)->UseRealTime();

void BM_RwLockReadAmidWriters(benchmark::State& state) { MeasureTurns(state, false); }
BENCHMARK(BM_RwLockReadAmidWriters)->ArgName("writers")->Arg(1)->Arg(2)->Arg(4)->UseRealTime();

void BM_RwLockWriteAmidReaders(benchmark::State& state) { MeasureTurns(state, true); }
BENCHMARK(BM_RwLockWriteAmidReaders)->ArgName("readers")->Arg(1)->Arg(2)->Arg(4)->UseRealTime();

}  // namespace
}  // namespace korvane

