// vek-sim: a VEK bus with Ferolo and Dorvex tuners on a pseudo-terminal, for
// tests and demos. Prints the device path to open as the COM port, then
// answers until SIGINT / SIGTERM or "quit" on standard input.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tools/vek_sim/vek_simulator.h"

namespace {

using korvane::SimFamily;
using korvane::SimFault;
using korvane::VekSimulator;

// Self-pipe: OnSignal only writes one byte to the write end, and the poll loop in main watches the
// read end, so all real work on a signal happens outside the handler.
int g_signal_pipe[2] = {-1, -1};

// The handler does nothing but a write, which may be called inside a signal handler; the byte's
// value does not matter.
void OnSignal(int) { (void)!::write(g_signal_pipe[1], "x", 1); }

// The fault names come from the simulator's one table, so the help, the
// options and the "fault" command always agree.
std::string Usage() {
  std::string usage =
      "usage: vek-sim [--ferolo ADDR]... [--dorvex ADDR]... [options]\n"
      "  --ferolo ADDR, --dorvex ADDR   a tuner at bus address ADDR (0..127)\n"
      "  --family N                     family address byte (default 28)\n"
      "  --link PATH                    also make PATH a link to the terminal\n"
      "  --remote                       devices start in remote mode\n"
      "  --no-remote-check              accept writes in local mode too\n"
      "  --chunk N                      measurement texts come in parts of N characters (32)\n"
      "  --delay MS                     how long delay-answers holds an answer back (800)\n"
      "  --NAME                         fault NAME on for every device (names below)\n"
      "  --help                         this text\n"
      "Faults, as --NAME on the command line and in the fault command:\n";
  std::string line = " ";
  for (std::string_view name : korvane::SimFaultNames()) {
    // Names are packed into lines of at most 72 characters. Each name adds a space and itself, and
    // a name that would pass the limit starts a new line, which begins with one space.
    if (line.size() + name.size() + 1 > 72) {
      usage += line + "\n";
      line = " ";
    }
    line += " ";
    line += name;
  }
  // The last, partly filled line is added after the loop.
  usage += line + "\n";
  usage +=
      "Prints the device path on the first line. Commands on standard input:\n"
      "  fault NAME on|off [ADDR]   delay MS   clear   unplug   plug   quit\n";
  return usage;
}

// Holds the command-line choices until the simulator exists; Configure applies them afterwards. By
// default devices start local, and writes are refused until they go remote.
struct Config {
  VekSimulator::Options options;
  std::vector<std::pair<SimFamily, int>> devices;
  std::vector<SimFault> faults;
  bool remote = false;
  bool require_remote = true;
  int chunk = 32;
  int delay_ms = 800;
};

// Base-10 strtol that rejects empty text, trailing characters and values outside min..max, leaving
// value unchanged on failure. For example, "12x" fails at *end, and "200" fails for an address
// limit of 127.
bool ParseInt(const char* text, int min, int max, int& value) {
  char* end = nullptr;
  long parsed = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || parsed < min || parsed > max) return false;
  value = static_cast<int>(parsed);
  return true;
}

bool ParseArgs(int argc, char** argv, Config& config) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Consumes the following argument by advancing i, so the loop skips it. Returns false when no
    // argument follows or it does not parse.
    auto value = [&](int min, int max, int& out) { return i + 1 < argc && ParseInt(argv[++i], min, max, out); };
    int number = 0;
    if (arg == "--ferolo" || arg == "--dorvex") {
      if (!value(0, 127, number)) return false;
      config.devices.emplace_back(arg == "--ferolo" ? SimFamily::kFerolo : SimFamily::kDorvex, number);
    } else if (arg == "--family") {
      if (!value(0, 255, number)) return false;
      config.options.family_address = static_cast<uint8_t>(number);
    } else if (arg == "--link") {
      if (i + 1 >= argc) return false;
      config.options.link_path = argv[++i];
    } else if (arg == "--remote") {
      config.remote = true;
    } else if (arg == "--no-remote-check") {
      config.require_remote = false;
    } else if (arg == "--chunk") {
      if (!value(1, 200, config.chunk)) return false;
    } else if (arg == "--delay") {
      if (!value(0, 60000, config.delay_ms)) return false;
    } else if (auto fault = korvane::SimFaultFromName(arg.rfind("--", 0) == 0 ? arg.substr(2) : "")) {
      config.faults.push_back(*fault);
    } else {
      return false;
    }
  }
  // At least one --ferolo or --dorvex is required; without one, main prints the usage.
  return !config.devices.empty();
}

void Configure(VekSimulator& sim, const Config& config) {
  for (const auto& [family, address] : config.devices) {
    sim.AddDevice(family, address);
    // The per-device flags are applied through WithDevice after AddDevice, using the same address.
    sim.WithDevice(address, [&](korvane::SimDevice& device) {
      device.remote = config.remote;
      device.require_remote = config.require_remote;
      device.text_chunk = static_cast<size_t>(config.chunk);
    });
  }
  // Command-line faults are set without an address, so they apply to every device.
  for (SimFault fault : config.faults) sim.SetFault(fault, true);
  sim.SetDelay(std::chrono::milliseconds(config.delay_ms));
}

// One command line from standard input; false to quit.
bool RunCommand(VekSimulator& sim, const std::string& line) {
  std::istringstream in(line);
  std::string word;
  in >> word;
  // A blank line is ignored.
  if (word.empty()) return true;
  if (word == "quit") return false;
  if (word == "clear") {
    sim.ClearFaults();
  } else if (word == "unplug") {
    // unplug stops the simulator and plug starts it again. plug prints the device path on stdout
    // so a driving test can read it.
    sim.Stop();
  } else if (word == "plug") {
    std::string error;
    if (!sim.Start(&error)) std::cerr << "vek-sim: " << error << "\n";
    std::cout << sim.DevicePath() << std::endl;
  } else if (word == "delay") {
    int ms = 0;
    in >> ms;
    sim.SetDelay(std::chrono::milliseconds(ms));
  } else if (word == "fault") {
    std::string name, state;
    int address = VekSimulator::kAllDevices;
    in >> name >> state;
    // A missing or unreadable address falls back to every device.
    if (!(in >> address)) address = VekSimulator::kAllDevices;
    auto fault = korvane::SimFaultFromName(name);
    if (!fault || (state != "on" && state != "off")) {
      std::cerr << "vek-sim: fault NAME on|off [ADDR]\n";
      return true;
    }
    sim.SetFault(*fault, state == "on", address);
  } else {
    std::cerr << "vek-sim: unknown command \"" << word << "\"\n";
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
    std::cout << Usage();
    return 0;
  }
  Config config;
  if (!ParseArgs(argc, argv, config)) {
    std::cerr << Usage();
    return 2;
  }
  // The pipe is created before the handlers are installed, so OnSignal always has a valid write
  // end.
  if (::pipe(g_signal_pipe) != 0) return 1;
  // SIGINT and SIGTERM go to the self-pipe. SIGPIPE is ignored, so writing to a closed peer gives
  // an error instead of ending the program.
  struct sigaction action {};
  action.sa_handler = OnSignal;
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
  ::signal(SIGPIPE, SIG_IGN);

  VekSimulator sim(config.options);
  Configure(sim, config);
  std::string error;
  if (!sim.Start(&error)) {
    std::cerr << "vek-sim: " << error << "\n";
    return 1;
  }
  std::cout << sim.DevicePath() << std::endl;

  bool stdin_open = true;
  std::string pending;
  for (;;) {
    // Once stdin has closed, its entry gets fd -1, which poll ignores, so the loop then waits only
    // for a signal.
    pollfd fds[2] = {{g_signal_pipe[0], POLLIN, 0}, {stdin_open ? 0 : -1, POLLIN, 0}};
    // A failed poll, for instance one interrupted by a signal, is simply retried; the pipe byte is
    // seen on the next round.
    if (::poll(fds, 2, -1) < 0) continue;
    // A signal ends the loop before any pending input is handled.
    if (fds[0].revents) break;
    if (!fds[1].revents) continue;
    char buffer[256];
    ssize_t n = ::read(0, buffer, sizeof buffer);
    if (n <= 0) {
      stdin_open = false;  // keep answering until a signal
      continue;
    }
    // A read can stop in the middle of a line, so input gathers in pending and only complete lines
    // run. For example, "clear\npl" runs clear and keeps "pl" for the next read.
    pending.append(buffer, static_cast<size_t>(n));
    for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
      std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      // quit returns at once; any further lines already read are not run.
      if (!RunCommand(sim, line)) return 0;
    }
  }
  return 0;
}
