/*
 * Dispatches a client's element list to a check chosen by the element's dynamic type. Tuners get
 * the type-family, ComType, address and id-collision checks, presets only the type-family check,
 * and bookings their own property-list check. Every kind, including any other element, first gets
 * the shared "Id" validity test. The result is a reason text, empty when the list can be applied.
 */
#include "server/element_list_check.h"

#include <memory>

#include "model/com_interface.h"
#include "model/booking.h"
#include "model/preset.h"
#include "model/tuner.h"
#include "protocol/vocabulary.h"
#include "platform/text_util.h"

namespace korvane {
namespace {

using vocab::kKeyId;

// Whether an element of `siblings` other than `self` carries `id`.
bool IdTaken(ElementList& siblings, const TElement& self, const std::string& id) {
  return siblings.IdTakenByOther(id, &self);
}

// A colliding tuner takes its interface's address id; when that is taken
// too, two tuners would share one ini section.
std::string TunerListError(const TBaseTuner& tuner, const ItemList& list, ElementList& tuners) {
  if (!tuner.AcceptsTypeOf(list)) return "the type names the other family";
  const std::unique_ptr<TComInterface> fresh = tuner.InterfaceFromList(list);
  if (!fresh) return "unknown ComType (" + tuner.ListComType(list) + ")";
  if (!fresh->AddressValid()) return "the address cannot be reached";
  // Ids are compared in lower case. Without an "Id" item, the tuner's current id is the one that
  // must stay free.
  const std::string id = list.HasKey(kKeyId) ? AsciiLower(list.Value(kKeyId)) : tuner.Id();
  // Refusal needs both ids taken. For example, id "a" taken but the address id free passes,
  // because the tuner then moves to its address id.
  if (IdTaken(tuners, tuner, id) && IdTaken(tuners, tuner, AsciiLower(fresh->GetAddressId())))
    return "the tuner id " + id + " and the address id are taken";
  return {};
}

}  // namespace

std::string ElementListError(const TElement& element, const ItemList& list, ElementList& siblings) {
  if (list.HasKey(kKeyId) && !IsValidElementId(list.Value(kKeyId))) return "invalid id";
  if (const auto* tuner = dynamic_cast<const TBaseTuner*>(&element))
    return TunerListError(*tuner, list, siblings);
  if (const auto* preset = dynamic_cast<const TBasePreset*>(&element))
    return preset->AcceptsTypeOf(list) ? std::string() : "the type names the other family";
  if (const auto* booking = dynamic_cast<const TBooking*>(&element))
    return booking->PropertyListError(list);
  return {};
}

}  // namespace korvane
