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
// The reload and the push handling bring the server's changes. A flow that
// learnt the server's state from a reply of its own (an editor's "write",
// a read of a tuner's setting, a change the server took) hands the reply
// here, and DeskState merges it into the element: what the server's pushes
// own and may have changed while the reply was awaited (a state, a live
// value) stays as the pushes left it. Views never change an element.
#include <QObject>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/core/booking_conflicts.h"
#include "client/core/element_kind.h"
#include "client/core/live_value_notes.h"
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
  // A live value of a tuner ("changed" with Object "tuner state"): taken
  // into its Live values when they mirror the preset it belongs to.
  void LiveValue(const ItemList& push);

  // ---- replies of this program's own requests ----
  // The server took this program's "write" of the element `old_id` with
  // `properties`: the listed element takes them with the id and stamp of
  // the `reply`, and keeps its state (the server's pushes bring that; one
  // may have come while the write waited). Announced as changed, as renamed
  // first when the id changed. Null when no element of that id and family
  // is listed any more (another operator deleted it meanwhile).
  ElementPtr TakeWrite(ElementKind kind, std::string_view old_id, const ItemList& properties,
                       const ItemList& reply);
  // The reply of a "read" of the element `id`: merged into the listed
  // element, or listed as a new one (a new family, or none listed).
  // Announced; null when the reply describes no element of `id`.
  ElementPtr TakeRead(ElementKind kind, std::string_view id, const ItemList& reply);

  // ---- a tuner's Live values (page_properties.h, live_value_notes.h) ----
  // Which settings of the tuner its Live values mirror: 0 its current
  // settings, n its stored tuner preset n; none before a load of the tuner
  // page read them completely.
  std::optional<int> MirroredPreset(const TBaseTuner& tuner) const;
  // The tuner page begins to read the tuner's settings `preset`: pushes of
  // them go into the Live values from now on. Other settings than those
  // mirrored make every value unknown, and the preset is mirrored only
  // when the load is complete (SetMirroredPreset).
  void BeginLiveLoad(const TunerPtr& tuner, int preset);
  void SetMirroredPreset(const TunerPtr& tuner, int preset);
  // Whether the tuner gave the Live value (`channel` 1..3 for an audio
  // value, else 0): read, pushed, or a change the server took. Any other
  // holds a value the tuner never told.
  bool KnowsLiveValue(const TBaseTuner& tuner, int code, int channel) const;
  // The Live value (`channel` 1..3 for an audio value, else 0) as the text
  // that is sent, when the Live values mirror the tuner's settings `preset`
  // and the tuner gave that value; none otherwise.
  std::optional<std::string> KnownLiveValue(const TBaseTuner& tuner, int preset, int code, int channel) const;
  // The tuner recalled one of its stored presets into its current settings
  // (a "recalled" push, or a recall of this program that the server took,
  // `own`): what the client knew of its current settings is old. Announced
  // as presetRecalled, except for this program's own recall, whose page
  // loads anyway, and the push that follows it.
  void PresetRecalled(std::string_view tuner_id, bool own);
  // The count of pushed live values taken so far: a read of a Live value
  // notes it when the read is asked.
  uint64_t LivePushCount() const { return live_notes_.PushCount(); }
  // A value the tuner page's load read, asked when LivePushCount was
  // `asked_at`: taken, unless a push of the value came after the read was
  // asked. The reply then tells the tuner as it was before the push's
  // change, and the pushed value stands.
  void LoadedLiveValue(std::string_view tuner_id, int code, int channel, const std::string& text,
                       uint64_t asked_at);
  // The server took a change of the value in the tuner's settings
  // `preset`: the Live value follows when the Live values mirror them.
  void SentLiveValue(std::string_view tuner_id, int preset, int code, int channel, const std::string& text);
  // An FM tuner's RDS state from a poll's reply, which is the whole state:
  // a text it leaves out is empty now. Null when the tuner is no FM tuner
  // of the lists.
  std::shared_ptr<TFeroloTuner> TakeRds(std::string_view tuner_id, const ItemList& reply);
  // The tuner's RDS state belonged to its old reception: all unset.
  void ClearRds(std::string_view tuner_id);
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
  // A Live value of the tuner changed (`code` of page_properties.h,
  // `channel` 1..3 for an audio value, else 0), by a push or a reply.
  void liveValueTaken(const korvane::TunerPtr& tuner, int code, int channel);
  // Another program or a booking recalled a stored preset of the tuner
  // into its current settings.
  void presetRecalled(const korvane::TunerPtr& tuner);
  void rdsChanged(const korvane::TunerPtr& tuner);
  void conflictsChanged();
  void alert(const QString& comment);

 private:
  ConflictMarks conflict_marks_;
  LiveValueNotes live_notes_;
  // Per tuner id: recalls of this program the server took whose push has
  // not come yet.
  std::map<std::string, int> own_recalls_;
};

}  // namespace korvane
