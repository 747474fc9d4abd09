// The real tunerhub program at scale, measured from outside over loopback:
// an ini file with N tuners, N presets and 5N bookings (support/scale_ini.h),
// N = 100, 1,000 and 3,000, and plain clients that pipeline their requests.
//  - StartUp: from starting the program to the port answering, and to the
//    answer of the first "get ids" of the bookings.
//  - PipelinedReads: five rounds of 40,000 "read"s of random elements, 200
//    in flight; the server's CPU time (user + system, all threads) and the
//    wall time per read, the median of the rounds.
//  - ReadCostGrowth: the same reads on N = 100 and N = 3,000 side by side,
//    rounds alternating; the ratio of their CPU per read.
//  - GetIdsOfBookings: round trip of "get ids" of the 5N bookings, median.
//  - SingleWriter: one client writes a booking's name, waits for the
//    answer, writes the next; the server's CPU time and the wall time per
//    acknowledged write (each answered after the fsync of the ini file),
//    the median of three rounds of 200 writes.
//  - ConcurrentWriters: 8 clients write as the single writer does, for 3 s;
//    acknowledged writes per second and the median wait.
//  - ReadsBesideWriters: one client reads random elements one after the
//    other (and asks for a timestamp and the conflicts now and then) while
//    nobody writes, then while two clients add and delete presets back to
//    back; rounds of 2 s alternate. The median wait of each request and the
//    reads per second, quiet and beside the writers, and their ratios.
// The bus is not reached (no bus control is registered for the program),
// and no tuner is polled during the measurements (Poll_Delay is long).
// The environment variable KORVANE_TUNERHUB names another build of the
// program to measure (an earlier one, for a comparison).
#include <benchmark/benchmark.h>

#ifdef KORVANE_TUNERHUB  // the program is built with Qt

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/date_time.h"
#include "protocol/line_format.h"
#include "protocol/vocabulary.h"
#include "support/line_client.h"
#include "support/scale_ini.h"
#include "support/temp_dir.h"
#include "support/tunerhub_process.h"

namespace korvane {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

std::string ProgramPath() {
  const char* other = ::getenv("KORVANE_TUNERHUB");
  return other && *other ? other : KORVANE_TUNERHUB;
}

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The value below which `share` of the values lie (0.5: the median).
double Percentile(std::vector<double> values, double share) {
  if (values.empty()) return 0;
  const auto at = values.begin() + static_cast<std::ptrdiff_t>(share * static_cast<double>(values.size() - 1));
  std::nth_element(values.begin(), at, values.end());
  return *at;
}

double Median(std::vector<double> values) { return Percentile(std::move(values), 0.5); }

// CPU seconds (user + system, every thread) a process has used so far:
// from its CPU clock (nanoseconds), else from /proc (clock ticks).
double ProcessCpuSeconds(pid_t pid) {
  clockid_t clock = 0;
  timespec now{};
  if (::clock_getcpuclockid(pid, &clock) == 0 && ::clock_gettime(clock, &now) == 0) {
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
  }
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t after_name = text.rfind(')');
  if (after_name == std::string::npos) return 0;
  std::istringstream fields(text.substr(after_name + 2));
  std::string field;
  double ticks = 0;
  // Fields 3 to 15 of stat; utime and stime are 14 and 15.
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i >= 14) ticks += std::stod(field);
  }
  return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// The line that answers request `command_id`; pushes and other lines before
// it are passed over.
std::optional<std::string> AnswerTo(test::LineClient& client, int command_id,
                                    std::chrono::milliseconds bound = 30s) {
  const std::string wanted = "\"AnswerId=" + std::to_string(command_id) + "\"";
  while (auto line = client.ReadLine(bound)) {
    if (!line->starts_with("300 ") && line->find(wanted) != std::string::npos) return line;
  }
  return std::nullopt;
}

// tunerhub on the scale ini of size n, from start to stop.
class Hub {
 public:
  explicit Hub(int n) : n_(n) {
    ::setenv("KORVANE_REGISTRY", dir_.File("registry.ini").c_str(), 1);  // no bus control
    port_ = test::PickFreePort();
    const int today = static_cast<int>(DateOf(Now()));
    dir_.WriteFile("Korvane.ini", test::ScaleIniText(n, today, {{"TCP_Port", std::to_string(port_)},
                                                                 {"Poll_Delay", "600000"}}));
    start_ = Clock::now();
    pid_ = test::SpawnTunerhub(ProgramPath(), dir_.File("Korvane.ini"), dir_.File("tunerhub.log"));
  }
  ~Hub() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  Hub(const Hub&) = delete;
  Hub& operator=(const Hub&) = delete;

  int N() const { return n_; }
  pid_t Pid() const { return pid_; }
  double CpuSeconds() const { return ProcessCpuSeconds(pid_); }

  // Connects as soon as the port answers (within `bound`) and reads the
  // greeting; the seconds since the start are noted for the first client.
  std::unique_ptr<test::LineClient> Connect(std::chrono::seconds bound = 60s) {
    const auto deadline = Clock::now() + bound;
    while (pid_ > 0 && Clock::now() < deadline) {
      auto client = std::make_unique<test::LineClient>();
      if (client->Connect(port_)) {
        if (!port_seconds_) port_seconds_ = SecondsSince(start_);
        if (auto greeting = client->ReadLine(bound); greeting && greeting->starts_with("100")) return client;
        return nullptr;
      }
      std::this_thread::sleep_for(2ms);
    }
    return nullptr;
  }
  std::optional<double> PortSeconds() const { return port_seconds_; }
  double SecondsSinceStart() const { return SecondsSince(start_); }

 private:
  const int n_;
  test::TempDir dir_;
  uint16_t port_ = 0;
  pid_t pid_ = -1;
  Clock::time_point start_;
  std::optional<double> port_seconds_;
};

void StartUp(benchmark::State& state) {
  for (auto _ : state) {
    Hub hub(static_cast<int>(state.range(0)));
    auto client = hub.Connect();
    if (!client || !client->SendLine(R"(get ids "CommandID=1" "Object=booking")")) {
      return state.SkipWithError("no connection");
    }
    if (!AnswerTo(*client, 1)) return state.SkipWithError("get ids not answered");
    state.counters["port_answers_s"] = *hub.PortSeconds();
    state.counters["get_ids_booking_answered_s"] = hub.SecondsSinceStart();
  }
}
BENCHMARK(StartUp)->Arg(100)->Arg(1000)->Arg(3000)->Iterations(1)->Unit(benchmark::kMillisecond);

std::string ReadRequest(int command_id, int n, std::mt19937& random) {
  const int element = std::uniform_int_distribution<int>(0, 7 * n - 1)(random);
  std::string object, id;
  if (element < n) {
    object = "tuner", id = test::ScaleTunerId(element);
  } else if (element < 2 * n) {
    object = "preset", id = "p" + std::to_string(element - n);
  } else {
    object = "booking", id = "b" + std::to_string(element - 2 * n);
  }
  return "read \"CommandID=" + std::to_string(command_id) + "\" \"Object=" + object + "\" \"ObjectId=" + id + "\"";
}

// A client that pipelines reads of random elements of its hub.
class Reader {
 public:
  static constexpr int kInFlight = 200;

  explicit Reader(Hub& hub) : hub_(hub), client_(hub.Connect()) {}
  bool Ready() const { return client_ != nullptr; }

  // One round of `reads` reads: the server's CPU milliseconds and the wall
  // milliseconds per read; nullopt when the server failed.
  std::optional<std::pair<double, double>> Round(int reads) {
    const double cpu_before = hub_.CpuSeconds();
    const auto start = Clock::now();
    for (int sent = 0; sent < reads; sent += kInFlight) {
      std::string batch;
      for (int i = 0; i < kInFlight; ++i) batch += ReadRequest(++command_id_, hub_.N(), random_) + "\r\n";
      if (!client_->SendRaw(batch) || !AnswerTo(*client_, command_id_)) return std::nullopt;
    }
    return std::pair((hub_.CpuSeconds() - cpu_before) * 1000 / reads, SecondsSince(start) * 1000 / reads);
  }

 private:
  Hub& hub_;
  std::unique_ptr<test::LineClient> client_;
  std::mt19937 random_{7};
  int command_id_ = 0;
};

void PipelinedReads(benchmark::State& state) {
  constexpr int kRounds = 5;
  Hub hub(static_cast<int>(state.range(0)));
  Reader reader(hub);
  if (!reader.Ready()) return state.SkipWithError("no connection");
  for (auto _ : state) {
    std::vector<double> cpu, wall;
    for (int round = 0; round < kRounds; ++round) {
      const auto result = reader.Round(40000);
      if (!result) return state.SkipWithError("reads not answered");
      cpu.push_back(result->first);
      wall.push_back(result->second);
    }
    state.counters["server_cpu_per_read_ms"] = Median(cpu);
    state.counters["wall_per_read_ms"] = Median(wall);
  }
}
BENCHMARK(PipelinedReads)->Arg(100)->Arg(1000)->Arg(3000)->Iterations(1)->Unit(benchmark::kMillisecond);

// The growth of a read's cost with N on a shared machine: two hubs, N = 100
// and N = 3,000, run side by side, and their short rounds of reads
// alternate, so both meet the same load; the median of the rounds' ratios.
void ReadCostGrowth(benchmark::State& state) {
  constexpr int kRounds = 21;
  constexpr int kReads = 20000;
  Hub small(100), large(static_cast<int>(state.range(0)));
  Reader small_reader(small), large_reader(large);
  if (!small_reader.Ready() || !large_reader.Ready()) return state.SkipWithError("no connection");
  for (auto _ : state) {
    std::vector<double> small_cpu, large_cpu, ratios;
    for (int round = 0; round < kRounds; ++round) {
      const auto a = small_reader.Round(kReads);
      const auto b = large_reader.Round(kReads);
      if (!a || !b) return state.SkipWithError("reads not answered");
      small_cpu.push_back(a->first);
      large_cpu.push_back(b->first);
      ratios.push_back(b->first / a->first);
    }
    state.counters["cpu_per_read_ms_n100"] = Median(small_cpu);
    state.counters["cpu_per_read_ms_n"] = Median(large_cpu);
    state.counters["ratio"] = Median(ratios);
  }
}
BENCHMARK(ReadCostGrowth)->Arg(3000)->Iterations(1)->Unit(benchmark::kMillisecond);

void GetIdsOfBookings(benchmark::State& state) {
  constexpr int kRounds = 20;
  Hub hub(static_cast<int>(state.range(0)));
  auto client = hub.Connect();
  if (!client) return state.SkipWithError("no connection");
  for (auto _ : state) {
    std::vector<double> waits;
    for (int i = 1; i <= kRounds; ++i) {
      const auto start = Clock::now();
      client->SendLine("get ids \"CommandID=" + std::to_string(i) + "\" \"Object=booking\"");
      if (!AnswerTo(*client, i)) return state.SkipWithError("get ids not answered");
      waits.push_back(SecondsSince(start) * 1000);
    }
    state.counters["get_ids_median_ms"] = Median(waits);
  }
}
BENCHMARK(GetIdsOfBookings)->Arg(100)->Arg(1000)->Arg(3000)->Iterations(1)->Unit(benchmark::kMillisecond);

// One client's writes of the names of its own bookings, each after the
// answer to the one before; the stamps are read first.
class BookingWriter {
 public:
  BookingWriter(Hub& hub, int writer, int bookings) : client_(hub.Connect()) {
    if (!client_) return;
    for (int k = 0; k < bookings; ++k) {
      const std::string id = "b" + std::to_string(writer + 8 * k);
      client_->SendLine("read \"CommandID=" + std::to_string(++command_) + "\" \"Object=booking\" \"ObjectId=" + id + "\"");
      const auto reply = AnswerTo(*client_, command_);
      if (!reply || !reply->starts_with("200 ")) return;
      ids_.push_back(id);
      stamps_.push_back(LineToList(*reply).Value(vocab::kKeyLastChanged));
    }
    ready_ = true;
  }
  bool Ready() const { return ready_; }

  // Seconds until the write was answered 200; nullopt otherwise.
  std::optional<double> WriteNext() {
    const size_t k = static_cast<size_t>(command_) % ids_.size();
    const int id = ++command_;
    const auto start = Clock::now();
    client_->SendLine("write \"CommandID=" + std::to_string(id) + "\" \"Object=booking\" \"ObjectId=" + ids_[k] +
                      "\" \"LastChanged=" + stamps_[k] + "\" \"Name=Write " + std::to_string(id) + "\"");
    const auto reply = AnswerTo(*client_, id);
    if (!reply || !reply->starts_with("200 ")) return std::nullopt;
    stamps_[k] = LineToList(*reply).Value(vocab::kKeyLastChanged);
    return SecondsSince(start);
  }

 private:
  std::unique_ptr<test::LineClient> client_;
  int command_ = 0;
  std::vector<std::string> ids_, stamps_;
  bool ready_ = false;
};

void SingleWriter(benchmark::State& state) {
  constexpr int kRounds = 3;
  constexpr int kWrites = 200;
  Hub hub(static_cast<int>(state.range(0)));
  BookingWriter writer(hub, 0, 20);
  if (!writer.Ready()) return state.SkipWithError("no connection");
  for (auto _ : state) {
    std::vector<double> waits, cpu;
    for (int round = 0; round < kRounds; ++round) {
      const double cpu_before = hub.CpuSeconds();
      for (int i = 0; i < kWrites; ++i) {
        auto wait = writer.WriteNext();
        if (!wait) return state.SkipWithError("write refused");
        waits.push_back(*wait * 1000);
      }
      cpu.push_back((hub.CpuSeconds() - cpu_before) * 1000 / kWrites);
    }
    state.counters["server_cpu_per_write_ms"] = Median(cpu);
    state.counters["write_median_ms"] = Median(waits);
  }
}
BENCHMARK(SingleWriter)->Arg(100)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);

void ConcurrentWriters(benchmark::State& state) {
  constexpr int kWriters = 8;
  constexpr auto kWriting = 3s;
  Hub hub(static_cast<int>(state.range(0)));
  std::vector<std::unique_ptr<BookingWriter>> writers;
  for (int i = 0; i < kWriters; ++i) {
    writers.push_back(std::make_unique<BookingWriter>(hub, i, 20));
    if (!writers.back()->Ready()) return state.SkipWithError("no connection");
  }
  for (auto _ : state) {
    std::vector<std::vector<double>> waits(kWriters);
    std::atomic<bool> failed{false};
    std::vector<std::thread> threads;
    const auto start = Clock::now();
    const auto until = start + kWriting;
    for (int i = 0; i < kWriters; ++i) {
      threads.emplace_back([&, i] {
        while (Clock::now() < until && !failed) {
          auto wait = writers[static_cast<size_t>(i)]->WriteNext();
          if (!wait) {
            failed = true;
            return;
          }
          waits[static_cast<size_t>(i)].push_back(*wait * 1000);
        }
      });
    }
    for (auto& thread : threads) thread.join();
    if (failed) return state.SkipWithError("write refused");
    const double seconds = SecondsSince(start);
    std::vector<double> all;
    for (const auto& part : waits) all.insert(all.end(), part.begin(), part.end());
    state.counters["writes_per_s"] = static_cast<double>(all.size()) / seconds;
    state.counters["write_median_ms"] = Median(all);
  }
}
BENCHMARK(ConcurrentWriters)->Arg(100)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);

// One client that adds presets and deletes them again, each after the
// answer to the one before, until told to stop.
void AddAndDelete(Hub& hub, int writer, const std::atomic<bool>& stop, std::atomic<int>& changes) {
  auto client = hub.Connect();
  if (!client) return;
  int command = 0;
  for (int round = 0; !stop; ++round) {
    const std::string id = "w" + std::to_string(writer) + "_" + std::to_string(round);
    client->SendLine("add \"CommandID=" + std::to_string(++command) + "\" \"Object=preset\" \"Type=ferolo\" \"ObjectId=" +
                     id + "\" \"Name=Import " + id + "\"");
    if (!AnswerTo(*client, command)) return;
    client->SendLine("del \"CommandID=" + std::to_string(++command) + "\" \"Object=preset\" \"ObjectId=" + id + "\"");
    if (!AnswerTo(*client, command)) return;
    changes.fetch_add(2);
  }
}

// Round trips of one client for `period`: reads of random elements, and
// every tenth request a "get timestamp" or "get conflicts".
struct RoundTrips {
  std::vector<double> read_ms, timestamp_ms, conflicts_ms;
  int reads = 0;
  double seconds = 0;
};

bool MeasureRoundTrips(test::LineClient& client, int n, std::chrono::milliseconds period, int& command,
                       std::mt19937& random, RoundTrips& trips) {
  const auto start = Clock::now();
  for (int i = 0; Clock::now() - start < period; ++i) {
    std::string request;
    std::vector<double>* waits = &trips.read_ms;
    if (i % 20 == 10) {
      request = "get timestamp \"CommandID=" + std::to_string(++command) + "\" \"Object=preset\" \"ObjectId=p" +
                std::to_string(i % n) + "\"";
      waits = &trips.timestamp_ms;
    } else if (i % 20 == 19) {
      request = "get conflicts \"CommandID=" + std::to_string(++command) + "\"";
      waits = &trips.conflicts_ms;
    } else {
      request = ReadRequest(++command, n, random);
      ++trips.reads;
    }
    const auto sent = Clock::now();
    if (!client.SendLine(request) || !AnswerTo(client, command)) return false;
    waits->push_back(SecondsSince(sent) * 1000);
  }
  trips.seconds += SecondsSince(start);
  return true;
}

void ReadsBesideWriters(benchmark::State& state) {
  constexpr int kRounds = 5;
  constexpr auto kPeriod = 2000ms;
  Hub hub(static_cast<int>(state.range(0)));
  auto reader = hub.Connect();
  if (!reader) return state.SkipWithError("no connection");
  std::mt19937 random{11};
  int command = 0;
  for (auto _ : state) {
    RoundTrips quiet, writing;
    std::atomic<int> changes{0};
    for (int round = 0; round < kRounds; ++round) {
      if (!MeasureRoundTrips(*reader, hub.N(), kPeriod, command, random, quiet))
        return state.SkipWithError("reads not answered");
      std::atomic<bool> stop{false};
      std::vector<std::thread> writers;
      for (int w = 0; w < 2; ++w) writers.emplace_back([&, w] { AddAndDelete(hub, round * 2 + w, stop, changes); });
      const bool answered = MeasureRoundTrips(*reader, hub.N(), kPeriod, command, random, writing);
      stop = true;
      for (auto& thread : writers) thread.join();
      if (!answered) return state.SkipWithError("reads beside writers not answered");
    }
    state.counters["read_p50_quiet_ms"] = Median(quiet.read_ms);
    state.counters["read_p50_writing_ms"] = Median(writing.read_ms);
    state.counters["read_p50_ratio"] = Median(writing.read_ms) / Median(quiet.read_ms);
    state.counters["read_p99_quiet_ms"] = Percentile(quiet.read_ms, 0.99);
    state.counters["read_p99_writing_ms"] = Percentile(writing.read_ms, 0.99);
    state.counters["reads_per_s_quiet"] = quiet.reads / quiet.seconds;
    state.counters["reads_per_s_writing"] = writing.reads / writing.seconds;
    state.counters["reads_per_s_ratio"] = (writing.reads / writing.seconds) / (quiet.reads / quiet.seconds);
    state.counters["timestamp_p50_ratio"] = Median(writing.timestamp_ms) / Median(quiet.timestamp_ms);
    state.counters["conflicts_p50_ratio"] = Median(writing.conflicts_ms) / Median(quiet.conflicts_ms);
    state.counters["changes_per_s"] = changes.load() / writing.seconds;
  }
}
BENCHMARK(ReadsBesideWriters)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvane

#endif  // KORVANE_TUNERHUB
