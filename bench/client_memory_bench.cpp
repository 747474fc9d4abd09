// The operator program's memory under a flood of pushes: a scripted server
// greets, takes the first request ("get ids" of the reload after connect)
// and, before it answers, sends 1,000,000 "changed" pushes; then it answers
// every request with an empty list. Measured in a process of its own, from
// connecting until the client has taken every line and the reloads that
// the overflowing queue asked for are done:
//  - peak_growth_mb: the growth of the peak resident set over the resident
//    set before (the push queue is bounded, so this stays small);
//  - after_mb: the growth of the resident set at the end;
//  - pushes_per_s: the rate at which the client took them.
// First arg 0: the widget-free core, 1: the main window offscreen; second
// arg: the number of pushes (1,000,000; 100,000 and 2,000,000 show that the
// figure does not grow with them).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <memory>
#include <string>

#include "bench/client_bench_fixtures.h"
#include "client/app/main_window.h"
#include "client/core/reload.h"
#include "platform/item_list.h"
#include "protocol/line_format.h"
#include "protocol/vocabulary.h"
#include "tests/client/support/desk_core.h"
#include "tests/client/support/scripted_peer.h"

namespace korvane::bench {
namespace {

using namespace std::chrono_literals;

// The answer to a request line: an empty list, no conflicts, no element.
std::string EmptyAnswer(const std::string& request) {
  const size_t items = request.find('"');
  const ItemList list = LineToList(items == std::string::npos ? "" : request.substr(items));
  const std::string answer = "\"AnswerId=" + list.Value(vocab::kKeyCommandId) + "\"";
  return request.starts_with(vocab::kCmdRead) ? "404 " + answer : "200 " + answer + " \"Count=0\"";
}

void FloodScript(test::PeerConnection& connection, int pushes, std::atomic<bool>& stop, std::atomic<bool>& flooded) {
  connection.SendLine("100 \"hallo client!\"");
  const std::optional<std::string> awaited = connection.ReadLine(30s);
  if (!awaited) return;
  for (int sent = 0; sent < pushes;) {
    std::string batch;
    for (int i = 0; i < 1000; ++i, ++sent) {
      batch += "300 \"Info=changed\" \"Object=booking\" \"ObjectId=b" + std::to_string(sent % 5000) +
               "\" \"LastChanged=45000," + std::to_string(sent) + "\"\r\n";
    }
    connection.Send(batch);
  }
  connection.SendLine(EmptyAnswer(*awaited));
  flooded = true;
  while (!stop) {
    if (const auto request = connection.ReadLine(50ms)) connection.SendLine(EmptyAnswer(*request));
  }
}

// Connects `link` to a flooding peer and runs until the flood is taken and
// the reloads after it are done.
template <typename Start>
void MeasureFlood(benchmark::State& state, ServerLink& link, Reload& reload, Start start_link) {
  const int pushes = static_cast<int>(state.range(1));
  std::atomic<bool> stop{false}, flooded{false};
  test::ScriptedPeer peer([&](test::PeerConnection& connection) { FloodScript(connection, pushes, stop, flooded); });
  int reloads = 0;
  QObject::connect(&reload, &Reload::finished, [&](bool complete) { reloads += complete ? 1 : 0; });
  RunFor(300ms);  // settled
  // Memory freed by an earlier run goes back to the system first, so that
  // the growth is this run's own.
  ::malloc_trim(0);
  if (!ResetPeakRss()) return state.SkipWithError("cannot reset the peak resident set");
  const long before = ResidentKb();
  const auto start = Clock::now();
  start_link(peer.Port());
  const bool taken = RunUntil(
      [&] { return flooded && reloads >= 2 && !reload.Running() && link.QueuedPushes() == 0; }, 300s);
  const double seconds = SecondsSince(start);
  stop = true;
  if (!taken) return state.SkipWithError("the flood was not taken");
  state.counters["peak_growth_mb"] = (PeakResidentKb() - before) / 1024.0;
  state.counters["after_mb"] = (ResidentKb() - before) / 1024.0;
  state.counters["pushes_per_s"] = pushes / seconds;
}

void PushFlood(benchmark::State& state) {
  TcpServerLink::Options options;
  options.reply_timeout = 120s;  // the reply stays awaited through the flood
  for (auto _ : state) {
    if (state.range(0) == 0) {
      test::DeskCore core(options);
      MeasureFlood(state, core.link, core.reload, [&](uint16_t port) { core.link.Start("127.0.0.1", port); });
    } else {
      test::TempDir dir;
      std::unique_ptr<MainWindow> window = OpenWindow(dir, options);
      MeasureFlood(state, window->Link(), window->Reloader(),
                   [&](uint16_t port) { window->Link().Start("127.0.0.1", port); });
    }
  }
}
BENCHMARK(PushFlood)
    ->Args({0, 1'000'000})
    ->Args({0, 2'000'000})
    ->Args({0, 100'000})
    ->Args({1, 1'000'000})
    ->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvane::bench
