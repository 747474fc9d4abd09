// The operator program's benchmarks run its widgets on the offscreen
// platform, with the model on the client side, as the program does.
#include <QApplication>
#include <QStyleFactory>

#include <benchmark/benchmark.h>

#include "model/global_lists.h"
#include "model/model_side.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  korvane::SetModelSide(korvane::ModelSide::Client);
  korvane::CreateLists();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  korvane::FreeLists();
  return 0;
}
