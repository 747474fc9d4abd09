// The longest event-loop stall of the operator program's main window
// (offscreen, booking list showing): the largest gap of a 5 ms heartbeat
// on the GUI thread (stall_ms; goal <= 100 ms in every case)
//  - ChangeStream: while other clients change 200 bookings a second for
//    5 s on the real tunerhub (N = 1,000), until the window has them all
//    (changes_per_s is the rate reached, catch_up_ms the time from the last
//    write's answer until the window holds every last name,
//    gui_busy_percent the GUI thread's CPU time over the stream's);
//  - NeverGreets: 7 s against a server that accepts and never greets
//    (attempts: connections it made);
//  - PushesNoReplies: 7 s against a server that greets, then sends without
//    end but never answers a request: element pushes (arg 0), or garbage
//    lines and replies with wrong AnswerIds (arg 1); lines_sent counts
//    the lines it wrote, as fast as the window's socket took them.
// The stall during the full reload is a counter of FullReload
// (client_reload_bench.cpp).
#include <benchmark/benchmark.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/client_bench_fixtures.h"
#include "client/app/main_window.h"
#include "client/core/desk_state.h"
#include "client/core/reload.h"
#include "support/line_client.h"
#include "tests/client/support/heartbeat.h"
#include "tests/client/support/scripted_peer.h"

namespace korvane::bench {
namespace {

using namespace std::chrono_literals;

// ---- a stream of changes from other clients ----

std::string ValueIn(const std::string& line, const std::string& key) {
  const std::string quoted = "\"" + key + "=";
  const size_t begin = line.find(quoted);
  if (begin == std::string::npos) return {};
  const size_t end = line.find('"', begin + quoted.size());
  return line.substr(begin + quoted.size(), end - begin - quoted.size());
}

// Another operator who renames bookings of its own, one write after the
// answer to the one before, at a steady pace.
class BookingRenamer {
 public:
  BookingRenamer(uint16_t port, std::vector<std::string> ids) : ids_(std::move(ids)) {
    if (!client_.Connect(port) || !client_.ReadLine()) return;
    for (const std::string& id : ids_) {
      const auto reply = Ask("read \"Object=booking\" \"ObjectId=" + id + "\"");
      if (!reply) return;
      stamps_.push_back(ValueIn(*reply, "LastChanged"));
    }
    ready_ = true;
  }
  bool Ready() const { return ready_; }

  // Writes `count` names, the k-th at start + k * period; false when a
  // write was refused.
  bool Run(Clock::time_point start, std::chrono::microseconds period, int count) {
    for (int k = 0; k < count; ++k) {
      std::this_thread::sleep_until(start + k * period);
      const size_t i = static_cast<size_t>(k) % ids_.size();
      const std::string name = "Strom " + std::to_string(k);
      const auto reply = Ask("write \"Object=booking\" \"ObjectId=" + ids_[i] + "\" \"LastChanged=" + stamps_[i] +
                             "\" \"Name=" + name + "\"");
      if (!reply || !reply->starts_with("200 ")) return false;
      stamps_[i] = ValueIn(*reply, "LastChanged");
      std::lock_guard lock(mutex_);
      last_names_[ids_[i]] = name;
      ++written_;
    }
    return true;
  }
  int Written() const { return written_; }
  std::map<std::string, std::string> LastNames() const {
    std::lock_guard lock(mutex_);
    return last_names_;
  }

 private:
  // Sends "<command> "CommandID=n" <items>" and returns the line that
  // answers it; pushes are passed over.
  std::optional<std::string> Ask(const std::string& request) {
    const std::string number = std::to_string(++command_);
    const size_t items = request.find('"');
    client_.SendLine(request.substr(0, items) + "\"CommandID=" + number + "\" " + request.substr(items));
    while (auto line = client_.ReadLine(30s)) {
      if (!line->starts_with("300 ") && ValueIn(*line, "AnswerId") == number) return line;
    }
    return std::nullopt;
  }

  test::LineClient client_;
  std::vector<std::string> ids_, stamps_;
  int command_ = 0;
  bool ready_ = false;
  std::atomic<int> written_{0};
  mutable std::mutex mutex_;
  std::map<std::string, std::string> last_names_;
};

bool HoldsNames(const DeskState& state, const std::map<std::string, std::string>& names) {
  for (const auto& [id, name] : names) {
    const BookingPtr booking = state.Booking(id);
    if (!booking || booking->GetText(TElement::kName) != name) return false;
  }
  return true;
}

void ChangeStream(benchmark::State& state) {
  constexpr int kN = 1000;
  constexpr int kWriters = 20;  // each waits for its answer (after the server's fsync)
  constexpr int kPerSecond = 200;
  constexpr auto kStreaming = 5s;
  ScaleHub hub(kN);
  if (!hub.Up()) return state.SkipWithError("tunerhub did not come up");
  test::TempDir dir;
  std::unique_ptr<MainWindow> window = OpenWindow(dir);
  bool reloaded = false;
  QObject::connect(&window->Reloader(), &Reload::finished, [&](bool complete) { reloaded = reloaded || complete; });
  window->Link().Start("127.0.0.1", hub.Port());
  if (!RunUntil([&] { return reloaded; }, 300s)) return state.SkipWithError("no reload");

  for (auto _ : state) {
    // Each writer renames 10 bookings of its own, in turn, 10 times a
    // second, each after the answer to the one before.
    std::vector<std::unique_ptr<BookingRenamer>> writers;
    for (int w = 0; w < kWriters; ++w) {
      std::vector<std::string> ids;
      for (int k = 0; k < 10; ++k) ids.push_back("b" + std::to_string(w + kWriters * k));
      writers.push_back(std::make_unique<BookingRenamer>(hub.Port(), std::move(ids)));
      if (!writers.back()->Ready()) return state.SkipWithError("writer not ready");
    }
    const int per_writer = kPerSecond * static_cast<int>(kStreaming / 1s) / kWriters;
    const auto period = std::chrono::microseconds(1'000'000 * kWriters / kPerSecond);
    std::atomic<int> running{kWriters};
    std::atomic<bool> refused{false};
    std::vector<std::thread> threads;
    test::Heartbeat heartbeat;
    const double cpu_before = ThreadCpuSeconds();
    const auto start = Clock::now();
    for (int w = 0; w < kWriters; ++w) {
      threads.emplace_back([&, w] {
        if (!writers[w]->Run(start + w * period / kWriters, period, per_writer)) refused = true;
        --running;
      });
    }
    RunUntil([&] { return running == 0; }, 120s);
    const double streamed = SecondsSince(start);
    const double gui_cpu = ThreadCpuSeconds() - cpu_before;
    const auto written = Clock::now();
    for (std::thread& thread : threads) thread.join();
    if (refused) return state.SkipWithError("a write was refused");
    std::map<std::string, std::string> names;
    int total = 0;
    for (const auto& writer : writers) {
      names.merge(writer->LastNames());
      total += writer->Written();
    }
    if (!RunUntil([&] { return HoldsNames(window->State(), names); }, 120s)) {
      return state.SkipWithError("the window did not catch up");
    }
    state.counters["catch_up_ms"] = MillisecondsOf(Clock::now() - written);
    state.counters["stall_ms"] = MillisecondsOf(heartbeat.LongestGap());
    state.counters["changes_per_s"] = total / streamed;
    state.counters["gui_busy_percent"] = 100 * gui_cpu / streamed;
  }
}
BENCHMARK(ChangeStream)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);

// ---- misbehaving servers ----

constexpr auto kBadServerTime = 7s;

// The window against a scripted server for kBadServerTime; the longest
// stall meanwhile.
double StallAgainst(test::ScriptedPeer& peer) {
  test::TempDir dir;
  std::unique_ptr<MainWindow> window = OpenWindow(dir);
  test::Heartbeat heartbeat;
  window->Link().Start("127.0.0.1", peer.Port());
  RunFor(kBadServerTime);
  return MillisecondsOf(heartbeat.LongestGap());
}

void NeverGreets(benchmark::State& state) {
  for (auto _ : state) {
    std::atomic<bool> stop{false};
    test::ScriptedPeer peer([&](test::PeerConnection& connection) {
      while (!stop) connection.ReadLine(50ms);
    });
    state.counters["stall_ms"] = StallAgainst(peer);
    state.counters["attempts"] = peer.Accepted();
    stop = true;
  }
}
BENCHMARK(NeverGreets)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);

// 200 lines at a time: pushes of bookings and tuners the window does not
// hold ("added", "changed", a tuner state), or garbage and replies whose
// AnswerId names no request.
std::string Batch(bool garbage, int& serial) {
  std::string batch;
  for (int i = 0; i < 200; ++i, ++serial) {
    const std::string n = std::to_string(serial);
    if (!garbage) {
      switch (serial % 3) {
        case 0:
          batch += "300 \"Info=added\" \"Object=booking\" \"ObjectId=b" + n + "\" \"LastChanged=4" + n + "\"\r\n";
          break;
        case 1:
          batch += "300 \"Info=changed\" \"Object=booking\" \"ObjectId=b" + n + "\" \"LastChanged=4" + n + "\"\r\n";
          break;
        default:
          batch += "300 \"Info=tunerstate\" \"TunerId=vek_1_" + std::to_string(serial % 128) + "\" \"State=3\"\r\n";
      }
    } else {
      switch (serial % 3) {
        case 0:
          batch += "200 \"AnswerId=" + std::to_string(100000 + serial) + "\" \"Count=1\" \"ID1=x\"\r\n";
          break;
        case 1:
          batch += "200 \"AnswerId=abc\" \"Count=2147483647\"\r\n";
          break;
        default:
          batch += "\x01garbage \"\"\"=\"\" " + n + "\r\n";
      }
    }
  }
  return batch;
}

void PushesNoReplies(benchmark::State& state) {
  const bool garbage = state.range(0) == 1;
  for (auto _ : state) {
    std::atomic<bool> stop{false};
    std::atomic<long> sent{0};
    test::ScriptedPeer peer([&](test::PeerConnection& connection) {
      connection.SendLine("100 \"hallo client!\"");
      int serial = 0;
      while (!stop) {
        connection.Send(Batch(garbage, serial));
        sent += 200;
      }
    });
    state.counters["stall_ms"] = StallAgainst(peer);
    state.counters["lines_sent"] = static_cast<double>(sent);
    stop = true;
  }
}
BENCHMARK(PushesNoReplies)->Arg(0)->Arg(1)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvane::bench
