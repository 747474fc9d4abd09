// The command service over loopback TCP against a running service with a
// Ferolo tuner on the bus simulator (through the real bus control):
//  - RoundTrips: round trip of "ping" (answered by the connection thread
//    itself), of "read" for one preset and of a cached "get ferolo" (answered
//    from the tuner's value cache by a property worker, no bus traffic),
//    median over 10,000 requests each, interleaved, and their ratios;
//  - ReadsAndGetsBesideWrites: two clients add presets back to back (as an
//    import script would) while two others "read" a preset and two send a
//    forced "get ferolo" to the bus tuner; median and longest wait of each;
//  - WriteToLastPush: 100 connected clients; time from sending a "write"
//    to the moment the last client has read its "changed" push, median.
//    The clients are read one after the other, so the figure includes
//    reading 100 sockets: an upper bound. The reply's own round trip is
//    given beside it (a write saves the ini file, fsync included, before
//    it answers).
#include <benchmark/benchmark.h>

#include <QCoreApplication>


#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "protocol/line_format.h"
#include "protocol/vocabulary.h"
#include "service_bench_fixture.h"
#include "support/line_client.h"

namespace korvane {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kAddress = 12;

constexpr char kIni[] =
    "[global]\r\nIniVersion=1.3\r\nPoll_Delay=600000\r\nPresetCount=1\r\nTunerCount=1\r\n"
    "[PresetList]\r\nID_1=p1\r\n"
    "[Preset_p1]\r\nLastChanged=46000,25\r\nName=Radio\r\nType=ferolo\r\n"
    "[TunerList]\r\nID_1=vek_7_12\r\n"
    "[Tuner_vek_7_12]\r\nLastChanged=46000,5\r\nName=Bus\r\nType=ferolo\r\nComType=vek\r\n"
    "ComPort=7\r\nAddress=12\r\n";

// The service with one Ferolo tuner on the bus.
class RunningService : public bench::RunningService {
 public:
  RunningService() : bench::RunningService(kIni, {kAddress}) {}
};

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

double MicrosecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// Sends one line and reads up to the line that answers it (pushes of other
// clients' commands may come first); the round trip in microseconds.
std::optional<double> RoundTrip(test::LineClient& client, const std::string& line, const std::string& answer,
                                std::chrono::milliseconds bound = 5s) {
  const auto start = Clock::now();
  if (!client.SendLine(line)) return std::nullopt;
  while (auto reply = client.ReadLine(bound)) {
    if (reply->find(answer) != std::string::npos) return MicrosecondsSince(start);
  }
  return std::nullopt;
}

constexpr char kRead[] = R"(read "CommandID=1" "Object=preset" "ObjectId=p1")";
constexpr char kGet[] = R"(get ferolo "CommandID=2" "TunerId=vek_7_12" "Property=frequency")";
constexpr char kForcedGet[] = R"(get ferolo "CommandID=3" "TunerId=vek_7_12" "Property=frequency" "Force=1")";

void RoundTrips(benchmark::State& state) {
  constexpr int kRequests = 10000;
  RunningService service;
  if (!service.BusReady()) return state.SkipWithError("bus control not registered");
  auto client = service.Connect();
  if (!client) return state.SkipWithError("no connection");
  // The first get reaches the tuner and fills the cache; the rest are cached.
  if (!RoundTrip(*client, kGet, "200 \"AnswerId=2\" \"Value=")) return state.SkipWithError("tuner not reached");
  for (auto _ : state) {
    std::vector<double> pings, reads, gets;
    for (int i = 0; i < kRequests; ++i) {
      auto ping = RoundTrip(*client, "ping", "200 OK");
      auto read = RoundTrip(*client, kRead, "\"AnswerId=1\"");
      auto get = RoundTrip(*client, kGet, "\"AnswerId=2\"");
      if (!ping || !read || !get) return state.SkipWithError("request without reply");
      pings.push_back(*ping);
      reads.push_back(*read);
      gets.push_back(*get);
    }
    state.counters["ping_median_us"] = Median(pings);
    state.counters["read_median_us"] = Median(reads);
    state.counters["cached_get_median_us"] = Median(gets);
    state.counters["read_per_ping"] = Median(reads) / Median(pings);
    state.counters["get_per_read"] = Median(gets) / Median(reads);
  }
}
BENCHMARK(RoundTrips)->Iterations(1)->Unit(benchmark::kMillisecond);

// Repeats `request` on its own connection until `stop`, noting each wait;
// a wait is bounded by 60 s, far beyond any client's patience, so a reader
// starved by the writers shows in its longest wait.
void Repeat(RunningService& service, const std::string& request, const std::string& answer,
            const std::atomic<bool>& stop, std::vector<double>& waits, std::atomic<bool>& failed) {
  auto client = service.Connect();
  if (!client) {
    failed = true;
    return;
  }
  while (!stop) {
    auto wait = RoundTrip(*client, request, answer, 60s);
    if (!wait) {
      failed = true;
      return;
    }
    waits.push_back(*wait);
  }
}

// Two writers add presets back to back for a fixed time.
void AddPresets(RunningService& service, int writer, Clock::time_point until, std::vector<double>& waits,
                std::atomic<bool>& failed) {
  auto client = service.Connect();
  if (!client) {
    failed = true;
    return;
  }
  for (int n = 0; Clock::now() < until; ++n) {
    const std::string id = "a" + std::to_string(writer) + "_" + std::to_string(n);
    auto wait = RoundTrip(*client,
                          R"(add "CommandID=9" "Object=preset" "ObjectId=)" + id + R"(" "Type=ferolo" "Name=A")",
                          "\"AnswerId=9\"", 60s);
    if (!wait) {
      failed = true;
      return;
    }
    waits.push_back(*wait);
  }
}

double Longest(const std::vector<double>& values) {
  return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

void ReadsAndGetsBesideWrites(benchmark::State& state) {
  constexpr auto kWriting = 3s;
  RunningService service;
  if (!service.BusReady()) return state.SkipWithError("bus control not registered");
  for (auto _ : state) {
    std::atomic<bool> stop{false}, failed{false};
    std::vector<std::vector<double>> adds(2), reads(2), gets(2);
    std::vector<std::thread> threads;
    const auto until = Clock::now() + kWriting;
    for (int i = 0; i < 2; ++i) {
      threads.emplace_back([&, i] { AddPresets(service, i, until, adds[i], failed); });
      threads.emplace_back([&, i] { Repeat(service, kRead, "\"AnswerId=1\"", stop, reads[i], failed); });
      threads.emplace_back([&, i] { Repeat(service, kForcedGet, "\"AnswerId=3\"", stop, gets[i], failed); });
    }
    threads[0].join();
    threads[3].join();  // both writers are done
    stop = true;
    for (size_t i = 0; i < threads.size(); ++i) {
      if (i != 0 && i != 3) threads[i].join();
    }
    if (failed) return state.SkipWithError("request without reply");
    auto all = [](const std::vector<std::vector<double>>& parts) {
      std::vector<double> joined;
      for (const auto& part : parts) joined.insert(joined.end(), part.begin(), part.end());
      return joined;
    };
    const std::vector<double> add = all(adds), read = all(reads), get = all(gets);
    state.counters["adds"] = static_cast<double>(add.size());
    state.counters["add_median_us"] = Median(add);
    state.counters["reads"] = static_cast<double>(read.size());
    state.counters["read_median_us"] = Median(read);
    state.counters["read_longest_us"] = Longest(read);
    state.counters["forced_gets"] = static_cast<double>(get.size());
    state.counters["forced_get_median_us"] = Median(get);
    state.counters["forced_get_longest_us"] = Longest(get);
  }
}
BENCHMARK(ReadsAndGetsBesideWrites)->Iterations(1)->Unit(benchmark::kMillisecond);

// Reads lines until the "changed" push arrives; false after the time-out.
bool AwaitChanged(test::LineClient& client) {
  while (auto line = client.ReadLine(5s)) {
    if (line->starts_with(R"(300 "Info=changed")")) return true;
  }
  return false;
}

void WriteToLastPush(benchmark::State& state) {
  constexpr int kClients = 100;
  constexpr int kWrites = 200;
  RunningService service;
  std::vector<std::unique_ptr<test::LineClient>> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.push_back(service.Connect());
    if (!clients.back()) return state.SkipWithError("no connection");
  }
  test::LineClient& writer = *clients.front();
  std::string stamp = "46000,25";
  for (auto _ : state) {
    std::vector<double> replies, times;
    for (int i = 0; i < kWrites; ++i) {
      const auto start = Clock::now();
      writer.SendLine(R"(write "CommandID=1" "Object=preset" "ObjectId=p1" "LastChanged=)" + stamp +
                      R"(" "Name=Radio )" + std::to_string(i) + "\"");
      auto reply = writer.ReadLine(5s);
      if (!reply || !reply->starts_with("200 ")) return state.SkipWithError("write refused");
      replies.push_back(MicrosecondsSince(start));
      stamp = LineToList(*reply).Value(vocab::kKeyLastChanged);
      for (auto& client : clients) {
        if (!AwaitChanged(*client)) return state.SkipWithError("push missing");
      }
      times.push_back(MicrosecondsSince(start));
    }
    state.counters["clients"] = kClients;
    state.counters["write_reply_median_us"] = Median(replies);
    state.counters["write_to_last_push_median_us"] = Median(times);
  }
}
BENCHMARK(WriteToLastPush)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvane

// The service thread runs a Qt event loop, which wants an application object.
int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
