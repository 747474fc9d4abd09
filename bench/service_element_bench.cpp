// The element commands over loopback TCP against a running service:
//  - ReadVersusPing: round trip of "read" for one element and of "ping"
//    (answered by the connection thread itself), median over 10,000
//    requests each, and their ratio;
//  - WriteToLastPush: 100 connected clients; time from sending a "write"
//    to the moment the last client has read its "changed" push, median.
//    The clients are read one after the other, so the figure includes
//    reading 100 sockets: an upper bound. The reply's own round trip is
//    given beside it (a write saves the ini file, fsync included, before
//    it answers).
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/qt_service_loop.h"
#include "server/service.h"
#include "support/line_client.h"
#include "support/temp_dir.h"

namespace korvane {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr char kIni[] =
    "[global]\r\nIniVersion=1.3\r\nPresetCount=1\r\n"
    "[PresetList]\r\nID_1=p1\r\n"
    "[Preset_p1]\r\nLastChanged=46000,25\r\nName=Radio\r\nType=ferolo\r\n";

class RunningService {
 public:
  RunningService() {
    ServiceOptions options;
    options.ini_path = dir_.WriteFile("Korvane.ini", kIni);
    options.port = 0;
    options.listen_address = "127.0.0.1";
    options.scheduler_timer = false;
    service_ = std::make_unique<TSrvMain>(options, std::make_unique<QtServiceLoop>());
    service_->SetLogSink([](const std::vector<std::string>&) {});
    service_->StartServer();
  }
  ~RunningService() { service_->StopServer(); }

  std::unique_ptr<test::LineClient> Connect() {
    auto client = std::make_unique<test::LineClient>();
    if (!client->Connect(service_->ListeningPort()) || !client->ReadLine()) return nullptr;
    return client;
  }

 private:
  test::TempDir dir_;
  std::unique_ptr<TSrvMain> service_;
};

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

double MicrosecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// Sends one line and reads the next line; the round trip in microseconds.
std::optional<double> RoundTrip(test::LineClient& client, const std::string& line) {
  const auto start = Clock::now();
  if (!client.SendLine(line) || !client.ReadLine(5s)) return std::nullopt;
  return MicrosecondsSince(start);
}

void ReadVersusPing(benchmark::State& state) {
  constexpr int kRequests = 10000;
  RunningService service;
  auto client = service.Connect();
  if (!client) return state.SkipWithError("no connection");
  for (auto _ : state) {
    std::vector<double> reads, pings;
    for (int i = 0; i < kRequests; ++i) {
      auto ping = RoundTrip(*client, "ping");
      auto read = RoundTrip(*client, R"(read "CommandID=1" "Object=preset" "ObjectId=p1")");
      if (!ping || !read) return state.SkipWithError("request without reply");
      pings.push_back(*ping);
      reads.push_back(*read);
    }
    state.counters["ping_median_us"] = Median(pings);
    state.counters["read_median_us"] = Median(reads);
    state.counters["read_per_ping"] = Median(reads) / Median(pings);
  }
}
BENCHMARK(ReadVersusPing)->Iterations(1)->Unit(benchmark::kMillisecond);

// The LastChanged of a reply line.
std::string StampOf(const std::string& line) {
  const std::string key = "\"LastChanged=";
  const size_t begin = line.find(key);
  if (begin == std::string::npos) return {};
  const size_t end = line.find('"', begin + key.size());
  return line.substr(begin + key.size(), end - begin - key.size());
}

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
      stamp = StampOf(*reply);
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
