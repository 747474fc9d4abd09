/*
 * Turns each ElementViews callback into one text line in calls, made of the callback word plus the
 * grid name, the tuner or element id, and any value. Tests then compare plain strings in the order
 * the reload logic made the calls. Saw looks for one exact line anywhere. Only keeps the lines
 * that start with a prefix, in their original order.
 */
#pragma once
// RecordingViews: ElementViews that write down what they were told, one
// text per call ("add-node vek_1_1", "state vek_1_1 4", "resort bookings").
#include <string>
#include <vector>

#include "client/core/element_views.h"

namespace korvane::test {

class RecordingViews : public ElementViews {
 public:
  std::vector<std::string> calls;

  void AddTunerNode(const TunerPtr& tuner) override { calls.push_back("add-node " + tuner->Id()); }
  void RemoveTunerNode(const TunerPtr& tuner) override { calls.push_back("remove-node " + tuner->Id()); }
  void TunerChanged(const TunerPtr& tuner) override { calls.push_back("tuner-changed " + tuner->Id()); }
  // The state is written as a plain number, so an unknown state -1 gives "state vek_1_2 -1".
  void SetTunerState(const TunerPtr& tuner, int state) override {
    calls.push_back("state " + tuner->Id() + " " + std::to_string(state));
  }
  void TunerListReloaded() override { calls.push_back("tree-reloaded"); }
  void AddGridRow(GridKind grid, const ElementPtr& element) override {
    calls.push_back("add-row " + Name(grid) + " " + element->Id());
  }
  void RemoveGridRow(GridKind grid, const ElementPtr& element) override {
    calls.push_back("remove-row " + Name(grid) + " " + element->Id());
  }
  void ResortAndFilter(GridKind grid) override { calls.push_back("resort " + Name(grid)); }
  void RepaintGrid(GridKind grid) override { calls.push_back("repaint " + Name(grid)); }
  void LiveValueChanged(const TunerPtr& tuner, const ItemList& push) override {
    // Only the Property and Value items of the push are recorded, for example "live vek_1_2
    // frequency=9950".
    calls.push_back("live " + tuner->Id() + " " + push.Value("Property") + "=" + push.Value("Value"));
  }
  void EditorsReset() override { calls.push_back("editors-reset"); }
  void SchupoAlert(const std::string& comment) override { calls.push_back("schupo " + comment); }

  bool Saw(const std::string& call) const {
    for (const std::string& c : calls) {
      if (c == call) return true;
    }
    return false;
  }
  // The calls that begin with `prefix`, in order.
  std::vector<std::string> Only(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const std::string& c : calls) {
      // rfind at position 0 is a starts-with test, so the prefix "state" matches "state vek_1_1 3"
      // but not "tuner-changed vek_1_1".
      if (c.rfind(prefix, 0) == 0) found.push_back(c);
    }
    return found;
  }

 private:
  // Every grid other than kPresets is written as "bookings".
  static std::string Name(GridKind grid) { return grid == GridKind::kPresets ? "presets" : "bookings"; }
};

}  // namespace korvane::test
