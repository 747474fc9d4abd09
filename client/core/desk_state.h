#pragma once
// DeskState: the operator program's copies of the server's tuners, presets
// and bookings, in the server's order, and the one place that changes them.
//
// The copies live in the model's lists (Tuners, Presets, Bookings), where
// the model finds a booking's tuner and preset; DeskState is their only
// writer in this program. Every change is announced with a signal, so each
// view connects to what it shows and nothing forwards calls to it. Lookups
// are by id (any case) and typed.
//
// The reload and the push handling bring the server's changes; a flow that
// learnt the server's state from a reply of its own (an editor's "write")
// announces it here too.
#include <QObject>
#include <QString>

#include <string>
#include <string_view>
#include <vector>

#include "client/core/booking_conflicts.h"
#include "client/core/element_kind.h"
#include "model/booking.h"
#include "model/element.h"
#include "model/preset.h"
#include "model/tuner.h"
#include "platform/item_list.h"

namespace korvane {

class DeskState : public QObject {
  Q_OBJECT

 public:
  explicit DeskState(QObject* parent = nullptr);
  // Empties the lists, without a signal.
  ~DeskState() override;

  // ---- lookups ----
  TunerPtr Tuner(std::string_view id) const;
  PresetPtr Preset(std::string_view id) const;
  BookingPtr Booking(std::string_view id) const;
  ElementPtr Find(ElementKind kind, std::string_view id) const;
  // In the server's order.
  std::vector<TunerPtr> AllTuners() const;
  std::vector<PresetPtr> AllPresets() const;
  std::vector<BookingPtr> AllBookings() const;
  std::vector<ElementPtr> All(ElementKind kind) const;
  size_t Count(ElementKind kind) const;

  // ---- changes ----
  // Appends the element; one with the same id is replaced in its place
  // (announced as removed, then added).
  void Put(ElementKind kind, const ElementPtr& element);
  void Remove(ElementKind kind, std::string_view id);
  // The element (in the list) was updated in place.
  void Changed(ElementKind kind, const ElementPtr& element);
  // The element (in the list) was updated in place and its id changed from
  // `old_id` (a tuner's id follows its address). Announced as renamed, then
  // as changed. Another element that still held the new id is gone from
  // the server: it is removed first.
  void Renamed(ElementKind kind, const ElementPtr& element, std::string_view old_id);
  // A full reload: the list becomes `elements`, in that order; one signal.
  void ReplaceAll(ElementKind kind, std::vector<ElementPtr> elements);
  void SetTunerState(std::string_view tuner_id, int state);
  void SetBookingState(std::string_view booking_id, int state);
  // A live value of a tuner ("changed" with Object "tuner state").
  void LiveValue(const ItemList& push);
  // The conflict marks of the bookings from a conflict list (a push or a
  // reply); returns the pairs as text (see ConflictMarks).
  std::string ApplyConflicts(const ItemList& list);
  // The conflict marks of the bookings changed.
  void ConflictsChanged();
  void Alert(const std::string& comment);
  // Everything goes (the window closes).
  void Clear();

 signals:
  void added(korvane::ElementKind kind, const korvane::ElementPtr& element);
  void removed(korvane::ElementKind kind, const korvane::ElementPtr& element);
  void changed(korvane::ElementKind kind, const korvane::ElementPtr& element);
  // The element's id was `old_id`; views that keep ids follow it.
  void renamed(korvane::ElementKind kind, const korvane::ElementPtr& element, const std::string& old_id);
  void listReloaded(korvane::ElementKind kind);
  void tunerStateChanged(const korvane::TunerPtr& tuner, int state);
  void bookingStateChanged(const korvane::BookingPtr& booking);
  void liveValueChanged(const korvane::TunerPtr& tuner, const korvane::ItemList& push);
  void conflictsChanged();
  void alert(const QString& comment);

 private:
  ConflictMarks conflict_marks_;
};

}  // namespace korvane
