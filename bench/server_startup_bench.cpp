// The server's start-up with a large ini file (1,000 tuners, 1,000 presets,
// 5,000 bookings): loading the lists, computing every booking's next run
// and the conflicts (InitBookings), and one scheduler pass over them.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "model/global_lists.h"
#include "server/booking_scheduler.h"
#include "server/server_ini.h"
#include "support/server_ini_fixture.h"
#include "server/tcp_message.h"
#include "platform/clock.h"
#include "platform/format_settings.h"

namespace korvane {
namespace {

constexpr int kTuners = 1000;
constexpr int kPresets = 1000;
constexpr int kBookings = 5000;

// Bookings spread over the tuners and the hours of one day, every tenth
// a weekly one, every fiftieth an alert.
const std::string& LargeIni() {
  static const std::string text = [] {
    test::ServerIniBuilder b;
    b.Global("IniVersion", "1.3");
    for (int i = 0; i < kTuners; ++i) b.Tuner(1 + i / 128, i % 128, i % 3 == 0 ? "dorvex" : "ferolo");
    for (int i = 0; i < kPresets; ++i) b.Preset("p" + std::to_string(i), i % 3 == 0 ? "dorvex" : "ferolo");
    for (int i = 0; i < kBookings; ++i) {
      const int tuner = i % kTuners;
      const std::string tuner_id =
          i % 50 == 0 ? "schupo" : "vek_" + std::to_string(1 + tuner / 128) + "_" + std::to_string(tuner % 128);
      const int hour = i % 23;
      char start[16], end[16];
      std::snprintf(start, sizeof start, "%02d:00:00", hour);
      std::snprintf(end, sizeof end, "%02d:30:00", hour);
      test::ServerIniBuilder::Pairs more;
      if (i % 10 == 0) more = {{"IntervallType", "2"}, {"Unlimited", "1"}};
      b.Booking("b" + std::to_string(i), tuner_id, "p" + std::to_string(i % kPresets), "24.12.2026", start, end,
                more);
    }
    return b.Text();
  }();
  return text;
}

TDateTime Morning() { return *DefaultFormatSettings().ParseDateTime("24.12.2026 06:59:30"); }

void BM_StartUpLoadAndInitBookings(benchmark::State& state) {
  ScopedClock clock(std::make_shared<FixedClock>(Morning()));
  for (auto _ : state) {
    CreateLists();
    TServerIni ini(std::shared_ptr<IniFile>(IniFile::FromBytes(LargeIni())));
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
BENCHMARK(BM_StartUpLoadAndInitBookings)->Unit(benchmark::kMillisecond);

// One pass decides nothing for most bookings; no booking thread is
// registered, so the actions it decides start nothing.
void BM_SchedulerPass(benchmark::State& state) {
  ScopedClock clock(std::make_shared<FixedClock>(Morning()));
  CreateLists();
  TServerIni ini(std::shared_ptr<IniFile>(IniFile::FromBytes(LargeIni())));
  ini.LoadElements();
  TBookingScheduler scheduler;
  scheduler.InitBookings();
  for (auto _ : state) {
    scheduler.Pass(ini);
    OutQueue.Clear();
  }
  FreeLists();
}
BENCHMARK(BM_SchedulerPass)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvane
