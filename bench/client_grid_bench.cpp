// The booking grid of the operator program at plant size, offscreen and
// shown: 1,000 tuners, 1,000 presets and 5,000 bookings in the client's
// lists, the grid following DeskState as in the main window.
//  - FillByReload: the reload hands the grid 5,000 bookings at once
//    (DeskState::ReplaceAll); time until the grid shows them all, sorted,
//    and has painted.
//  - ChangesOneByOne: 1,000 bookings change their name one after the other,
//    each in an event-loop turn of its own (as the replies of the push
//    handler's reads arrive); time until the grid shows the last change
//    sorted in (for all 1,000).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTableView>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "client/core/client_context.h"
#include "client/core/desk_state.h"
#include "client/core/server_link.h"
#include "client/core/user_prompts.h"
#include "client/lists/element_grid.h"
#include "model/booking.h"
#include "model/global_lists.h"
#include "model/model_side.h"
#include "model/preset.h"
#include "model/tuner.h"
#include "platform/item_list.h"

namespace korvane {
namespace {

constexpr int kTuners = 1000;
constexpr int kPresets = 1000;
constexpr int kBookings = 5000;
constexpr int kChanges = 1000;

// No server: the grid sends nothing in these runs.
class SilentLink : public ServerLink {
 public:
  bool IsConnected() const override { return false; }
  void SendLine(std::string_view) override {}
  QCoro::Task<std::optional<Reply>> Exchange(std::string, ItemList) override { co_return std::nullopt; }
};

class SilentPrompts : public UserPrompts {
 public:
  void Warn(const QString&) override {}
  void Inform(const QString&) override {}
  PromptAnswer AskYesNo(const QString&) override { return PromptAnswer::kNo; }
  PromptAnswer AskYesNoCancel(const QString&) override { return PromptAnswer::kCancel; }
};

std::vector<ElementPtr> MakeTuners() {
  std::vector<ElementPtr> tuners;
  for (int i = 0; i < kTuners; ++i) {
    TunerPtr tuner = CreateTuner("ferolo");
    tuner->SetText(TElement::kId, "vek_1_" + std::to_string(i));
    tuner->SetText(TElement::kName, "Tuner " + std::to_string(i));
    tuners.push_back(tuner);
  }
  return tuners;
}

std::vector<ElementPtr> MakePresets() {
  std::vector<ElementPtr> presets;
  for (int i = 0; i < kPresets; ++i) {
    auto preset = std::make_shared<TFeroloPreset>();
    preset->SetText(TElement::kId, "p" + std::to_string(i));
    preset->SetText(TElement::kName, "Preset " + std::to_string(i));
    preset->SetValue(TFeroloPreset::kRfFrequency, 8750 + i);
    presets.push_back(preset);
  }
  return presets;
}

// Once bookings spread over the coming weeks, in an order that the name
// column does not keep.
std::vector<ElementPtr> MakeBookings() {
  std::vector<ElementPtr> bookings;
  for (int i = 0; i < kBookings; ++i) {
    const int scrambled = (i * 7919) % kBookings;
    const int day = 46100 + i % 60;
    ItemList items{"Id=b" + std::to_string(i),
                   "Name=Buchung " + std::to_string(scrambled),
                   "TunerId=vek_1_" + std::to_string(i % kTuners),
                   "PresetId=p" + std::to_string(i % kPresets),
                   "StartDate=" + std::to_string(day),
                   "EndDate=" + std::to_string(day),
                   "StartTime=0,375",
                   "EndTime=0,4166666667",
                   "IntervallType=0",
                   "Active=1",
                   "Comment=Bemerkung " + std::to_string(i % 37)};
    auto booking = std::make_shared<TBooking>();
    booking->SetPropertyList(&items, true);
    bookings.push_back(booking);
  }
  return bookings;
}

// The booking grid in a shown window, over the client's lists.
class GridBench {
 public:
  GridBench() {
    CreateLists();
    state.ReplaceAll(ElementKind::kTuner, MakeTuners());
    state.ReplaceAll(ElementKind::kPreset, MakePresets());
    context.updating = false;
    grid = std::make_unique<TGridView>(GridKind::kBookings, context);
    grid->resize(1200, 800);
    grid->show();
    QObject::connect(grid.get(), &TGridView::ListRefreshed, [this] { refreshed = true; });
    Settle();
  }
  ~GridBench() {
    grid.reset();
    state.Clear();
    FreeLists();
  }

  // Runs the event loop until nothing is left to do.
  static void Settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
  }
  // Runs the event loop until the grid refreshed its rows.
  void WaitForRefresh() {
    while (!refreshed) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    Settle();
  }
  // Runs the event loop for a while: the grid is idle afterwards.
  static void Idle(std::chrono::milliseconds span) {
    const auto until = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < until) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
  }

  SilentLink link;
  SilentPrompts prompts;
  TSettings settings;
  DeskState state;
  ClientContext context{link, state, settings, prompts};
  std::unique_ptr<TGridView> grid;
  bool refreshed = false;
};

void BM_FillByReload(benchmark::State& run) {
  GridBench bench;
  for (auto _ : run) {
    run.PauseTiming();
    std::vector<ElementPtr> bookings = MakeBookings();
    bench.refreshed = false;
    bench.state.ReplaceAll(ElementKind::kBooking, {});
    bench.WaitForRefresh();
    GridBench::Idle(std::chrono::milliseconds(300));
    bench.refreshed = false;
    run.ResumeTiming();

    bench.state.ReplaceAll(ElementKind::kBooking, std::move(bookings));
    bench.WaitForRefresh();
    if (bench.grid->RowCount() != kBookings) run.SkipWithError("the grid does not show every booking");
  }
}
BENCHMARK(BM_FillByReload)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_ChangesOneByOne(benchmark::State& run) {
  GridBench bench;
  bench.state.ReplaceAll(ElementKind::kBooking, MakeBookings());
  bench.WaitForRefresh();
  const std::vector<BookingPtr> bookings = bench.state.AllBookings();
  int round = 0;
  for (auto _ : run) {
    ++round;
    for (int i = 0; i < kChanges; ++i) {
      const BookingPtr& booking = bookings[static_cast<size_t>(i * 5)];
      booking->SetText(TElement::kName, "Neu " + std::to_string(round) + "." + std::to_string(kChanges - i));
      if (i == kChanges - 1) bench.refreshed = false;
      bench.state.Changed(ElementKind::kBooking, booking);
      QApplication::processEvents();
    }
    bench.WaitForRefresh();
    if (bench.grid->CellTextAt(0, 0).rfind("Buchung", 0) != 0) run.SkipWithError("the grid is not sorted by name");
  }
}
BENCHMARK(BM_ChangesOneByOne)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
}  // namespace korvane

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  korvane::SetModelSide(korvane::ModelSide::Client);
  int qt_argc = 1;
  char name[] = "client-grid-bench";
  char* qt_argv[] = {name, nullptr};
  QApplication app(qt_argc, qt_argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
