#include "client/core/reload.h"

#include <algorithm>

#include "client/core/client_context.h"
#include "client/core/conflicts_view.h"
#include "client/core/server_link.h"
#include "model/booking.h"
#include "model/global_lists.h"
#include "model/preset.h"
#include "model/text_helpers.h"
#include "model/tuner.h"
#include "platform/text_util.h"
#include "protocol/vocabulary.h"

namespace korvane {

namespace {

std::string LowerValue(const ItemList& list, std::string_view key) { return AsciiLower(list.Value(key)); }

}  // namespace

// ---- kinds ----

ElementList& Reload::ListOf(Kind kind) {
  switch (kind) {
    case Kind::kTuner: return Tuners;
    case Kind::kPreset: return Presets;
    case Kind::kBooking: break;
  }
  return Bookings;
}

std::string_view Reload::WordOf(Kind kind) {
  switch (kind) {
    case Kind::kTuner: return vocab::kObjectTuner;
    case Kind::kPreset: return vocab::kObjectPreset;
    case Kind::kBooking: break;
  }
  return vocab::kObjectBooking;
}

bool Reload::KindOfWord(const std::string& word, Kind& kind) {
  for (Kind candidate : {Kind::kTuner, Kind::kPreset, Kind::kBooking}) {
    if (word == WordOf(candidate)) {
      kind = candidate;
      return true;
    }
  }
  return false;
}

// A tuner or preset of a type word ("ferolo"/"dorvex", any case), a
// booking always; null for another type word.
ElementPtr Reload::MakeElement(Kind kind, const std::string& type) const {
  switch (kind) {
    case Kind::kTuner: return CreateTuner(type);
    case Kind::kPreset: return CreatePreset(type);
    case Kind::kBooking: break;
  }
  return std::make_shared<TBooking>();
}

// ---- full reload ----

void Reload::FullReload() {
  for (Kind kind : {Kind::kTuner, Kind::kPreset, Kind::kBooking}) ReloadKind(kind);
  if (LoadConflicts(context_.link)) views_.RepaintGrid(GridKind::kBookings);
  context_.presets_changed = true;
  context_.tuners_changed = true;
  views_.EditorsReset();
  views_.TunerListReloaded();
  views_.ResortAndFilter(GridKind::kPresets);
  views_.ResortAndFilter(GridKind::kBookings);
}

void Reload::ReloadKind(Kind kind) {
  context_.link.ChangePendingCount(1);
  const std::optional<ItemList> ids =
      context_.link.SendRequest(vocab::kCmdGetIds, {vocab::kKeyObject, WordOf(kind)});
  if (!ids) return;  // this kind stays as it was
  const int count = TextToInt(ids->Value(vocab::kKeyCount), 0);
  ElementList& list = ListOf(kind);
  std::vector<ElementPtr> working = list.TakeAll();
  for (int i = 1; i <= count; ++i) {
    const std::string id = AsciiLower(ids->Value(vocab::IdKey(i)));
    ElementPtr element = FindElementInList(id, working);
    if (element) {
      std::erase(working, element);
      element = Refresh(kind, element);
    } else {
      element = ReadNew(kind, id);
    }
    if (element) list.Add(element);  // the list follows the server's order
  }
  for (const ElementPtr& gone : working) ShowRemoved(kind, gone);
}

ElementPtr Reload::Refresh(Kind kind, const ElementPtr& element) {
  ServerLink& link = context_.link;
  link.ChangePendingCount(2);
  const std::optional<ItemList> stamp_reply = link.SendRequest(
      vocab::kCmdGetTimestamp, {vocab::kKeyObject, WordOf(kind), vocab::kKeyType, TypeWord(*element),
                                vocab::kKeyObjectId, element->Id()});
  const std::string stamp = stamp_reply ? stamp_reply->Value(vocab::kKeyLastChanged) : std::string();
  if (stamp.empty() || stamp == element->GetText(TElement::kLastChanged)) {
    link.ChangePendingCount(-1);  // the read is not needed
    return element;
  }
  return ReadInto(kind, element);
}

ElementPtr Reload::ReadNew(Kind kind, const std::string& id) {
  context_.link.ChangePendingCount(1);
  const std::optional<ItemList> reply =
      context_.link.SendRequest(vocab::kCmdRead, {vocab::kKeyObject, WordOf(kind), vocab::kKeyObjectId, id});
  if (!reply) return nullptr;
  ElementPtr element = MakeElement(kind, reply->Value(vocab::kKeyType));
  if (!element) return nullptr;
  element->SetText(TElement::kId, id);
  element->SetPropertyList(&*reply, false);
  ShowAdded(kind, element);
  return element;
}

// Expects the pending count raised for the read.
ElementPtr Reload::ReadInto(Kind kind, const ElementPtr& element) {
  const std::optional<ItemList> reply = context_.link.SendRequest(
      vocab::kCmdRead, {vocab::kKeyObject, WordOf(kind), vocab::kKeyObjectId, element->Id()});
  if (!reply) return element;
  const std::string type = LowerValue(*reply, vocab::kKeyType);
  if (kind != Kind::kBooking && !type.empty() && type != TypeWord(*element)) {
    // The id now names an element of the other family (an address that
    // changed family while we were away): a new object replaces the old.
    ElementPtr replacement = MakeElement(kind, type);
    if (!replacement) return element;
    replacement->SetText(TElement::kId, element->Id());
    replacement->SetPropertyList(&*reply, true);
    ElementList& list = ListOf(kind);
    {
      auto items = list.Lock();
      auto it = std::find(items->begin(), items->end(), element);
      if (it != items->end()) *it = replacement;
    }
    ShowRemoved(kind, element);
    ShowAdded(kind, replacement);
    return replacement;
  }
  element->SetPropertyList(&*reply, true);
  if (kind == Kind::kTuner) views_.TunerChanged(std::static_pointer_cast<TBaseTuner>(element));
  return element;
}

// ---- views ----

void Reload::ShowAdded(Kind kind, const ElementPtr& element) {
  MarkChanged(kind);
  switch (kind) {
    case Kind::kTuner: {
      auto tuner = std::static_pointer_cast<TBaseTuner>(element);
      views_.AddTunerNode(tuner);
      views_.SetTunerState(tuner, -1);
      return;
    }
    case Kind::kPreset: views_.AddGridRow(GridKind::kPresets, element); return;
    case Kind::kBooking: views_.AddGridRow(GridKind::kBookings, element); return;
  }
}

void Reload::ShowRemoved(Kind kind, const ElementPtr& element) {
  MarkChanged(kind);
  switch (kind) {
    case Kind::kTuner: {
      auto tuner = std::static_pointer_cast<TBaseTuner>(element);
      views_.RemoveTunerNode(tuner);
      context_.Deselect(tuner);
      return;
    }
    case Kind::kPreset: views_.RemoveGridRow(GridKind::kPresets, element); return;
    case Kind::kBooking: views_.RemoveGridRow(GridKind::kBookings, element); return;
  }
}

void Reload::MarkChanged(Kind kind) {
  if (kind == Kind::kTuner) context_.tuners_changed = true;
  if (kind == Kind::kPreset) context_.presets_changed = true;
}

// ---- pushes ----

void Reload::HandlePush(const ItemList& push) {
  const std::string info = LowerValue(push, vocab::kKeyInfo);
  if (info == vocab::kPushChanged || info == vocab::kPushAdded || info == vocab::kPushDeleted) {
    HandleElementPush(info, push);
  } else if (info == vocab::kPushConflicts) {
    ApplyConflicts(push);
    views_.RepaintGrid(GridKind::kBookings);
  } else if (info == vocab::kPushTunerState) {
    HandleTunerState(push);
  } else if (info == vocab::kPushBookingState) {
    HandleBookingState(push);
  } else if (info == vocab::kPushSchupo) {
    views_.SchupoAlert(push.Value(vocab::kKeyComment));
  }
  // Every push, also one that changed nothing, re-sorts and re-filters.
  views_.ResortAndFilter(GridKind::kPresets);
  views_.ResortAndFilter(GridKind::kBookings);
}

void Reload::HandleElementPush(const std::string& info, const ItemList& push) {
  const std::string object = LowerValue(push, vocab::kKeyObject);
  if (object == vocab::kObjectTunerState) {
    if (info == vocab::kPushChanged) HandleLiveValue(push);
    return;
  }
  Kind kind;
  if (!KindOfWord(object, kind)) return;
  ElementList& list = ListOf(kind);
  const std::string id = AsciiLower(push.Value(vocab::kKeyObjectId));
  const ElementPtr element = FindElement(id, list);
  const bool deleted = info == vocab::kPushDeleted;

  if (element && !deleted) {
    if (element->GetText(TElement::kLastChanged) == push.Value(vocab::kKeyLastChanged)) return;
    context_.link.ChangePendingCount(1);
    ReadInto(kind, element);
    MarkChanged(kind);
  } else if (element) {
    ShowRemoved(kind, element);
    list.Remove(element);
  } else if (!deleted) {
    ElementPtr created = MakeElement(kind, LowerValue(push, vocab::kKeyType));
    if (!created) return;  // a tuner or preset of no known type
    // The pushed id from the start: should the read fail, the next push or
    // reload finds this element and repairs it.
    created->SetText(TElement::kId, id);
    context_.link.ChangePendingCount(1);
    const std::optional<ItemList> reply =
        context_.link.SendRequest(vocab::kCmdRead, {vocab::kKeyObject, WordOf(kind), vocab::kKeyObjectId, id});
    if (reply) {
      const std::string type = LowerValue(*reply, vocab::kKeyType);
      if (kind != Kind::kBooking && !type.empty() && type != TypeWord(*created)) {
        if (ElementPtr of_type = MakeElement(kind, type)) created = of_type;
        created->SetText(TElement::kId, id);
      }
      created->SetPropertyList(&*reply, true);
    }
    list.Add(created);
    ShowAdded(kind, created);
  }
}

void Reload::HandleLiveValue(const ItemList& push) {
  auto tuner = std::dynamic_pointer_cast<TBaseTuner>(FindElement(push.Value(vocab::kKeyTunerId), Tuners));
  if (tuner) views_.LiveValueChanged(tuner, push);
}

void Reload::HandleTunerState(const ItemList& push) {
  auto tuner = std::dynamic_pointer_cast<TBaseTuner>(FindElement(push.Value(vocab::kKeyTunerId), Tuners));
  if (!tuner) return;
  const int state = TextToInt(push.Value(vocab::kKeyState), 0);
  tuner->SetState(state);
  views_.SetTunerState(tuner, state);
}

void Reload::HandleBookingState(const ItemList& push) {
  auto booking = std::dynamic_pointer_cast<TBooking>(FindElement(push.Value(vocab::kKeyBookingId), Bookings));
  if (!booking) return;
  booking->SetState(TextToInt(push.Value(vocab::kKeyState), 0));
  views_.RepaintGrid(GridKind::kBookings);
}

// ---- polling ----

void Reload::PollTuners() {
  if (context_.closing || polling_) return;
  polling_ = true;
  context_.link.ChangePendingCount(1);
  context_.link.SendAndWait(vocab::kCmdPollTuner, nullptr);
  polling_ = false;
}

}  // namespace korvane
