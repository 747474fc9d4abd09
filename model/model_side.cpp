/*
 * Keeps the program's side in one atomic, so any thread may read it while another sets it; it
 * starts as Server.
 */
#include "model/model_side.h"

#include <atomic>

namespace korvane {

namespace {
std::atomic<ModelSide> g_side{ModelSide::Server};
}  // namespace

void SetModelSide(ModelSide side) { g_side.store(side); }
ModelSide GetModelSide() { return g_side.load(); }

}  // namespace korvane
