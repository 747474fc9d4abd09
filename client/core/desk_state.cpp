/*
 * Keeps the client's copies of tuners, presets and bookings in the global lists Tuners, Presets
 * and Bookings, and emits a Qt signal for each change so the views can follow. Put, Remove,
 * Renamed and ReplaceAll change the lists. TakeWrite and TakeRead fold replies to this program's
 * own requests into them. Live tuner values are tracked in live_notes_, where pushes that arrive
 * after a load was asked win over that load. own_recalls_ counts this program's own preset recalls
 * so that the server's echo of each one is swallowed once. Conflict marks go through
 * conflict_marks_ and end in conflictsChanged.
 */
#include "client/core/desk_state.h"

#include <algorithm>

#include "client/core/page_properties.h"
#include "client/core/read_reply.h"
#include "client/core/reply_ids.h"
#include "model/global_lists.h"
#include "model/text_helpers.h"
#include "platform/text_util.h"
#include "protocol/vocabulary.h"

namespace korvane {

namespace {

// Bookings is the fallback for any kind that is not tuner or preset.
ElementList& ListOf(ElementKind kind) {
  switch (kind) {
    case ElementKind::kTuner: return Tuners;
    case ElementKind::kPreset: return Presets;
    case ElementKind::kBooking: break;
  }
  return Bookings;
}

template <typename T>
std::vector<std::shared_ptr<T>> AllOf(ElementList& list) {
  std::vector<std::shared_ptr<T>> typed;
  auto items = list.Lock();
  typed.reserve(items->size());
  for (const ElementPtr& element : *items) typed.push_back(std::static_pointer_cast<T>(element));
  return typed;
}

// What the server's pushes own of an element: its state.
std::optional<int32_t> StateOf(ElementKind kind, const TElement& element) {
  // Presets carry no pushed state, so they give none and RestoreState leaves them alone.
  switch (kind) {
    case ElementKind::kTuner: return static_cast<const TBaseTuner&>(element).GetState();
    case ElementKind::kBooking: return static_cast<const TBooking&>(element).GetState();
    case ElementKind::kPreset: break;
  }
  return std::nullopt;
}

// TakeWrite calls this after SetPropertyList, so the reply's properties cannot overwrite a state
// that pushes set.
void RestoreState(ElementKind kind, TElement& element, std::optional<int32_t> state) {
  if (!state) return;
  if (kind == ElementKind::kTuner) static_cast<TBaseTuner&>(element).SetState(*state);
  if (kind == ElementKind::kBooking) static_cast<TBooking&>(element).SetState(*state);
}

// A booking is announced with its next run as the grid shows it.
void PrepareForViews(ElementKind kind, const TElement& element) {
  if (kind == ElementKind::kBooking) static_cast<const TBooking&>(element).ComputeNextRun();
}

}  // namespace

DeskState::DeskState(QObject* parent) : QObject(parent) {}

// Quietly: the views that listen may be half gone.
DeskState::~DeskState() {
  // Blocking signals before Clear keeps the listReloaded of each ReplaceAll from reaching those
  // views.
  blockSignals(true);
  Clear();
}

// ---- lookups ----

ElementPtr DeskState::Find(ElementKind kind, std::string_view id) const { return FindElement(id, ListOf(kind)); }

// The lists hold only elements of their kind, so the casts are sound.
TunerPtr DeskState::Tuner(std::string_view id) const {
  return std::static_pointer_cast<TBaseTuner>(Find(ElementKind::kTuner, id));
}
PresetPtr DeskState::Preset(std::string_view id) const {
  return std::static_pointer_cast<TBasePreset>(Find(ElementKind::kPreset, id));
}
BookingPtr DeskState::Booking(std::string_view id) const {
  return std::static_pointer_cast<TBooking>(Find(ElementKind::kBooking, id));
}

std::vector<TunerPtr> DeskState::AllTuners() const { return AllOf<TBaseTuner>(Tuners); }
std::vector<PresetPtr> DeskState::AllPresets() const { return AllOf<TBasePreset>(Presets); }
std::vector<BookingPtr> DeskState::AllBookings() const { return AllOf<TBooking>(Bookings); }
std::vector<ElementPtr> DeskState::All(ElementKind kind) const { return ListOf(kind).Snapshot(); }
size_t DeskState::Count(ElementKind kind) const { return ListOf(kind).Count(); }

// ---- changes ----

void DeskState::Put(ElementKind kind, const ElementPtr& element) {
  // There are three cases. If the same object is already listed, only changed is emitted. If
  // another object holds the id, the new one takes its place, with removed then added. Otherwise
  // the element is appended and added is emitted.
  ElementList& list = ListOf(kind);
  const ElementPtr existing = FindElement(element->Id(), list);
  if (existing == element) {
    emit changed(kind, element);
    return;
  }
  if (existing) {
    {
      auto items = list.Lock();
      // The new element takes the old one's place in the list, so its position is unchanged.
      std::replace(items->begin(), items->end(), existing, element);
    }
    emit removed(kind, existing);
  } else {
    list.Add(element);
  }
  emit added(kind, element);
}

void DeskState::Remove(ElementKind kind, std::string_view id) {
  ElementList& list = ListOf(kind);
  const ElementPtr element = FindElement(id, list);
  if (!element) return;
  list.Remove(element);
  emit removed(kind, element);
}

void DeskState::Changed(ElementKind kind, const ElementPtr& element) { emit changed(kind, element); }

// Ids are compared lowercased. Another element already under the new id, in any case, is dropped
// (only the first one found) before renamed and changed are emitted.
void DeskState::Renamed(ElementKind kind, const ElementPtr& element, std::string_view old_id) {
  ElementList& list = ListOf(kind);
  const std::string id = AsciiLower(element->Id());
  if (list.IdTakenByOther(id, element.get())) {
    for (const ElementPtr& other : list.Snapshot()) {
      if (other == element || AsciiLower(other->Id()) != id) continue;
      list.Remove(other);
      emit removed(kind, other);
      break;
    }
  }
  emit renamed(kind, element, std::string(old_id));
  emit changed(kind, element);
}

// The old elements are moved into before under the lock, so they stay alive until listReloaded has
// been emitted and this function returns.
void DeskState::ReplaceAll(ElementKind kind, std::vector<ElementPtr> elements) {
  std::vector<ElementPtr> before;
  {
    auto items = ListOf(kind).Lock();
    before.swap(*items);
    *items = std::move(elements);
  }
  // A reload (after a connect) comes after any push it could still wait for.
  if (kind == ElementKind::kTuner) own_recalls_.clear();
  emit listReloaded(kind);
  // What is no longer there dies here, after the views have let go of it.
}

void DeskState::SetTunerState(std::string_view tuner_id, int state) {
  const TunerPtr tuner = Tuner(tuner_id);
  if (!tuner) return;
  // An unknown id is ignored and no signal is sent; SetBookingState below does the same.
  tuner->SetState(state);
  emit tunerStateChanged(tuner, state);
}

void DeskState::SetBookingState(std::string_view booking_id, int state) {
  const BookingPtr booking = Booking(booking_id);
  if (!booking) return;
  booking->SetState(state);
  emit bookingStateChanged(booking);
}

// liveValueChanged goes out for every push to a known tuner. liveValueTaken goes out only when
// ApplyLivePush accepted the value, which is also the only time live_notes_ records it. Without a
// held preset, 0 is passed.
void DeskState::LiveValue(const ItemList& push) {
  const TunerPtr tuner = Tuner(push.Value(vocab::kKeyTunerId));
  if (!tuner) return;
  // Values of the current settings also reach a tuner never loaded.
  const std::optional<AppliedLiveValue> applied =
      ApplyLivePush(*tuner, push, live_notes_.HeldPreset(*tuner).value_or(0));
  if (applied) live_notes_.NotePush(tuner, applied->code, applied->channel);
  emit liveValueChanged(tuner, push);
  if (applied) emit liveValueTaken(tuner, applied->code, applied->channel);
}

// ---- replies of this program's own requests ----

ElementPtr DeskState::TakeWrite(ElementKind kind, std::string_view old_id, const ItemList& properties,
                                const ItemList& reply) {
  // Gives null when the element is unknown, or when a non-booking's reply names another type than
  // the element has. The state is saved before the properties are applied and put back afterwards.
  const ElementPtr element = Find(kind, old_id);
  if (!element) return nullptr;
  const std::string type = AsciiLower(properties.Value(vocab::kKeyType));
  if (kind != ElementKind::kBooking && !type.empty() && type != TypeWord(*element)) return nullptr;
  const std::optional<int32_t> state = StateOf(kind, *element);
  element->SetPropertyList(&properties, true);
  RestoreState(kind, *element, state);
  TakeReplyIds(reply, *element);
  PrepareForViews(kind, *element);
  // A case-only change, e.g. "Kanal1" to "kanal1", counts as the same id and ends in Changed.
  if (!EqualsIgnoreCase(element->Id(), old_id)) {
    Renamed(kind, element, old_id);
  } else {
    Changed(kind, element);
  }
  return element;
}

ElementPtr DeskState::TakeRead(ElementKind kind, std::string_view id, const ItemList& reply) {
  // When ElementFromRead returns the known object (updated in place), only changed is emitted. A
  // different object goes through Put, which replaces the old one under that id.
  const ElementPtr known = Find(kind, id);
  const ElementPtr element = ElementFromRead(kind, id, reply, known);
  if (!element) return nullptr;
  PrepareForViews(kind, *element);
  if (element == known) {
    Changed(kind, element);
  } else {
    Put(kind, element);
  }
  return element;
}

// ---- a tuner's Live values ----

std::optional<int> DeskState::MirroredPreset(const TBaseTuner& tuner) const {
  return live_notes_.LoadedPreset(tuner);
}

void DeskState::BeginLiveLoad(const TunerPtr& tuner, int preset) {
  if (tuner) live_notes_.BeginLoad(tuner, preset);
}

void DeskState::SetMirroredPreset(const TunerPtr& tuner, int preset) {
  if (tuner) live_notes_.CompleteLoad(tuner, preset);
}

bool DeskState::KnowsLiveValue(const TBaseTuner& tuner, int code, int channel) const {
  return live_notes_.Knows(tuner, code, channel);
}

std::optional<std::string> DeskState::KnownLiveValue(const TBaseTuner& tuner, int preset, int code,
                                                     int channel) const {
  // Both conditions must hold. For example, with preset 3 mirrored, a question about preset 4
  // gives none even if the value is known.
  if (MirroredPreset(tuner) != preset || !KnowsLiveValue(tuner, code, channel)) return std::nullopt;
  return LiveText(tuner, code, channel);
}

void DeskState::PresetRecalled(std::string_view tuner_id, bool own) {
  const TunerPtr tuner = Tuner(tuner_id);
  if (!tuner) return;
  // This counts own recalls whose push has not come yet. An own recall increments it and forgets
  // the current settings without a signal. The next push finds 1, decrements it and returns,
  // because it is that recall's echo. A later push forgets the settings and emits presetRecalled.
  int& expected = own_recalls_[tuner->Id()];
  if (own) {
    ++expected;
  } else if (expected > 0) {
    --expected;  // the push of this program's own recall
    return;
  }
  live_notes_.ForgetCurrentSettings(*tuner);
  if (!own) emit presetRecalled(tuner);
}

void DeskState::LoadedLiveValue(std::string_view tuner_id, int code, int channel, const std::string& text,
                                uint64_t asked_at) {
  const TunerPtr tuner = Tuner(tuner_id);
  // A push seen since asked_at is newer than this load reply, so the reply is dropped.
  if (!tuner || live_notes_.PushedSince(*tuner, code, channel, asked_at)) return;
  SetLiveText(*tuner, code, channel, text);
  live_notes_.NoteKnown(tuner, code, channel);
  emit liveValueTaken(tuner, code, channel);
}

void DeskState::SentLiveValue(std::string_view tuner_id, int preset, int code, int channel,
                              const std::string& text) {
  const TunerPtr tuner = Tuner(tuner_id);
  if (!tuner) return;
  const std::optional<int> mirrored = MirroredPreset(*tuner);
  // A value sent for a preset other than the mirrored one is not written into the mirror.
  if (!mirrored || *mirrored != preset) return;
  SetLiveText(*tuner, code, channel, text);
  live_notes_.NoteKnown(tuner, code, channel);
  emit liveValueTaken(tuner, code, channel);
}

std::shared_ptr<TFeroloTuner> DeskState::TakeRds(std::string_view tuner_id, const ItemList& reply) {
  auto tuner = std::dynamic_pointer_cast<TFeroloTuner>(Tuner(tuner_id));
  if (!tuner) return nullptr;
  // Only the four texts are emptied first, so a text the reply lacks does not keep its old value.
  // The integer fields keep theirs unless the reply sets them.
  for (int index : {TRds::kPS, TRds::kRT, TRds::kDate, TRds::kTime}) tuner->Rds().SetText(index, "");
  tuner->Rds().SetPropertyList(&reply);
  emit rdsChanged(tuner);
  return tuner;
}

void DeskState::ClearRds(std::string_view tuner_id) {
  auto tuner = std::dynamic_pointer_cast<TFeroloTuner>(Tuner(tuner_id));
  if (!tuner) return;
  TRds& rds = tuner->Rds();
  // Unlike TakeRds, this resets the integer fields as well, to 0.
  for (int index : {TRds::kTA, TRds::kTP, TRds::kDI, TRds::kMS, TRds::kPI, TRds::kPTY}) rds.SetInt(index, 0);
  for (int index : {TRds::kPS, TRds::kRT, TRds::kDate, TRds::kTime}) rds.SetText(index, "");
  emit rdsChanged(tuner);
}

std::string DeskState::ApplyConflicts(const ItemList& list) {
  // Views are told after the marks are set, so they can recolour from the new marks.
  std::string text = conflict_marks_.Apply(list);
  emit conflictsChanged();
  return text;
}

void DeskState::ConflictsChanged() { emit conflictsChanged(); }

void DeskState::Alert(const std::string& comment) { emit alert(QString::fromStdString(comment)); }

void DeskState::Clear() {
  // Only non-empty lists are replaced, so an empty list sends no listReloaded.
  for (ElementKind kind : {ElementKind::kBooking, ElementKind::kPreset, ElementKind::kTuner}) {
    if (ListOf(kind).Count() > 0) ReplaceAll(kind, {});
  }
}

}  // namespace korvane
