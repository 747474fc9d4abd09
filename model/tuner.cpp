/*
 * Implements the tuner model: how a tuner is reached (a shared interface swapped under a separate
 * road lock), its server state, its blocked flag, its booking links and a stamped value cache. It
 * also covers INI and property-list persistence and the two concrete tuner families. Where both
 * locks are held, the road lock is taken before the element lock. Take-ins, interface changes and
 * removal from a list all hold its write side, so a take-in never overlaps a change of address.
 * Cache entries carry change stamps, so a caller can later store a value only if the entry has not
 * changed since it looked.
 */
#include "model/tuner.h"

#include <stdexcept>
#include <utility>

#include "model/com_interface.h"
#include "model/interface_errors.h"
#include "model/interface_factory.h"
#include "model/model_error.h"
#include "model/model_side.h"
#include "model/text_helpers.h"
#include "model/tuner_properties.h"
#include "protocol/line_format.h"
#include "protocol/vocabulary.h"
#include "platform/clock.h"
#include "platform/text_util.h"

namespace korvane {

namespace {

constexpr std::string_view kTypeKey = vocab::kKeyType;
constexpr std::string_view kStateKey = vocab::kKeyState;
constexpr std::string_view kBlockedKey = "Blocked";
constexpr std::string_view kComTypeKey = vocab::kKeyComType;
constexpr std::string_view kDefaultComType = vocab::kComTypeVek;
constexpr std::string_view kSubTypeIniKey = "SubType";
constexpr std::string_view kSubTypeListKey = "Sub Type";
constexpr std::string_view kDefaultSubType = kSubTypeDorvex;

// A missing key keeps the current value; a present but non-numeric value becomes 0.
int32_t ListInt(const ItemList& list, std::string_view key, int32_t current) {
  return TextToInt(ValueDef(list, key, std::to_string(current)), 0);
}

}  // namespace

// ---- TBaseTuner: construction, interface, state ----

TBaseTuner::TBaseTuner(std::string_view tuner_type) : TElement("Tuner"), tuner_type_(tuner_type) {
  SetText(kId, "-");  // placeholder until loaded or filled from a list
}

TBaseTuner::~TBaseTuner() = default;

InterfacePtr TBaseTuner::GetInterface() const {
  ReadGuard guard(Sync());
  return interface_;
}

void TBaseTuner::SetInterface(InterfacePtr interface) {
  {
    // Road lock before element lock, the same order as SetPropertyList and TakeStored; a take-in
    // under way finishes before the swap.
    WriteGuard road(road_);
    WriteGuard guard(Sync());
    interface_.swap(interface);
  }
  // `interface` now holds the old one; when this was its last holder it
  // goes here, outside the tuner's locks.
}

namespace {

// Whether two interfaces reach the same device the same way (road and every
// address key).
bool SameRoad(const TComInterface& one, const TComInterface& other) {
  // Identity first, then the address id, and only then a full comparison of the keys each
  // interface writes with an empty prefix, ComType and communities included.
  if (&one == &other) return true;
  if (one.GetAddressId() != other.GetAddressId()) return false;
  ItemList one_keys, other_keys;
  one.AddPropertyList(one_keys, "");
  other.AddPropertyList(other_keys, "");
  return one_keys == other_keys;
}

}  // namespace

bool TBaseTuner::TakeIn(const TComInterface* used, const std::function<void()>& take_in) {
  WriteGuard road(road_);
  const InterfacePtr present = GetInterface();
  // Two null interfaces count as the same road; one null and one present never do.
  const bool same = present && used ? SameRoad(*present, *used) : !present && !used;
  if (!same) return false;
  // Runs with the road write lock held, so other take-ins and any interface change of this tuner
  // wait until it returns.
  take_in();
  return true;
}

bool TBaseTuner::RemoveFrom(ElementList& list) {
  WriteGuard road(road_);
  // Under the road lock, so a take-in that passed its check finishes first, and a later one runs
  // against a tuner already out of the list.
  return list.Remove(shared_from_this());
}

int32_t TBaseTuner::GetState() const {
  ReadGuard guard(Sync());
  return state_;
}

void TBaseTuner::SetState(int32_t state) {
  WriteGuard guard(Sync());
  state_ = state;
  // Unreachable also stamps an emptying, so a PutCachedValueIf prepared before it fails.
  if (state == kTunerUnreachable) ClearCache();
}

bool TBaseTuner::GetBlocked() const {
  ReadGuard guard(Sync());
  return blocked_ != 0;
}

void TBaseTuner::SetBlocked(bool blocked) {
  WriteGuard guard(Sync());
  blocked_ = blocked ? 1 : 0;
}

std::string TBaseTuner::GetErrorText(int code) const {
  const InterfacePtr interface = GetInterface();
  // Works on a copy of the pointer, so the interface stays alive through the call even if it is
  // replaced meanwhile.
  return interface ? interface->GetErrorText(code) : InterfaceErrorText(code);
}

// ---- linked bookings ----

void TBaseTuner::AddBooking(const BookingPtr& booking) {
  if (!booking) return;
  // The duplicate check and the append happen under one lock of the list, so two threads adding
  // the same booking leave one link.
  auto links = linked_bookings_.Lock();
  for (const auto& linked : *links)
    if (linked == booking) return;
  links->push_back(booking);
}

void TBaseTuner::RemoveBooking(const BookingPtr& booking) { linked_bookings_.Remove(booking); }

bool TBaseTuner::HasBooking(const BookingPtr& booking) const { return linked_bookings_.Contains(booking); }

size_t TBaseTuner::LinkedBookingCount() const { return linked_bookings_.Count(); }

// ---- value cache ----

std::string TBaseTuner::CacheKey(std::string_view property, int sub_nr) {
  // Example: property "Frequency" with sub 2 gives "property=frequency subproperty=2".
  return AsciiLower("Property=" + std::string(property) + " SubProperty=" + std::to_string(sub_nr));
}

std::string TBaseTuner::RequestCacheKey(const ItemList& request) {
  const int32_t preset_id = TextToInt(request.Value(vocab::kKeyPresetId), 0);
  // A missing or non-numeric PresetId reads 0 and falls back to Channel; a PresetId of 3 wins over
  // any Channel.
  const int32_t sub_nr = preset_id > 0 ? preset_id : TextToInt(request.Value(vocab::kKeyChannel), 0);
  return CacheKey(AsciiLower(request.Value(vocab::kKeyProperty)), sub_nr);
}

bool TBaseTuner::GetCachedValue(std::string_view key, std::string& value, double max_age) const {
  value.clear();
  const TDateTime now = Now();
  ReadGuard guard(Sync());
  const TTunerCacheValue* entry = cache_ ? cache_->Find(key) : nullptr;
  if (entry == nullptr) return false;
  // The entry must be strictly younger: a max_age of 0.5 accepts values stored less than half a
  // day ago, and 0 accepts none.
  if (max_age >= 0 && !(now - entry->Time < max_age)) return false;
  value = entry->Value;
  return true;
}

void TBaseTuner::PutCachedValue(std::string_view key, std::string value) {
  const TDateTime now = Now();
  WriteGuard guard(Sync());
  // The cache is created on the first store, which is what HasCache reports.
  if (!cache_) cache_ = std::make_unique<TTunerValueCache>();
  cache_->Put(key, std::move(value), now);
  // Every store moves the key's stamp on, even when the value is unchanged.
  StampChangeLocked(key);
}

void TBaseTuner::StampChangeLocked(std::string_view key) {
  // One counter serves all keys and every emptying, so stamps only grow and no two changes share a
  // stamp.
  cache_key_changed_at_[AsciiLower(key)] = ++cache_changes_;
}

TCacheStamp TBaseTuner::CacheStamp(std::string_view key) const {
  ReadGuard guard(Sync());
  const auto changed = cache_key_changed_at_.find(AsciiLower(key));
  // A key with no stamp of its own since the last emptying reports the emptying's stamp. Example:
  // store a (1), clear (2): both a and an untouched b now report 2.
  return changed == cache_key_changed_at_.end() ? cache_emptied_at_ : changed->second;
}

bool TBaseTuner::PutCachedValueIf(std::string_view key, std::string value, TCacheStamp found) {
  WriteGuard guard(Sync());  // the check and the store in one step; the calls re-enter
  if (CacheStamp(key) != found) return false;
  // PutCachedValue stamps the key anew, so a second conditional store with the same found stamp
  // fails.
  PutCachedValue(key, std::move(value));
  return true;
}

void TBaseTuner::RemoveCachedValue(std::string_view key) {
  WriteGuard guard(Sync());
  if (cache_) cache_->Remove(key);
  // The stamp moves on even when there was no cache or no entry, so a pending conditional store
  // for that key fails.
  StampChangeLocked(key);
}

void TBaseTuner::CacheValue(std::string_view property, int sub_nr, std::string value) {
  PutCachedValue(CacheKey(property, sub_nr), std::move(value));
}

void TBaseTuner::CacheIntValue(std::string_view property, int sub_nr, int32_t number) {
  PutCachedValue(CacheKey(property, sub_nr), std::to_string(number));
}

void TBaseTuner::RemoveCachedValue(std::string_view property, int sub_nr) {
  RemoveCachedValue(CacheKey(property, sub_nr));
}

void TBaseTuner::ClearCache() {
  WriteGuard guard(Sync());
  cache_.reset();
  cache_key_changed_at_.clear();
  // The per-key stamps go with the entries; the fresh emptying stamp is what every key reports
  // from now on.
  cache_emptied_at_ = ++cache_changes_;
}

bool TBaseTuner::HasCache() const {
  ReadGuard guard(Sync());
  return cache_ != nullptr;
}

// ---- element ----

bool TBaseTuner::AcceptsTypeOf(const ItemList& list) const {
  // A list without a Type key is accepted; the comparison ignores case.
  return !list.HasKey(kTypeKey) || EqualsIgnoreCase(list.Value(kTypeKey), tuner_type_);
}

void TBaseTuner::LoadFromIni(IniFile& ini, std::string_view id) {
  TElement::LoadFromIni(ini, id);
  const std::string section = Section(id);
  // A missing Type reads as the FM type word, so only an FM tuner accepts a section without it.
  if (AsciiLower(ini.ReadString(section, kTypeKey, kTunerTypeFerolo)) != tuner_type_)
    throw ModelError(std::string(kTunerTypeMismatch));
  const int32_t blocked = ini.ReadInteger(section, kBlockedKey, 0);
  // The interface is built and filled from the same section before the tuner changes; the flag and
  // the interface are set only after both reads returned.
  InterfacePtr interface = CreateInterface(ini.ReadString(section, kComTypeKey, kDefaultComType));
  interface->LoadFromIni(ini, section);
  {
    WriteGuard guard(Sync());
    blocked_ = blocked;
  }
  SetInterface(std::move(interface));
}

void TBaseTuner::SaveToIni(IniFile& ini) {
  // Base fields, type, blocked flag and the interface's keys all go into one section between the
  // IniBatch and its Commit.
  IniBatch batch(ini);
  TElement::SaveToIni(ini);
  const std::string section = SectionName();
  ini.WriteString(section, kTypeKey, tuner_type_);
  // The flag is copied under the read lock and written after it is released, so the INI write runs
  // outside the element lock.
  int32_t blocked;
  {
    ReadGuard guard(Sync());
    blocked = blocked_;
  }
  ini.WriteInteger(section, kBlockedKey, blocked);
  if (const InterfacePtr interface = GetInterface()) interface->SaveToIni(ini, section);
  batch.Commit();
}

ItemList TBaseTuner::GetPropertyList() const {
  ItemList list = TElement::GetPropertyList();
  int32_t state, blocked;
  {
    ReadGuard guard(Sync());
    state = state_;
    blocked = blocked_;
  }
  list.SetValue(kTypeKey, tuner_type_);
  list.SetValue(kStateKey, std::to_string(state));
  list.SetValue(kBlockedKey, std::to_string(blocked));
  // The interface's keys are added with an empty prefix beside the tuner's own; SetPropertyList
  // reads them back the same way.
  if (const InterfacePtr interface = GetInterface()) interface->AddPropertyList(list, "");
  return list;
}

namespace {

// A tuner that had no interface yet has no device to differ from.
bool SameAddress(const TComInterface* old, const TComInterface& fresh) {
  return old == nullptr || SameRoad(*old, fresh);
}

}  // namespace

std::string TBaseTuner::ListComType(const ItemList& list) const {
  if (list.HasKey(kComTypeKey)) return list.Value(kComTypeKey);
  const InterfacePtr present = GetInterface();
  return present ? present->ComType() : std::string(kDefaultComType);
}

std::unique_ptr<TComInterface> TBaseTuner::InterfaceFromList(const ItemList& list) const {
  std::unique_ptr<TComInterface> fresh = TryCreateInterface(ListComType(list));
  // The present interface is passed as defaults; TSNMPInterface, for one, takes from it only when
  // it is also an SNMP interface.
  if (fresh) fresh->ReadPropertyList(list, GetInterface().get(), "");
  return fresh;
}

// The id, the interface and the cache change in one step against a take-in.
int TBaseTuner::SetPropertyList(const ItemList* list, bool force) {
  // A null list or one of another tuner family is refused before any lock is taken.
  if (list == nullptr || !AcceptsTypeOf(*list)) return 1;
  // Held to the end, so a take-in sees either the old interface and cache or the new ones, never a
  // mix.
  WriteGuard road(road_);
  const InterfacePtr old = GetInterface();
  InterfacePtr fresh = InterfaceFromList(*list);
  if (!fresh) return 1;  // an unknown road: keep the one the tuner has
  // The element's own fields are set only after the new interface was built; a refusal here leaves
  // interface, state, flag and cache untouched.
  if (TElement::SetPropertyList(list, force) != 0) return 1;

  // The server owns the state; only the client's copies take it from a list.
  if (GetModelSide() == ModelSide::Client) SetState(ListInt(*list, kStateKey, GetState()));
  {
    WriteGuard guard(Sync());
    // A missing Blocked key keeps the current flag; a non-numeric one gives 0.
    blocked_ = ListInt(*list, kBlockedKey, blocked_);
  }
  // Cached values and RDS data came from the device at the old address.
  if (!SameAddress(old.get(), *fresh)) ForgetDevice();
  SetInterface(std::move(fresh));
  return 0;
}

// The id, the interface and the cache change in one step against a take-in.
void TBaseTuner::TakeStored(const TElement& from) {
  // A from of another class makes the reference dynamic_cast throw std::bad_cast.
  const auto& other = dynamic_cast<const TBaseTuner&>(from);
  WriteGuard road(road_);
  TElement::TakeStored(other);
  const InterfacePtr old = GetInterface();
  InterfacePtr fresh = other.GetInterface();
  int32_t blocked;
  {
    // The other tuner's lock is released before this tuner's write lock is taken, so the two
    // element locks are never held together.
    ReadGuard guard(other.Sync());
    blocked = other.blocked_;
  }
  {
    WriteGuard guard(Sync());
    blocked_ = blocked;
  }
  // A from without interface leaves this tuner with none too, but keeps its cached values.
  if (fresh && !SameAddress(old.get(), *fresh)) ForgetDevice();
  SetInterface(std::move(fresh));
}

bool TBaseTuner::MakeIdUnique(ElementList& list) {
  const InterfacePtr interface = GetInterface();
  auto items = list.LockView();  // held through the rename: list before element
  if (IsIdUnique(list)) return false;
  // A tuner without interface keeps its colliding id and reports false.
  if (!interface) return false;
  // Example: an SNMP tuner at host "Tuner.lan" takes the id "snmp_tuner.lan"; true only if no
  // other element uses that id.
  SetText(kId, interface->GetAddressId());
  return IsIdUnique(list);
}

// ---- TFeroloTuner ----

TFeroloTuner::TFeroloTuner() : TBaseTuner(kTunerTypeFerolo) {}

void TFeroloTuner::PresetRecalled(int preset_nr) {
  WriteGuard guard(Sync());  // one step for every value; the cache calls re-enter
  for (const TunerProperty& row : TunerProperties(TunerFamily::kFerolo)) {
    if (row.scope != PropertyScope::kTunerPreset) continue;  // the values a tuner preset holds
    const std::string_view property = row.name;
    std::string value;
    // Any age counts (max_age -1); preset values are copied to sub number 0, the live settings.
    if (GetCachedValue(CacheKey(property, preset_nr), value, -1))
      CacheValue(property, 0, std::move(value));
    else
      RemoveCachedValue(property, 0);
  }
}

void TFeroloTuner::ForgetDevice() {
  TBaseTuner::ForgetDevice();
  // The base call empties the value cache first.
  rds_.Clear();
}

int TFeroloTuner::BookingPresetNr() const {
  const InterfacePtr interface = GetInterface();
  // Without interface 0, the same as bookings that write the live settings.
  return interface ? interface->BookingPresetNr() : 0;
}

// ---- TDorvexTuner ----

TDorvexTuner::TDorvexTuner() : TBaseTuner(kTunerTypeDorvex) {
  // Each channel mirror is created here once, so Audio returns a constructed object for every
  // valid channel.
  for (auto& channel : audio_) channel = std::make_unique<TDorvexAudio>();
}

std::string TDorvexTuner::GetSubType() const {
  ReadGuard guard(Sync());
  return sub_type_;
}

void TDorvexTuner::SetSubType(std::string sub_type) {
  WriteGuard guard(Sync());
  sub_type_ = std::move(sub_type);
}

void TDorvexTuner::LoadFromIni(IniFile& ini, std::string_view id) {
  TBaseTuner::LoadFromIni(ini, id);
  // A missing SubType key reads as the plain satellite sub type.
  SetSubType(ini.ReadString(Section(id), kSubTypeIniKey, kDefaultSubType));
}

void TDorvexTuner::SaveToIni(IniFile& ini) {
  IniBatch batch(ini);
  TBaseTuner::SaveToIni(ini);
  ini.WriteString(SectionName(), kSubTypeIniKey, GetSubType());
  batch.Commit();
}

ItemList TDorvexTuner::GetPropertyList() const {
  ItemList list = TBaseTuner::GetPropertyList();
  list.SetValue(kSubTypeListKey, GetSubType());
  return list;
}

int TDorvexTuner::SetPropertyList(const ItemList* list, bool force) {
  if (TBaseTuner::SetPropertyList(list, force) != 0) return 1;
  // Runs only after the base accepted the list; a missing "Sub Type" keeps the current value. The
  // list key has a space, the INI key none.
  SetSubType(ValueDef(*list, kSubTypeListKey, GetSubType()));
  return 0;
}

void TDorvexTuner::TakeStored(const TElement& from) {
  TBaseTuner::TakeStored(from);
  // A from of another class makes the cast throw after the base part was already taken over.
  SetSubType(dynamic_cast<const TDorvexTuner&>(from).GetSubType());
}

void TDorvexTuner::ReceptionChanged() {
  // Sub number 0: the service ids are cached as one value per tuner.
  RemoveCachedValue(TunerPropertyOf(TunerPropertyId::kDorvexServiceIds).name, 0);
}

TDorvexAudio& TDorvexTuner::Audio(int channel) {
  // Channels count from 1 and the array from 0: channel 3 is audio_[2].
  if (channel < 1 || channel > kChannelCount) throw std::out_of_range("audio channel " + std::to_string(channel));
  return *audio_[channel - 1];
}

const TDorvexAudio& TDorvexTuner::Audio(int channel) const {
  // Reuses the checked lookup; nothing is modified through the cast.
  return const_cast<TDorvexTuner*>(this)->Audio(channel);
}

// ---- factory ----

TunerPtr CreateTuner(std::string_view type) {
  const std::string word = AsciiLower(type);
  if (word == kTunerTypeFerolo) return std::make_shared<TFeroloTuner>();
  if (word == kTunerTypeDorvex) return std::make_shared<TDorvexTuner>();
  return nullptr;
}

}  // namespace korvane
