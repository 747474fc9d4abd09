/*
 * StateRecorder connects to a DeskState's signals in its constructor and appends one text to
 * `calls` for each signal emitted, in emission order, so a test can check which announcements
 * happened and in what sequence.
 */
#pragma once
// StateRecorder: writes down what DeskState announces, one text per signal
// ("added preset p1", "reloaded tuner", "state vek_1_1 3", "conflicts").
#include <QObject>

#include <algorithm>
#include <string>
#include <vector>

#include "client/core/desk_state.h"

namespace korvane::test {

class StateRecorder {
 public:
  explicit StateRecorder(DeskState& state) {
    // KindWord's result becomes a std::string so it can be joined with "+" to the texts below.
    auto word = [](ElementKind kind) { return std::string(KindWord(kind)); };
    // The lambdas capture `word` by copy and `this`; the connections have no context object, so
    // the recorder must outlive any signal the state emits afterwards.
    QObject::connect(&state, &DeskState::added, [=, this](ElementKind kind, const ElementPtr& element) {
      calls.push_back("added " + word(kind) + " " + element->Id());
    });
    QObject::connect(&state, &DeskState::removed, [=, this](ElementKind kind, const ElementPtr& element) {
      calls.push_back("removed " + word(kind) + " " + element->Id());
    });
    QObject::connect(&state, &DeskState::changed, [=, this](ElementKind kind, const ElementPtr& element) {
      calls.push_back("changed " + word(kind) + " " + element->Id());
    });
    QObject::connect(&state, &DeskState::listReloaded, [=, this](ElementKind kind) {
      calls.push_back("reloaded " + word(kind));
    });
    QObject::connect(&state, &DeskState::tunerStateChanged, [this](const TunerPtr& tuner, int value) {
      calls.push_back("state " + tuner->Id() + " " + std::to_string(value));
    });
    QObject::connect(&state, &DeskState::bookingStateChanged,
                     [this](const BookingPtr& booking) { calls.push_back("booking-state " + booking->Id()); });
    // Builds "live <tuner id> <Property>=<Value>" from the push's items, e.g. tuner t1 with
    // Property X and Value 5 gives "live t1 X=5".
    QObject::connect(&state, &DeskState::liveValueChanged, [this](const TunerPtr& tuner, const ItemList& push) {
      calls.push_back("live " + tuner->Id() + " " + push.Value("Property") + "=" + push.Value("Value"));
    });
    QObject::connect(&state, &DeskState::conflictsChanged, [this] { calls.push_back("conflicts"); });
    QObject::connect(&state, &DeskState::alert,
                     [this](const QString& comment) { calls.push_back("alert " + comment.toStdString()); });
  }

  // An exact match against any recorded text; order and repetitions are ignored.
  bool Saw(const std::string& call) const { return std::find(calls.begin(), calls.end(), call) != calls.end(); }

  std::vector<std::string> calls;
};

}  // namespace korvane::test
