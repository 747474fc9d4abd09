// An operator watching a tuner that never answers, beside another's edits
// and a third's reads, over loopback TCP against a running service:
//  - the watcher sends "get ferolo ... Force=1" to the tuner again as soon
//    as the answer comes, as a tuner page open on a dead tuner does;
//  - the editor writes a preset every 200 ms, with the stamp of its last
//    answer;
//  - the reader reads that preset 10 ms after each answer.
// Three cases of 10 s each (watched): 0 no tuner asked (the writes and reads
// alone); 1 a bus address where no device answers (the bus control waits
// 500 ms for an answer, then the tuner is answered 409); 2 an SNMP host
// that echoes but whose agent never answers (SNMP_Timeout 1000 ms, then
// 406). Each on the two tuners and the preset alone (plant 0) and among a
// plant of 1,000 tuners, 1,000 presets and 5,000 bookings (plant 1000; the
// scale ini, whose tuner vek_7_20 is the one on the bus), where every write
// stores the whole file. Figures in ms: the median and the longest write,
// reads per second, the 99th percentile of the reads, and the watcher's
// gets.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/date_time.h"
#include "protocol/line_format.h"
#include "protocol/vocabulary.h"
#include "service_bench_fixture.h"
#include "support/line_client.h"
#include "support/scale_ini.h"

namespace korvane {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kDeadAddress = 20;  // no device on the simulated bus
constexpr auto kRun = 10s;
constexpr auto kWriteEvery = 200ms;
constexpr auto kReadPause = 10ms;

// A UDP port on the loopback host that takes datagrams and never answers:
// the host echoes, its SNMP agent is silent.
class SilentAgent {
 public:
  SilentAgent() {
    fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return;
    }
    port_ = ntohs(address.sin_port);
  }
  ~SilentAgent() {
    if (fd_ >= 0) ::close(fd_);
  }
  SilentAgent(const SilentAgent&) = delete;
  SilentAgent& operator=(const SilentAgent&) = delete;
  int Port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// The plant of `plant_size` (0: the two tuners and the preset alone) with
// the SNMP tuner on the silent agent's port besides.
std::string Ini(int snmp_port, int plant_size) {
  const int today = static_cast<int>(DateOf(Now()));
  test::ServerIniBuilder b = test::ScaleIniBuilder(
      plant_size, today, {{"Poll_Delay", "600000"}, {"SNMP_Timeout", "1000"}});
  if (plant_size == 0) {
    b.Tuner(bench::kComPort, kDeadAddress);
    b.Preset("p1");
  }
  b.Element("Tuner", "snmp_127.0.0.1",
            {{"Type", "ferolo"}, {"Name", "Net"}, {"ComType", "snmp"}, {"Host", "127.0.0.1"},
             {"Port", std::to_string(snmp_port)}, {"readCommunity", "tarvil"}, {"writeCommunity", "gosmerk"}});
  return b.Text();
}

// The service with the two tuners that never answer: no device on the
// bus at their address, and an agent that is silent.
class RunningService {
 public:
  explicit RunningService(int plant_size) : service_(Ini(agent_.Port(), plant_size), {}) {}
  bool Ready() const { return service_.BusReady() && agent_.Port() != 0; }
  std::unique_ptr<test::LineClient> Connect() { return service_.Connect(); }

 private:
  SilentAgent agent_;  // before the service, whose ini names its port
  bench::RunningService service_;
};

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Percentile(std::vector<double> values, double share) {
  if (values.empty()) return 0;
  const auto at = values.begin() + static_cast<std::ptrdiff_t>(share * static_cast<double>(values.size() - 1));
  std::nth_element(values.begin(), at, values.end());
  return *at;
}

double Longest(const std::vector<double>& values) {
  return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

// Sends one line and reads up to the line that carries `answer_id` (pushes
// come between); that line, or nullopt after a minute.
std::optional<std::string> Ask(test::LineClient& client, const std::string& line, const std::string& answer_id) {
  if (!client.SendLine(line)) return std::nullopt;
  const std::string mark = "\"AnswerId=" + answer_id + "\"";
  while (auto reply = client.ReadLine(60s)) {
    if (reply->find(mark) != std::string::npos) return reply;
  }
  return std::nullopt;
}

struct Waits {
  std::vector<double> ms;
  bool failed = false;
};

void Watch(RunningService& service, const std::string& tuner_id, const std::atomic<bool>& stop, Waits& waits) {
  auto client = service.Connect();
  if (!client) {
    waits.failed = true;
    return;
  }
  const std::string get =
      R"(get ferolo "CommandID=3" "TunerId=)" + tuner_id + R"(" "Property=frequency" "Force=1")";
  while (!stop) {
    const auto start = Clock::now();
    if (!Ask(*client, get, "3")) {
      waits.failed = true;
      return;
    }
    waits.ms.push_back(MillisecondsSince(start));
  }
}

void Edit(RunningService& service, Clock::time_point until, Waits& waits) {
  auto client = service.Connect();
  if (!client) {
    waits.failed = true;
    return;
  }
  const auto first = Ask(*client, R"(read "CommandID=1" "Object=preset" "ObjectId=p1")", "1");
  if (!first || !first->starts_with("200 ")) {
    waits.failed = true;
    return;
  }
  std::string stamp = LineToList(*first).Value(vocab::kKeyLastChanged);
  auto next = Clock::now();
  for (int n = 0; Clock::now() < until; ++n, next += kWriteEvery) {
    std::this_thread::sleep_until(next);
    const auto start = Clock::now();
    auto reply = Ask(*client,
                     R"(write "CommandID=9" "Object=preset" "ObjectId=p1" "LastChanged=)" + stamp +
                         R"(" "Name=Radio )" + std::to_string(n) + "\"",
                     "9");
    if (!reply || !reply->starts_with("200 ")) {
      waits.failed = true;
      return;
    }
    waits.ms.push_back(MillisecondsSince(start));
    stamp = LineToList(*reply).Value(vocab::kKeyLastChanged);
  }
}

void Read(RunningService& service, const std::atomic<bool>& stop, Waits& waits) {
  auto client = service.Connect();
  if (!client) {
    waits.failed = true;
    return;
  }
  while (!stop) {
    const auto start = Clock::now();
    if (!Ask(*client, R"(read "CommandID=1" "Object=preset" "ObjectId=p1")", "1")) {
      waits.failed = true;
      return;
    }
    waits.ms.push_back(MillisecondsSince(start));
    std::this_thread::sleep_for(kReadPause);
  }
}

const char* const kWatched[] = {nullptr, "vek_7_20", "snmp_127.0.0.1"};

void DeadTunerBesideEdits(benchmark::State& state) {
  const char* watched = kWatched[state.range(0)];
  RunningService service(static_cast<int>(state.range(1)));
  if (!service.Ready()) return state.SkipWithError("bus control not registered or no UDP port");
  for (auto _ : state) {
    std::atomic<bool> stop{false};
    Waits gets, writes, reads;
    std::thread watcher;
    if (watched) watcher = std::thread([&] { Watch(service, watched, stop, gets); });
    std::thread reader([&] { Read(service, stop, reads); });
    const auto start = Clock::now();
    Edit(service, start + kRun, writes);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    stop = true;
    reader.join();
    if (watcher.joinable()) watcher.join();
    if (gets.failed || writes.failed || reads.failed) return state.SkipWithError("request without reply");
    state.counters["write_p50_ms"] = Percentile(writes.ms, 0.5);
    state.counters["write_max_ms"] = Longest(writes.ms);
    state.counters["reads_per_s"] = static_cast<double>(reads.ms.size()) / seconds;
    state.counters["read_p99_ms"] = Percentile(reads.ms, 0.99);
    state.counters["gets"] = static_cast<double>(gets.ms.size());
    state.counters["get_p50_ms"] = Percentile(gets.ms, 0.5);
  }
}
BENCHMARK(DeadTunerBesideEdits)
    ->ArgNames({"watched", "plant"})
    ->ArgsProduct({{0, 1, 2}, {0, 1000}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvane
