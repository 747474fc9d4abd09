#pragma once
// ElementViews: what the reload and the push handling tell the views when
// the element lists change. The main window forwards each call to the tuner
// tree, the two grids, the tuner page and the alert window; tests record
// the calls. Every method has an empty default, so a view overrides only
// what it shows.
#include <string>

#include "model/element.h"
#include "model/tuner.h"
#include "platform/item_list.h"

namespace korvane {

enum class GridKind { kPresets, kBookings };

class ElementViews {
 public:
  virtual ~ElementViews() = default;

  // ---- tuner tree ----
  virtual void AddTunerNode(const TunerPtr& /*tuner*/) {}
  virtual void RemoveTunerNode(const TunerPtr& /*tuner*/) {}
  // The tuner's name (node text) may have changed.
  virtual void TunerChanged(const TunerPtr& /*tuner*/) {}
  // state -1 only refreshes the icon of the state the tuner holds.
  virtual void SetTunerState(const TunerPtr& /*tuner*/, int /*state*/) {}
  // After a full reload: expand and sort the tree.
  virtual void TunerListReloaded() {}

  // ---- grids ----
  virtual void AddGridRow(GridKind /*grid*/, const ElementPtr& /*element*/) {}
  virtual void RemoveGridRow(GridKind /*grid*/, const ElementPtr& /*element*/) {}
  // ResortList and FilterList: the grid shows its list sorted and filtered.
  virtual void ResortAndFilter(GridKind /*grid*/) {}
  // Colours changed (booking states, conflicts): repaint.
  virtual void RepaintGrid(GridKind /*grid*/) {}

  // ---- tuner page ----
  // A live value of a tuner ("changed" with Object "tuner state"): the
  // tuner page takes it into the tuner's Live values and updates its
  // controls when it shows that tuner.
  virtual void LiveValueChanged(const TunerPtr& /*tuner*/, const ItemList& /*push*/) {}

  // ---- editors ----
  // The lists were reloaded: the preset and booking editors forget their
  // edited and loading flags.
  virtual void EditorsReset() {}

  // ---- alert ----
  virtual void SchupoAlert(const std::string& /*comment*/) {}
};

}  // namespace korvane
