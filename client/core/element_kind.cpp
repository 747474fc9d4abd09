/*
 * Maps each element kind to its protocol word and back, and finds an element's kind and type with
 * dynamic casts. It also creates empty elements of a given kind.
 */
#include "client/core/element_kind.h"

#include "model/booking.h"
#include "model/preset.h"
#include "model/tuner.h"
#include "platform/text_util.h"
#include "protocol/vocabulary.h"

namespace korvane {

std::string_view KindWord(ElementKind kind) {
  switch (kind) {
    case ElementKind::kTuner: return vocab::kObjectTuner;
    case ElementKind::kPreset: return vocab::kObjectPreset;
    // Bookings, and any value outside the enumeration, fall through the switch to the booking
    // word.
    case ElementKind::kBooking: break;
  }
  return vocab::kObjectBooking;
}

std::optional<ElementKind> KindOfWord(std::string_view word) {
  for (ElementKind kind : kAllElementKinds) {
    if (EqualsIgnoreCase(word, KindWord(kind))) return kind;
  }
  return std::nullopt;
}

ElementKind KindOf(const TElement& element) {
  if (dynamic_cast<const TBaseTuner*>(&element)) return ElementKind::kTuner;
  if (dynamic_cast<const TBasePreset*>(&element)) return ElementKind::kPreset;
  // Any element that is neither a tuner nor a preset counts as a booking.
  return ElementKind::kBooking;
}

std::string KindWord(const TElement& element) { return std::string(KindWord(KindOf(element))); }

std::string TypeWord(const TElement& element) {
  if (auto tuner = dynamic_cast<const TBaseTuner*>(&element)) return tuner->GetTunerType();
  if (auto preset = dynamic_cast<const TBasePreset*>(&element)) return preset->GetPresetType();
  return "";
}

ElementPtr MakeElement(ElementKind kind, std::string_view type) {
  // The type word is lower-cased first, so "Dorvex" and "dorvex" ask for the same family.
  const std::string word = AsciiLower(type);
  switch (kind) {
    case ElementKind::kTuner: return CreateTuner(word);
    case ElementKind::kPreset: return CreatePreset(word);
    case ElementKind::kBooking: break;
  }
  return std::make_shared<TBooking>();
}

}  // namespace korvane
