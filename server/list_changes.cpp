#include "server/list_changes.h"

#include <string>

#include "model/com_interface.h"
#include "model/global_lists.h"
#include "protocol/line_format.h"
#include "protocol/vocabulary.h"
#include "platform/clock.h"
#include "platform/text_util.h"
#include "server/booking_scheduler.h"
#include "server/tcp_answer.h"

namespace korvane {

size_t RemoveEndedBookings(CommitPath& commits, const std::vector<BookingPtr>& ended) {
  const TDateTime now = Now();
  std::vector<BookingPtr> removed;
  commits.Commit([&](CommitPath::Draft& draft) {
    ElementList& pending = draft.Lists().Bookings();
    std::vector<BookingPtr> leaving;
    // The pass looked at the live bookings without the commit lock. The
    // pending list holds the live booking itself only while no change of
    // it waits for the disk, and then the booking's values are the ones
    // the removal stages on: they, not what the pass saw, decide.
    for (const BookingPtr& booking : ended) {
      if (pending.Contains(booking) && HasEndedForGood(*booking, now)) leaving.push_back(booking);
    }
    if (leaving.empty()) return;
    draft.Stage(
        [&] {
          for (const BookingPtr& booking : leaving) {
            pending.Remove(booking);
            booking->EraseFromIni(draft.Ini());
          }
          draft.SaveList(pending);
        },
        [&removed, leaving] {
          for (const BookingPtr& booking : leaving) {
            if (!Bookings.Remove(booking)) continue;
            booking->MarkDeleted();
            removed.push_back(booking);
          }
        },
        [&removed] {
          for (const BookingPtr& booking : removed) {
            SendNotification(vocab::kPushDeleted, Pairs(vocab::kKeyObject, vocab::kObjectBooking,
                                                        vocab::kKeyObjectId, booking->Id()));
          }
        });
  });
  return removed.size();
}

namespace {

// Whether a tuner of `tuners` has the id or the address of `found`.
bool AddressTaken(ElementList& tuners, const TBaseTuner& found) {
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
  bool added = false;
  commits.Commit([&](CommitPath::Draft& draft) {
    ElementList& pending = draft.Lists().Tuners();
    if (AddressTaken(pending, *tuner)) return;
    draft.Stage(
        [&] {
          tuner->SaveToIni(draft.Ini());
          pending.Add(tuner);
          draft.SaveList(pending);
        },
        [&added, tuner] {
          Tuners.Add(tuner);
          added = true;
        },
        [tuner] {
          SendNotification(vocab::kPushAdded,
                           Pairs(vocab::kKeyObject, vocab::kObjectTuner, vocab::kKeyObjectId, tuner->Id(),
                                 vocab::kKeyLastChanged, tuner->GetText(TElement::kLastChanged), vocab::kKeyType,
                                 tuner->GetTunerType()));
        });
  });
  return added;
}

}  // namespace korvane
