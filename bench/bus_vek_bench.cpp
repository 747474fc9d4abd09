// VEK bus exchanges over a pseudo-terminal against the bus simulator:
// exchanges and frames per second, and CPU time per exchange (process CPU,
// so the reader thread and the simulator's thread are included). Each
// benchmark also reports what the real line allows: 19200 baud at 10 bits a
// byte, for the bytes that exchange puts on the line (turn-around times of
// real devices not counted).
#include <benchmark/benchmark.h>

#include "buscontrol/vek_commands.h"
#include "tools/vek_sim/sim_launcher.h"

namespace korvane {
namespace {

constexpr uint8_t kFam = 28;
constexpr int kAddress = 12;
constexpr double kLineBytesPerSecond = 19200.0 / 10.0;

struct Bus {
  SimulatedComPort port{7};
  CVekCommands bus;
  Bus() {
    port.sim().AddDevice(SimFamily::kFerolo, kAddress);
    port.sim().WithDevice(kAddress, [](SimDevice& d) { d.remote = true; });
    bus.OpenPort(7);
  }
};

size_t CommandLineBytes(std::string_view command, const Bytes& payload) {
  return BuildAddressFrame(kFam, 0).size() + 4 + BuildDataFrame(command, payload).size() + 4;
}

size_t QueryLineBytes(std::string_view command, const Bytes& payload, const Bytes& reply) {
  return CommandLineBytes(command, payload) + BuildAddressFrame(kFam, 0).size() +
         BuildReplyFrame(kFam, 0, reply).size() + 2 + 2;
}

void Report(benchmark::State& state, int frames_per_exchange, size_t line_bytes) {
  auto exchanges = static_cast<double>(state.iterations());
  state.counters["exchanges/s"] = benchmark::Counter(exchanges, benchmark::Counter::kIsRate);
  state.counters["frames/s"] = benchmark::Counter(exchanges * frames_per_exchange, benchmark::Counter::kIsRate);
  state.counters["line_bytes"] = static_cast<double>(line_bytes);
  state.counters["line_limit_exchanges/s"] = kLineBytesPerSecond / static_cast<double>(line_bytes);
  state.counters["line_limit_frames/s"] = kLineBytesPerSecond / static_cast<double>(line_bytes) * frames_per_exchange;
}

// "LOG?": address, ack, data frame, ack, reply address, reply, ack, end = 8 frames.
void BM_QueryExchange(benchmark::State& state) {
  Bus bus;
  bool remote = false;
  for (auto _ : state) {
    if (!bus.bus.QueryIsRemote(kFam, kAddress, remote)) state.SkipWithError("exchange failed");
  }
  Report(state, 8, QueryLineBytes("LOG?", {}, {1}));
}
BENCHMARK(BM_QueryExchange)->MeasureProcessCPUTime()->UseRealTime();

// "VEKS=" of a short setting: address, ack, data frame, ack = 4 frames.
void BM_SettingWriteExchange(benchmark::State& state) {
  Bus bus;
  VekValue value(int16_t{9000});
  for (auto _ : state) {
    if (!bus.bus.SendSetting(kFam, kAddress, 0, 12, value)) state.SkipWithError("exchange failed");
  }
  Bytes payload{0, 0, 0, 12};
  Bytes record;
  EncodeValueRecord(value, record);
  payload.insert(payload.end(), record.begin(), record.end());
  Report(state, 4, CommandLineBytes("VEKS=", payload));
}
BENCHMARK(BM_SettingWriteExchange)->MeasureProcessCPUTime()->UseRealTime();

// "VEKM?" of a 64-character text in two parts: two query exchanges.
void BM_TextMeasurementInParts(benchmark::State& state) {
  Bus bus;
  VekValue value;
  int device_error = 0;
  for (auto _ : state) {
    if (!bus.bus.QueryMeasurement(kFam, kAddress, 25, value, device_error)) state.SkipWithError("exchange failed");
  }
  Bytes payload{0, 25};
  size_t bytes = QueryLineBytes("VEKM?", payload, EncodeTextRecord(VekRecordType::kPartialText, std::string(32, 'x'))) +
                 QueryLineBytes("VEKM?", payload, EncodeTextRecord(VekRecordType::kText, std::string(32, 'x')));
  Report(state, 16, bytes);
}
BENCHMARK(BM_TextMeasurementInParts)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
}  // namespace korvane
