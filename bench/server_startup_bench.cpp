// The server's start-up and scheduler in process, on the scale ini of
// support/scale_ini.h (N tuners, N presets, 5N bookings) for N = 1,000 and
// 3,000: loading the lists, computing every booking's next run and the
// conflicts (InitBookings), and one scheduler pass over them.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/global_lists.h"
#include "model/tuner.h"
#include "server/booking_scheduler.h"
#include "server/list_changes.h"
#include "server/server_ini.h"
#include "server/tuner_states.h"
#include "support/scale_ini.h"
#include "server/tcp_message.h"
#include "platform/clock.h"
#include "platform/format_settings.h"

namespace korvane {
namespace {

TDateTime Morning() { return *DefaultFormatSettings().ParseDateTime("24.12.2026 06:59:30"); }

const std::string& ScaleIni(int n) {
  static std::map<int, std::string> texts;
  auto [it, added] = texts.try_emplace(n);
  if (added) it->second = test::ScaleIniText(n, static_cast<int>(DateOf(Morning())));
  return it->second;
}

void BM_StartUpLoadAndInitBookings(benchmark::State& state) {
  ScopedClock clock(std::make_shared<FixedClock>(Morning()));
  const std::string& text = ScaleIni(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    CreateLists();
    TServerIni ini(std::shared_ptr<IniFile>(IniFile::FromBytes(text)));
    LoadReport report = ini.LoadElements();
    TBookingScheduler scheduler;
    scheduler.InitBookings();
    benchmark::DoNotOptimize(report);
    state.PauseTiming();
    OutQueue.Clear();
    FreeLists();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StartUpLoadAndInitBookings)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);

// The lists of the scale ini of size n loaded, every next run computed, at
// a fixed morning; freed again at the end.
struct LoadedScale {
  explicit LoadedScale(int n) : ini(std::make_shared<TServerIni>(std::shared_ptr<IniFile>(IniFile::FromBytes(ScaleIni(n))))) {
    CreateLists();
    ini->LoadElements();
    scheduler.InitBookings();
    commits.Open(ini);
    OutQueue.Clear();
  }
  ~LoadedScale() {
    commits.Close();
    FreeLists();
    OutQueue.Clear();
  }
  ScopedClock clock{std::make_shared<FixedClock>(Morning())};
  std::shared_ptr<TServerIni> ini;
  RwLock server_lock;
  CommitPath commits{server_lock, nullptr};
  TBookingScheduler scheduler;
};

// One pass decides nothing for most bookings; no booking thread is
// registered, so the actions it decides start nothing.
void BM_SchedulerPass(benchmark::State& state) {
  LoadedScale scale(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    scale.scheduler.Pass([&](const std::vector<BookingPtr>& ended) { return RemoveEndedBookings(scale.commits, ended); });
    OutQueue.Clear();
  }
}
BENCHMARK(BM_SchedulerPass)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);

// Reads a buffer larger than the caches, as writing the ini file does
// between two writes of a booking.
void EvictCaches() {
  static std::vector<char> buffer(64 << 20, 1);
  long sum = 0;
  for (size_t i = 0; i < buffer.size(); i += 64) sum += buffer[i]++;
  benchmark::DoNotOptimize(sum);
}

// The conflict list that every booking write pushes, with the bookings
// in the caches (hot) and, as in the server, not (cold).
void BM_ConflictList(benchmark::State& state) {
  LoadedScale scale(static_cast<int>(state.range(0)));
  const bool cold = state.range(1) != 0;
  for (auto _ : state) {
    if (cold) {
      state.PauseTiming();
      EvictCaches();
      state.ResumeTiming();
    }
    benchmark::DoNotOptimize(GetConflicts());
  }
}
BENCHMARK(BM_ConflictList)->ArgNames({"n", "cold"})->ArgsProduct({{1000, 3000}, {0, 1}})->Unit(benchmark::kMillisecond);

// What a booking write adds under the server's write lock: the tuner the
// booking named and the one it names now take free or booked from the
// bookings (both reachable and idle, so both look through every booking),
// caches hot and cold as for the conflict list.
void BM_SettleTunerStates(benchmark::State& state) {
  LoadedScale scale(static_cast<int>(state.range(0)));
  const bool cold = state.range(1) != 0;
  std::vector<std::string> tuner_ids;
  for (const ElementPtr& element : Tuners.Snapshot()) {
    if (tuner_ids.size() == 2) break;
    tuner_ids.push_back(element->Id());
  }
  for (auto _ : state) {
    state.PauseTiming();
    for (const std::string& id : tuner_ids) {
      std::dynamic_pointer_cast<TBaseTuner>(FindElement(id, Tuners))->SetState(kTunerFree);
    }
    if (cold) EvictCaches();
    state.ResumeTiming();
    TunerStateWatch tuners(tuner_ids);
    tuners.Settle();
  }
}
BENCHMARK(BM_SettleTunerStates)
    ->ArgNames({"n", "cold"})
    ->ArgsProduct({{1000, 3000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvane
