#pragma once
// Tuners: one physical receiver each.
//  - TBaseTuner: how the tuner is reached (its interface, shared with every
//    thread that talks to the tuner), what the server knows of it (state,
//    blocked flag, bookings running on it, a cache of recently read or
//    written values) and, in the client, the mirror of its live settings.
//  - TFeroloTuner adds the RDS data, TDorvexTuner the sub type and the
//    mirror of its three audio channels.
// The class fixes the type word. The server owns the state: on the server a
// client's list never changes it (see model_side.h).
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/dorvex_audio.h"
#include "model/element.h"
#include "model/rds.h"
#include "model/tuner_cache.h"
#include "protocol/vocabulary.h"
#include "platform/rw_lock.h"
#include "platform/thread_list.h"

namespace korvane {

class TComInterface;
class TBooking;
using InterfacePtr = std::shared_ptr<TComInterface>;
using BookingPtr = std::shared_ptr<TBooking>;
using BookingLinks = ThreadList<BookingPtr>;

inline constexpr std::string_view kTunerTypeFerolo = vocab::kTypeFerolo;
inline constexpr std::string_view kTunerTypeDorvex = vocab::kTypeDorvex;
// Sub types of a satellite tuner ("Sub Type"): "dorvexa" has no RF and
// demodulator control.
inline constexpr std::string_view kSubTypeDorvex = "dorvex";
inline constexpr std::string_view kSubTypeDorvexA = "dorvexa";
inline constexpr std::string_view kTunerTypeMismatch = "Tuner type does not match INI-Value!";

enum TunerState : int32_t {
  kTunerFree = 0,         // no active booking ahead
  kTunerBooked = 1,       // an active booking's next run ends in the future
  kTunerPrepared = 2,     // a booking's values were written into the tuner
  kTunerRunning = 3,      // a booking was started on the tuner
  kTunerUnreachable = 4,  // initial, after loading and after a failed access
};

class TBaseTuner;
// The tuner class of a type word (any case); null for another word.
std::shared_ptr<TBaseTuner> CreateTuner(std::string_view type);

class TBaseTuner : public TElement {
 public:
  ~TBaseTuner() override;

  // Type word, fixed by the class (read without lock).
  const std::string& GetTunerType() const { return tuner_type_; }

  // ---- interface and state ----
  // A thread that talks to the tuner keeps the copy for the whole exchange;
  // a new interface set meanwhile never frees the one it uses.
  InterfacePtr GetInterface() const;
  void SetInterface(InterfacePtr interface);
  // What an exchange through `used` (the interface the caller took from the
  // tuner before it; null when it had none) learnt belongs to the tuner
  // only while the tuner is still reached that way: the same road and
  // address (its id or name may have changed meanwhile). Then `take_in`
  // runs, alone among the take-ins of this tuner, and a new interface
  // (SetInterface, TakeStored, SetPropertyList) waits until it is done;
  // true. False, and nothing runs, when the tuner is reached another way by
  // now: the values and the reachability of the address it left are not
  // the tuner's.
  bool TakeIn(const TComInterface* used, const std::function<void()>& take_in);
  // Takes the tuner out of `list` in one step against a take-in: a take-in
  // under way ends first, and a later one finds the tuner no longer listed.
  // False when the list did not hold it.
  bool RemoveFrom(ElementList& list);
  // Take-ins under way and changes of the road waiting for one (tests: a
  // thread that must wait for a take-in is seen waiting).
  uint32_t RoadHoldersForTest() const { return road_.WritersInLine(); }
  int32_t GetState() const;
  void SetState(int32_t state);  // state 4 clears the value cache
  bool GetBlocked() const;
  void SetBlocked(bool blocked);
  // The interface's text of a device error code; without an interface the
  // text of the interface layer's own codes.
  std::string GetErrorText(int code) const;
  // Free (0) or booked (1) from the bookings of this tuner, when no booking
  // is linked; the tuner's active bookings ahead are set back to waiting.
  // Defined with the bookings.
  void UpdateState(ElementList& bookings);
  // Free (0) or booked (1, `booked_ahead`: an active booking ahead names
  // the tuner, see TunersBookedAhead), when no booking is linked and the
  // tuner can be reached (an unreachable tuner finds its state when it
  // answers again). True when the state changed.
  bool SettleFreeOrBooked(bool booked_ahead);

  // ---- bookings started or prepared on the tuner ----
  void AddBooking(const BookingPtr& booking);  // a linked booking is not added twice
  void RemoveBooking(const BookingPtr& booking);
  bool HasBooking(const BookingPtr& booking) const;
  size_t LinkedBookingCount() const;
  bool IsIdle() const { return LinkedBookingCount() == 0; }
  // The links, locked while the returned guard lives.
  BookingLinks::Locked LockBookings() const { return linked_bookings_.Lock(); }
  // Whether `booking` may start now. Defined with the bookings.
  bool CanStartBooking(const TBooking& booking) const;

  // ---- value cache ----
  // "property=<property> subproperty=<sub_nr>", lower case. sub_nr is the
  // tuner preset (0 = live settings) of an FM value or the audio channel of
  // a satellite channel value (0 for the others).
  static std::string CacheKey(std::string_view property, int sub_nr);
  // The key of a tuner property request: its "Property" and its "PresetId"
  // when above 0, else its "Channel".
  static std::string RequestCacheKey(const ItemList& request);
  // The stored text when an entry for key exists and is younger than
  // max_age days (any age when max_age < 0); false and "" otherwise.
  bool GetCachedValue(std::string_view key, std::string& value, double max_age) const;
  void PutCachedValue(std::string_view key, std::string value);
  // The state of the entry for key now (see TCacheStamp).
  TCacheStamp CacheStamp(std::string_view key) const;
  // Stores the value only while the entry is still in the state `found`
  // (no store, removal or emptying since); true when stored.
  bool PutCachedValueIf(std::string_view key, std::string value, TCacheStamp found);
  void RemoveCachedValue(std::string_view key);
  void CacheValue(std::string_view property, int sub_nr, std::string value);
  void CacheIntValue(std::string_view property, int sub_nr, int32_t number);
  void RemoveCachedValue(std::string_view property, int sub_nr);
  void ClearCache();
  bool HasCache() const;  // false until the first store and after ClearCache

  // ---- element ----
  void LoadFromIni(IniFile& ini, std::string_view id) override;
  void SaveToIni(IniFile& ini) override;
  ItemList GetPropertyList() const override;
  // Refuses (1, nothing changed) a list whose "Type" names another family
  // or whose "ComType" is unknown; the interface is always replaced by the
  // one InterfaceFromList gives.
  int SetPropertyList(const ItemList* list, bool force) override;
  // The road a list names: its "ComType"; when it leaves the key out, the
  // road of the tuner's interface (a missing key keeps its value), and
  // "vek" for a tuner without interface.
  std::string ListComType(const ItemList& list) const;
  // A new interface of ListComType with the list's address keys, the
  // present interface giving the defaults of the keys the list leaves out;
  // null for an unknown road.
  std::unique_ptr<TComInterface> InterfaceFromList(const ItemList& list) const;
  // A colliding tuner takes its interface's address id.
  bool MakeIdUnique(ElementList& list) override;
  // Shares the interface of `from`; the cached values go when the address
  // changes, as with a list.
  void TakeStored(const TElement& from) override;
  // False when the list carries a "Type" of another family.
  bool AcceptsTypeOf(const ItemList& list) const;

  // Called after a reception setting was written (successful or not).
  virtual void ReceptionChanged() {}
  // Called when the tuner is reached at another address: what was learnt
  // from the device at the old one goes (the value cache; an FM tuner's
  // RDS data).
  virtual void ForgetDevice() { ClearCache(); }
  // Called after the tuner preset `preset_nr` became the live settings.
  virtual void PresetRecalled(int /*preset_nr*/) {}
  // The tuner preset in which bookings stage their values; 0: bookings
  // write the live settings.
  virtual int BookingPresetNr() const = 0;

  // Client mirror (client main thread only): station name last read from
  // or written to the tuner.
  std::string LiveName;

 protected:
  explicit TBaseTuner(std::string_view tuner_type);
  ElementPtr NewOfSameClass() const override { return CreateTuner(tuner_type_); }
  std::string Section(std::string_view id) const { return Kind() + "_" + std::string(id); }

 private:
  // The entry for key changed: its stamp moves on. Write lock held.
  void StampChangeLocked(std::string_view key);

  const std::string tuner_type_;
  // Its write side is held while the tuner gets a new interface or leaves
  // its list, and by a take-in: kept apart from the element's lock, since a
  // take-in reaches for the bookings' list and locks.
  mutable RwLock road_;
  InterfacePtr interface_;
  int32_t state_ = kTunerUnreachable;
  int32_t blocked_ = 0;
  std::unique_ptr<TTunerValueCache> cache_;
  // The stamps of the cache entries (TCacheStamp): the last change of each
  // key since the cache was last emptied, and that emptying.
  uint64_t cache_changes_ = 0;
  uint64_t cache_emptied_at_ = 0;
  std::map<std::string, uint64_t, std::less<>> cache_key_changed_at_;
  mutable BookingLinks linked_bookings_;
};

using TunerPtr = std::shared_ptr<TBaseTuner>;

// Which of the tuners `tuner_ids` an active booking of `bookings` names
// whose next run ends after now, in one look at the bookings; the bookings
// keep their states. Defined with the bookings.
std::vector<bool> TunersBookedAhead(ElementList& bookings, const std::vector<std::string>& tuner_ids);

// FM tuner with RDS.
class TFeroloTuner : public TBaseTuner {
 public:
  TFeroloTuner();

  TRds& Rds() { return rds_; }
  const TRds& Rds() const { return rds_; }

  // Each cached value of the tuner preset becomes the cached live value;
  // a live value whose preset value is not cached is dropped.
  void PresetRecalled(int preset_nr) override;
  // The RDS data go with the cached values.
  void ForgetDevice() override;
  // The interface's (bus 64, SNMP 0); 0 without interface.
  int BookingPresetNr() const override;

  // Client mirror of the live settings.
  int32_t LiveFrequency = -1;
  int32_t LiveInput = -1;
  int32_t LiveIfMpx = -1;
  int32_t LiveStereoTreshhold = -1;
  bool LiveTestTone = false;

 private:
  TRds rds_;
};

// Satellite tuner; "dorvexa" is the sub type without RF and demodulator
// control.
class TDorvexTuner : public TBaseTuner {
 public:
  static constexpr int kChannelCount = 3;

  TDorvexTuner();

  std::string GetSubType() const;
  void SetSubType(std::string sub_type);

  void LoadFromIni(IniFile& ini, std::string_view id) override;
  void SaveToIni(IniFile& ini) override;
  ItemList GetPropertyList() const override;
  int SetPropertyList(const ItemList* list, bool force) override;
  void TakeStored(const TElement& from) override;
  // Drops the cached "service ids": they depend on the reception.
  void ReceptionChanged() override;
  int BookingPresetNr() const override { return 0; }

  // Client mirror of channel 1..3; another number throws std::out_of_range.
  TDorvexAudio& Audio(int channel);
  const TDorvexAudio& Audio(int channel) const;

  // Client mirror of the live settings.
  int32_t LiveFrequency = 0;
  int32_t LiveLoFrequency = 0;
  int32_t LiveLnb = 0;
  int32_t LivePolarisation = 0;
  int32_t LiveDemodMode = 0;
  int32_t LiveDemodRate = 0;
  int32_t LiveDemodPunctureRate = 0;

 private:
  std::string sub_type_{kSubTypeDorvex};
  std::array<std::unique_ptr<TDorvexAudio>, kChannelCount> audio_;
};

}  // namespace korvane
