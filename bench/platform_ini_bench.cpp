// Loading and writing the server ini at its largest expected size: 10,000
// element sections of about six keys each.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/ini_file.h"

namespace korvane {
namespace {

// The number of booking sections written, and the item count reported per iteration.
constexpr int kSections = 10000;

// A temporary ini file, removed with its directory.
class BenchIni {
 public:
  BenchIni() {
    std::string pattern = (std::filesystem::temp_directory_path() / "korvane-bench-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place, so pattern holds the created directory afterwards;
    // without a directory no file can be written, hence the abort.
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    dir_ = pattern;
    path_ = (dir_ / "Korvane.ini").string();
    std::ofstream out(path_, std::ios::binary);
    out << "[global]\r\nIniVersion=1.3\r\nTCP_Port=54321\r\n";
    for (int i = 0; i < kSections; ++i) {
      // Each section carries six CRLF-ended keys; TunerId cycles through 32 values and PresetId
      // through 64, e.g. section 40 gets vek_1_8 and PresetId=40.
      out << "\r\n[Booking_b" << i << "]\r\nLastChanged=46005,2916666667\r\nName=Fr\xFChschicht " << i
          << "\r\nComment=Wochenplan Studio " << i % 7 << "\r\nType=ferolo\r\nTunerId=vek_1_" << i % 32
          << "\r\nPresetId=" << i % 64 << "\r\n";
    }
  }
  ~BenchIni() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  const std::string& Path() const { return path_; }

 private:
  std::filesystem::path dir_;
  std::string path_;
};

void BM_IniLoad10000Sections(benchmark::State& state) {
  BenchIni file;
  for (auto _ : state) {
    // A fresh IniFile each iteration, so whatever loading its constructor does is timed along with
    // ReadSections.
    IniFile ini(file.Path());
    benchmark::DoNotOptimize(ini.ReadSections().size());
  }
  state.SetItemsProcessed(state.iterations() * kSections);
}
BENCHMARK(BM_IniLoad10000Sections)->Unit(benchmark::kMillisecond);

void BM_IniReadEveryElement(benchmark::State& state) {
  BenchIni file;
  IniFile ini(file.Path());
  for (auto _ : state) {
    for (int i = 0; i < kSections; ++i) {
      // Section and key names differ in case from the file ("booking_B" vs "Booking_b",
      // "lastchanged"), so lookups that ignore case find the values; otherwise the defaults come
      // back.
      const std::string section = "booking_B" + std::to_string(i);
      benchmark::DoNotOptimize(ini.ReadFloat(section, "lastchanged", 0));
      benchmark::DoNotOptimize(ini.ReadString(section, "Name", "unbenannt"));
      benchmark::DoNotOptimize(ini.ReadInteger(section, "PresetId", 0));
    }
  }
  state.SetItemsProcessed(state.iterations() * kSections);
}
BENCHMARK(BM_IniReadEveryElement)->Unit(benchmark::kMillisecond);

// One write = one atomic replace of the whole file, fsync included.
void BM_IniWriteOneValue(benchmark::State& state) {
  BenchIni file;
  IniFile ini(file.Path());
  int n = 0;
  // Incrementing n makes every write a new value.
  for (auto _ : state) ini.WriteInteger("global", "Counter", ++n);
}
BENCHMARK(BM_IniWriteOneValue)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvane
