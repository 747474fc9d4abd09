#include "client/core/server_link.h"

#include "model/booking.h"
#include "model/preset.h"
#include "model/tuner.h"
#include "protocol/vocabulary.h"

namespace korvane {

namespace {

// Each pair set in order: an empty value leaves its item out (and removes
// one set before under that name), a repeated name keeps its place.
ItemList PairsToItems(const RequestPairs& pairs) {
  ItemList items;
  for (size_t i = 0; i + 1 < pairs.size(); i += 2) items.SetValue(pairs[i], pairs[i + 1]);
  return items;
}

}  // namespace

std::string Reply::ErrorText() const {
  std::string text = items.Value(vocab::kKeyError);
  for (std::string_view key : {vocab::kKeyFeroloError, vocab::kKeyDorvexError}) {
    const std::string device_error = items.Value(key);
    if (device_error.empty()) continue;
    text = text.empty() ? device_error : text + ": " + device_error;
  }
  return text;
}

std::string KindWord(const TElement& element) {
  if (dynamic_cast<const TBaseTuner*>(&element)) return std::string(vocab::kObjectTuner);
  if (dynamic_cast<const TBasePreset*>(&element)) return std::string(vocab::kObjectPreset);
  return std::string(vocab::kObjectBooking);
}

std::string TypeWord(const TElement& element) {
  if (auto tuner = dynamic_cast<const TBaseTuner*>(&element)) return tuner->GetTunerType();
  if (auto preset = dynamic_cast<const TBasePreset*>(&element)) return preset->GetPresetType();
  return "";
}

std::optional<ItemList> ServerLink::SendAndWait(std::string_view command, const ItemList* items) {
  std::optional<Reply> reply = Exchange(command, items);
  if (!reply || !reply->Succeeded()) return std::nullopt;
  return std::move(reply->items);
}

std::optional<ItemList> ServerLink::SendRequest(std::string_view command, const RequestPairs& pairs,
                                                const ItemList* extra) {
  if (pairs.size() % 2 != 0) {
    ChangePendingCount(-1);
    return std::nullopt;
  }
  ItemList items = PairsToItems(pairs);
  if (extra) items.AddAll(*extra);
  return SendAndWait(command, &items);
}

std::optional<ItemList> ServerLink::SendElementRequest(std::string_view command, const RequestPairs& pairs,
                                                       TElement& element, const ItemList* extra) {
  if (pairs.size() % 2 != 0) {
    ChangePendingCount(-1);
    return std::nullopt;
  }
  ItemList items = PairsToItems(pairs);
  if (extra) items.AddAll(*extra);
  return StoreReplyIds(command, items, element);
}

std::optional<ItemList> ServerLink::StoreReplyIds(std::string_view command, const ItemList& items,
                                                  TElement& element) {
  std::optional<ItemList> reply = SendAndWait(command, &items);
  if (!reply) return reply;
  const std::string id = reply->Value(vocab::kKeyObjectId);
  if (!id.empty()) element.SetText(TElement::kId, id);
  const std::string stamp = reply->Value(vocab::kKeyLastChanged);
  if (!stamp.empty()) element.SetText(TElement::kLastChanged, stamp);
  return reply;
}

bool ServerLink::RefreshElement(TElement& element) {
  const std::string kind = KindWord(element);
  const std::string type = TypeWord(element);
  const std::string id = element.Id();
  ChangePendingCount(2);
  std::optional<ItemList> stamp_reply =
      SendRequest(vocab::kCmdGetTimestamp, {vocab::kKeyObject, kind, vocab::kKeyType, type, vocab::kKeyObjectId, id});
  const std::string stamp = stamp_reply ? stamp_reply->Value(vocab::kKeyLastChanged) : std::string();
  if (stamp.empty()) {
    ChangePendingCount(-1);
    return false;
  }
  if (stamp == element.GetText(TElement::kLastChanged)) {
    ChangePendingCount(-1);
    return true;
  }
  std::optional<ItemList> read_reply =
      SendRequest(vocab::kCmdRead, {vocab::kKeyObject, kind, vocab::kKeyObjectId, id});
  if (read_reply) element.SetPropertyList(&*read_reply, true);
  return true;
}

}  // namespace korvane
