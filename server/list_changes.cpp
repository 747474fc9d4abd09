#include "server/list_changes.h"

#include <string>

#include "model/com_interface.h"
#include "model/global_lists.h"
#include "protocol/line_format.h"
#include "protocol/vocabulary.h"
#include "platform/clock.h"
#include "platform/text_util.h"
#include "server/booking_scheduler.h"
#include "server/tuner_states.h"

namespace korvane {

size_t RemoveEndedBookings(CommitPath& commits, const std::vector<BookingPtr>& ended) {
  const TDateTime now = Now();
  size_t removed = 0;
  const CommitPath::Outcome outcome = commits.Commit([&](CommitPath::Draft& draft) {
    PendingList& pending = draft.Lists().Bookings();
    std::vector<BookingPtr> leaving;
    // The pass looked at the live bookings without the commit lock. The
    // pending list holds the live booking itself only while no change of
    // it waits for the disk, and then the booking's values are the ones
    // the removal stages on: they, not what the pass saw, decide.
    for (const BookingPtr& booking : ended) {
      if (pending.Holds(booking) && HasEndedForGood(*booking, now)) leaving.push_back(booking);
    }
    removed = leaving.size();
    if (leaving.empty()) return;
    Outbox lines;
    for (const BookingPtr& booking : leaving) {
      lines.Push(vocab::kPushDeleted,
                 Pairs(vocab::kKeyObject, vocab::kObjectBooking, vocab::kKeyObjectId, booking->Id()));
    }
    draft.Stage(
        [&] {
          for (const BookingPtr& booking : leaving) {
            draft.Remove(pending, booking);
            booking->EraseFromIni(draft.Ini());
          }
          draft.SaveList(pending);
        },
        [leaving](Outbox& lines) {
          std::vector<std::string> tuner_ids;
          for (const BookingPtr& booking : leaving) {
            booking->MarkDeleted();
            tuner_ids.push_back(booking->TunerId());
          }
          // Their tuners may be free now.
          TunerStateWatch tuners(tuner_ids);
          tuners.Settle();
          tuners.PushChanges(lines);
        },
        std::move(lines));
  });
  return outcome == CommitPath::Outcome::kStored ? removed : 0;
}

namespace {

// Whether a tuner of `tuners` has the id or the address of `found`.
bool AddressTaken(PendingList& tuners, const TBaseTuner& found) {
  const std::string id = found.Id();
  if (tuners.Find(id)) return true;
  for (const ElementPtr& element : tuners.Snapshot()) {
    const auto* tuner = dynamic_cast<const TBaseTuner*>(element.get());
    const InterfacePtr interface = tuner ? tuner->GetInterface() : nullptr;
    if (interface && EqualsIgnoreCase(interface->GetAddressId(), id)) return true;
  }
  return false;
}

}  // namespace

bool AddFoundTuner(CommitPath& commits, const TunerPtr& tuner) {
  const CommitPath::Outcome outcome = commits.Commit([&](CommitPath::Draft& draft) {
    PendingList& pending = draft.Lists().Tuners();
    if (AddressTaken(pending, *tuner)) return;
    draft.Stage(
        [&] {
          tuner->SaveToIni(draft.Ini());
          draft.Add(pending, tuner);
          draft.SaveList(pending);
        },
        [tuner](Outbox& lines) {
          lines.Push(vocab::kPushAdded,
                     Pairs(vocab::kKeyObject, vocab::kObjectTuner, vocab::kKeyObjectId, tuner->Id(),
                           vocab::kKeyLastChanged, tuner->GetText(TElement::kLastChanged), vocab::kKeyType,
                           tuner->GetTunerType()));
        });
  });
  return outcome == CommitPath::Outcome::kStored;
}

}  // namespace korvane
