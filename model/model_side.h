#pragma once
// Which program the model runs in. The server owns the tuner states and
// ignores the "State" of lists that clients send; the client's copies take
// the server's state from its lists. Each program sets its side once at
// start-up, before any element is filled; the default is the server.
namespace korvane {

enum class ModelSide { Server, Client };

void SetModelSide(ModelSide side);
ModelSide GetModelSide();

// Sets a side for the lifetime of the object (tests).
class ScopedModelSide {
 public:
  explicit ScopedModelSide(ModelSide side) : previous_(GetModelSide()) { SetModelSide(side); }
  ~ScopedModelSide() { SetModelSide(previous_); }
  ScopedModelSide(const ScopedModelSide&) = delete;
  ScopedModelSide& operator=(const ScopedModelSide&) = delete;

 private:
  ModelSide previous_;
};

}  // namespace korvane
