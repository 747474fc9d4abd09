#pragma once
// The three kinds of element the server keeps, with their protocol words
// ("tuner", "preset", "booking") and the type words of the two tuner
// families ("ferolo", "dorvex").
#include <optional>
#include <string>
#include <string_view>

#include "model/element.h"

namespace korvane {

enum class ElementKind { kTuner, kPreset, kBooking };

inline constexpr ElementKind kAllElementKinds[] = {ElementKind::kTuner, ElementKind::kPreset, ElementKind::kBooking};

std::string_view KindWord(ElementKind kind);
// The kind of a protocol word (any case); none for another word.
std::optional<ElementKind> KindOfWord(std::string_view word);

// The kind of an element and its type word ("" for a booking).
ElementKind KindOf(const TElement& element);
std::string KindWord(const TElement& element);
std::string TypeWord(const TElement& element);

// A new empty element of the kind: a tuner or preset of the type word (any
// case; null for a word of no family), a booking whatever the word.
ElementPtr MakeElement(ElementKind kind, std::string_view type);

}  // namespace korvane
