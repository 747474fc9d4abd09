#pragma once
// What the operator program's benchmarks share: the real tunerhub on an ini
// file of N tuners, N presets and 5N bookings, a plain pipelined client as
// the yardstick of a reload, the main window offscreen, a real event loop
// that runs until a condition holds, and the process's memory figures.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "client/core/tcp_server_link.h"
#include "support/temp_dir.h"

namespace korvane {
class MainWindow;
}

namespace korvane::bench {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start);
double MillisecondsOf(std::chrono::nanoseconds duration);
// CPU seconds the calling thread (the GUI thread) has used so far.
double ThreadCpuSeconds();

// tunerhub, headless, on the scale ini of size n (support/scale_ini.h); no
// bus control is registered and no tuner is polled. The constructor returns
// once the server greets; the destructor stops it.
class ScaleHub {
 public:
  explicit ScaleHub(int n);
  ~ScaleHub();
  ScaleHub(const ScaleHub&) = delete;
  ScaleHub& operator=(const ScaleHub&) = delete;

  bool Up() const { return up_; }
  uint16_t Port() const { return port_; }
  int N() const { return n_; }

 private:
  const int n_;
  test::TempDir dir_;
  uint16_t port_ = 0;
  pid_t pid_ = -1;
  bool up_ = false;
};

// The yardstick of a reload: one blocking socket, "get ids" of tuners,
// presets and bookings, then a "read" of every element with `window`
// requests in flight, then "get conflicts" (as the operator program asks).
// The seconds from connecting to the last reply; none on a failure.
std::optional<double> PlainPipelinedReload(uint16_t port, size_t window);

// The main window, shown offscreen with its own settings file in `dir`,
// the booking list showing, not yet connected (Link().Start connects it).
std::unique_ptr<MainWindow> OpenWindow(const test::TempDir& dir, TcpServerLink::Options link = {});

// Runs the event loop (a real one, nothing sleeps) until `done` holds or
// the bound passes; the condition is checked every millisecond. True when
// it holds.
bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds bound);
// Runs the event loop for that long.
void RunFor(std::chrono::milliseconds duration);

// The process's resident set now and its peak (kB), from /proc/self/status;
// ResetPeakRss makes the peak the current size (Linux clear_refs 5).
long ResidentKb();
long PeakResidentKb();
bool ResetPeakRss();

}  // namespace korvane::bench
