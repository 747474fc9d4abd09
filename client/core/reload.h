#pragma once
// Reload: keeps the client's copies of the server's tuners, presets and
// bookings (the model's lists Tuners, Presets, Bookings) equal to the
// server's.
//  - FullReload merges the server's lists into the local ones by id, in the
//    server's order: known elements are refreshed only when their stamp
//    differs, new ones are read, leftovers go. It runs after every connect
//    and on "Daten Aktualisieren" (Shift+F5).
//  - HandlePush applies one push of the server, as the connection timer
//    hands it over.
//  - PollTuners asks the server to check every tuner ("poll tuner"); the
//    state changes come back as pushes.
// What changes is told to the views through ElementViews.
#include <string>

#include "client/core/element_views.h"
#include "model/element.h"
#include "platform/item_list.h"

namespace korvane {

class ClientContext;

class Reload {
 public:
  Reload(ClientContext& context, ElementViews& views) : context_(context), views_(views) {}

  void FullReload();
  void HandlePush(const ItemList& push);
  void PollTuners();

 private:
  enum class Kind { kTuner, kPreset, kBooking };

  void ReloadKind(Kind kind);
  // The known element brought up to date; a new object when the server's
  // element now belongs to the other family.
  ElementPtr Refresh(Kind kind, const ElementPtr& element);
  // A new element read from the server; null without reply or for an
  // unknown type.
  ElementPtr ReadNew(Kind kind, const std::string& id);
  ElementPtr MakeElement(Kind kind, const std::string& type) const;
  // Reads the element again and loads it; a reply of the other family
  // replaces the element in its list (a deletion plus an addition for the
  // views). Returns the element that stands in the list afterwards.
  ElementPtr ReadInto(Kind kind, const ElementPtr& element);

  void HandleElementPush(const std::string& info, const ItemList& push);
  void HandleLiveValue(const ItemList& push);
  void HandleTunerState(const ItemList& push);
  void HandleBookingState(const ItemList& push);

  void ShowAdded(Kind kind, const ElementPtr& element);
  void ShowRemoved(Kind kind, const ElementPtr& element);
  void MarkChanged(Kind kind);

  static ElementList& ListOf(Kind kind);
  static std::string_view WordOf(Kind kind);
  static bool KindOfWord(const std::string& word, Kind& kind);

  ClientContext& context_;
  ElementViews& views_;
  bool polling_ = false;
};

}  // namespace korvane
