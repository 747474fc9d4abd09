#pragma once
// TunerFindings: what one exchange with a tuner learnt, as a value. A tuner
// request, a poll or scan probe, and a booking thread each fill one while
// they talk to the tuner, without any lock of the lists, and hand it to the
// take-in (tuner_take_in.h), the one place where it goes into the tuner:
// each part is checked there against the tuner as it is then, and the
// pushes it decides are made there.
//
// Every value carries the state of the cache entry it rests on (the stamp
// taken before the exchange), the RDS data the stamps of the groups the
// copy started from: what changed meanwhile (a set, a retune, a newer read,
// another address) wins over what the exchange saw before it.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/rds.h"
#include "model/tuner.h"

namespace korvane {

class TunerFindings {
 public:
  // A value the tuner reported: cached while its entry is as it was found.
  struct ReadValue {
    std::string key;
    std::string value;
    TCacheStamp found;
  };
  // A value the tuner took. Cached while its entry is as it was found
  // before the write; otherwise the entry goes (another write or read came
  // between, in an order the server cannot tell), so the next get asks the
  // tuner. Pushed as "changed" with the tuner preset and the audio channel
  // given (an empty one is left out) unless `pushed` is false.
  struct WrittenValue {
    std::string key;
    std::string value;
    TCacheStamp found;
    bool pushed = true;
    std::string property{};
    std::string preset_id{};
    std::string channel{};
  };
  // The RDS data a read brought up to date in a copy of the tuner's.
  struct RdsRead {
    std::unique_ptr<TRds> data;
    TRdsStamps started;
  };
  // What a booking did to the tuner's state.
  enum class Booking { kNone, kPrepared, kStarted };

  // The tuner answered (true) or cannot be reached (false).
  void Reached(bool reachable) { reachable_ = reachable; }
  void Read(std::string key, std::string value, TCacheStamp found);
  void Wrote(WrittenValue written) { written_.push_back(std::move(written)); }
  void ReadRds(RdsRead read) { rds_ = std::move(read); }
  // After a new frequency or input (whether the tuner took it or not): the
  // next RDS read refreshes both groups.
  void RdsReadAgain() { rds_read_again_ = true; }
  // After a reception setting was written (whether the tuner took it or
  // not): the tuner's ReceptionChanged.
  void ReceptionChanged() { reception_changed_ = true; }
  // The tuner preset became the live settings; pushed as "recalled".
  void Recalled(int preset_nr) { recalled_ = preset_nr; }
  void BookingDid(Booking booking) { booking_ = booking; }

  const std::optional<bool>& Reachable() const { return reachable_; }
  const std::vector<ReadValue>& Reads() const { return reads_; }
  const std::vector<WrittenValue>& Written() const { return written_; }
  const std::optional<RdsRead>& Rds() const { return rds_; }
  bool RdsToReadAgain() const { return rds_read_again_; }
  bool ReceptionWasChanged() const { return reception_changed_; }
  const std::optional<int>& RecalledPreset() const { return recalled_; }
  Booking BookingAction() const { return booking_; }

 private:
  std::optional<bool> reachable_;
  std::vector<ReadValue> reads_;
  std::vector<WrittenValue> written_;
  std::optional<RdsRead> rds_;
  bool rds_read_again_ = false;
  bool reception_changed_ = false;
  std::optional<int> recalled_;
  Booking booking_ = Booking::kNone;
};

inline void TunerFindings::Read(std::string key, std::string value, TCacheStamp found) {
  reads_.push_back({std::move(key), std::move(value), found});
}

}  // namespace korvane
