// Reading and writing one command-service line of 20 items.
#include <benchmark/benchmark.h>

#include "protocol/line_format.h"

namespace {

// Builds the twenty items: AnswerId plus Key1 to Key19. Keys whose number divides by 3 (3, 6, …,
// 18) get a value with spaces and embedded double quotes; the rest get "value " and i*37, e.g.
// Key2=value 74.
korvane::ItemList TwentyItems() {
  korvane::ItemList list;
  list.SetValue("AnswerId", "4711");
  for (int i = 1; i < 20; ++i) {
    list.SetValue("Key" + std::to_string(i), i % 3 ? "value " + std::to_string(i * 37) : "Sender mit \"Namen\"");
  }
  return list;
}

void BM_LineToList(benchmark::State& state) {
  // The line is built once outside the loop so only LineToList is timed; the bytes processed let
  // the report give a throughput per line length.
  const std::string line = korvane::ListToLine(TwentyItems());
  for (auto _ : state) benchmark::DoNotOptimize(korvane::LineToList(line));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * line.size()));
}
BENCHMARK(BM_LineToList);

void BM_ListToLine(benchmark::State& state) {
  const korvane::ItemList list = TwentyItems();
  for (auto _ : state) benchmark::DoNotOptimize(korvane::ListToLine(list));
}
BENCHMARK(BM_ListToLine);

void BM_LineRoundTrip(benchmark::State& state) {
  // The list is built once; each iteration serialises and parses it again.
  const korvane::ItemList list = TwentyItems();
  for (auto _ : state) benchmark::DoNotOptimize(korvane::LineToList(korvane::ListToLine(list)));
}
BENCHMARK(BM_LineRoundTrip);

}  // namespace
