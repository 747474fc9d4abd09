// The operator program's full reload against the real tunerhub with
// N tuners, N presets and 5N bookings (N = 1,000), measured from the
// connect attempt until the three lists are complete in the client:
//  - plain_s: a plain pipelined client over a socket (get ids of the three
//    kinds, a read of every element with 64 in flight, get conflicts), the
//    yardstick;
//  - core_s: the widget-free core (link, DeskState, Reload, PushHandler as
//    the main window wires them), and core_ratio = core_s / plain_s;
//  - window_s: the whole main window offscreen with the booking list
//    showing, complete when the booking list shows every booking too, and
//    window_ratio = window_s / plain_s;
//  - core_stall_ms, window_stall_ms: the longest gap of a 5 ms heartbeat on
//    the GUI thread during that reload.
// Goals: ratio <= 2; core <= 1 s; window <= 2 s; window stall <= 100 ms.
// Each repetition runs all three one after the other on the same server.
#include <QAbstractItemModel>
#include <QAbstractItemView>

#include <benchmark/benchmark.h>

#include <memory>
#include <optional>

#include "bench/client_bench_fixtures.h"
#include "client/app/main_window.h"
#include "client/core/desk_state.h"
#include "client/core/reload.h"
#include "tests/client/support/desk_core.h"
#include "tests/client/support/heartbeat.h"

namespace korvane::bench {
namespace {

using namespace std::chrono_literals;

struct ReloadRun {
  double seconds = 0;
  double longest_stall_ms = 0;
};

bool ListsComplete(const DeskState& state, int n) {
  return state.Count(ElementKind::kTuner) == static_cast<size_t>(n) &&
         state.Count(ElementKind::kPreset) == static_cast<size_t>(n) &&
         state.Count(ElementKind::kBooking) == static_cast<size_t>(5 * n);
}

int RowsShown(const MainWindow& window, const char* list) {
  const auto* view = window.findChild<QAbstractItemView*>(list);
  return view && view->model() ? view->model()->rowCount() : 0;
}

std::optional<ReloadRun> CoreReload(uint16_t port, int n) {
  test::DeskCore core;
  bool reloaded = false;
  QObject::connect(&core.reload, &Reload::finished, [&](bool complete) { reloaded = reloaded || complete; });
  test::Heartbeat heartbeat;
  const auto start = Clock::now();
  core.link.Start("127.0.0.1", port);
  if (!RunUntil([&] { return reloaded && ListsComplete(core.state, n); }, 300s)) return std::nullopt;
  ReloadRun run{SecondsSince(start), MillisecondsOf(heartbeat.LongestGap())};
  core.link.Close();
  return run;
}

std::optional<ReloadRun> WindowReload(uint16_t port, int n) {
  test::TempDir dir;
  std::unique_ptr<MainWindow> window = OpenWindow(dir);
  bool reloaded = false;
  QObject::connect(&window->Reloader(), &Reload::finished, [&](bool complete) { reloaded = reloaded || complete; });
  test::Heartbeat heartbeat;
  const auto start = Clock::now();
  window->Link().Start("127.0.0.1", port);
  const bool complete = RunUntil(
      [&] { return reloaded && ListsComplete(window->State(), n) && RowsShown(*window, "sgBookings") == 5 * n; },
      300s);
  if (!complete) return std::nullopt;
  return ReloadRun{SecondsSince(start), MillisecondsOf(heartbeat.LongestGap())};
}

void FullReload(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  ScaleHub hub(n);
  if (!hub.Up()) return state.SkipWithError("tunerhub did not come up");
  if (!PlainPipelinedReload(hub.Port(), 64)) return state.SkipWithError("plain reload failed");  // warms the server
  for (auto _ : state) {
    const std::optional<double> plain = PlainPipelinedReload(hub.Port(), 64);
    if (!plain) return state.SkipWithError("plain reload failed");
    const std::optional<ReloadRun> core = CoreReload(hub.Port(), n);
    if (!core) return state.SkipWithError("the core's reload did not complete");
    const std::optional<ReloadRun> window = WindowReload(hub.Port(), n);
    if (!window) return state.SkipWithError("the window's reload did not complete");
    state.counters["plain_s"] = *plain;
    state.counters["core_s"] = core->seconds;
    state.counters["core_ratio"] = core->seconds / *plain;
    state.counters["core_stall_ms"] = core->longest_stall_ms;
    state.counters["window_s"] = window->seconds;
    state.counters["window_ratio"] = window->seconds / *plain;
    state.counters["window_stall_ms"] = window->longest_stall_ms;
  }
}
BENCHMARK(FullReload)->Arg(1000)->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvane::bench
