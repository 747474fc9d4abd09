#include "server/booking_scheduler.h"

#include <algorithm>
#include <string>
#include <functional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "model/booking.h"
#include "model/global_lists.h"
#include "model/schedule.h"
#include "model/tuner.h"
#include "protocol/vocabulary.h"
#include "server/tcp_answer.h"
#include "platform/clock.h"
#include "platform/format_settings.h"

namespace korvane {
namespace {

std::vector<BookingPtr> BookingsOf(const std::vector<ElementPtr>& elements) {
  std::vector<BookingPtr> bookings;
  bookings.reserve(elements.size());
  for (const ElementPtr& element : elements) {
    if (auto booking = std::dynamic_pointer_cast<TBooking>(element)) bookings.push_back(std::move(booking));
  }
  return bookings;
}

// Sorts on a snapshot of every run: booking threads move runs while the pass
// sorts, and a comparator over live values would break the sort's order.
void SortByNextRun(std::vector<BookingPtr>& bookings) {
  struct Key {
    TTimeTable run;
    std::string id;
    BookingPtr booking;
  };
  std::vector<Key> keys;
  keys.reserve(bookings.size());
  for (BookingPtr& booking : bookings) keys.push_back({booking->TimeTable(), booking->Id(), std::move(booking)});
  std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
    return CompareNextRuns(a.run, a.id, b.run, b.id) < 0;
  });
  for (size_t i = 0; i < keys.size(); ++i) bookings[i] = std::move(keys[i].booking);
}

// The bookings that a tuner holds (runs, prepared or is stopping).
std::unordered_set<const TBooking*> HeldBookings() {
  std::unordered_set<const TBooking*> held;
  for (const ElementPtr& element : Tuners.Snapshot()) {
    const auto tuner = std::dynamic_pointer_cast<TBaseTuner>(element);
    if (!tuner) continue;
    auto links = tuner->LockBookings();
    for (const BookingPtr& booking : *links) held.insert(booking.get());
  }
  return held;
}

// The bookings that a pass may act on, judged by what they are now: a run
// that is due or about to be prepared, a run that has ended (rescheduled or
// deleted), or a booking that a tuner holds (it may have to be stopped).
// Every step of the pass leaves the others alone, so with thousands of
// bookings only these few are sorted and looked at closely.
std::vector<BookingPtr> BookingsToLookAt(const std::vector<ElementPtr>& elements,
                                         const std::unordered_set<const TBooking*>& held, TDateTime now,
                                         double prepare_time) {
  std::vector<BookingPtr> bookings;
  for (const ElementPtr& element : elements) {
    const auto* booking = dynamic_cast<const TBooking*>(element.get());
    if (!booking) continue;
    const TBooking::Outline outline = booking->GetOutline();
    const TTimeTable& run = outline.run;
    const bool begun = run.begin > 0 && run.begin <= now;
    const bool ended = run.end > 0 && run.end < now;
    const bool soon = now < run.begin && run.begin <= now + prepare_time;
    const bool due = begun && outline.active && (run.end > now || outline.IsAlert());
    const bool to_prepare = outline.active && (ended || soon);
    const bool to_delete = outline.delete_expired && run.end < now;
    if (due || to_prepare || to_delete || held.contains(booking)) {
      bookings.push_back(std::static_pointer_cast<TBooking>(element));
    }
  }
  return bookings;
}

}  // namespace

void TBookingScheduler::InitBookings() {
  {
    auto locked = Bookings.LockView();
    for (const BookingPtr& booking : BookingsOf(*locked)) booking->ComputeNextRun();
  }
  PushConflicts();
}

void TBookingScheduler::Pass(const Remover& remove) {
  const TDateTime now = Now();
  const std::unordered_set<const TBooking*> held = HeldBookings();
  bool changed = false;
  std::vector<BookingPtr> bookings;
  {
    auto locked = Bookings.LockView();
    bookings = BookingsToLookAt(*locked, held, now, PrepareTime());
    SortByNextRun(bookings);
    changed = StartAndPrepare(bookings, now);
  }
  std::vector<BookingPtr> ended;
  for (const BookingPtr& booking : bookings) {
    if (ShouldRemove(booking, now)) ended.push_back(booking);
  }
  if (!ended.empty() && remove(ended) > 0) changed = true;
  if (changed) PushConflicts();
}

bool TBookingScheduler::StartAndPrepare(const std::vector<BookingPtr>& bookings, TDateTime now) {
  const double prepare_time = PrepareTime();
  bool stopped = false;
  // Start pass. A booking without a next run has Begin 0: it is never
  // started or announced (an ended alert would otherwise fire on every pass).
  for (const BookingPtr& b : bookings) {
    const TTimeTable run = b->TimeTable();
    const bool active = b->IsActive();
    const TunerPtr tuner = b->GetTuner();
    if (run.begin > 0 && run.begin <= now && active && (run.end > now || b->IsAlert())) {
      if (b->IsAlert()) {
        AnnounceAlert(*b, run.begin, now);
        continue;
      }
      if (!tuner) continue;
      const int32_t state = b->GetState();
      if (state != bsRunning && state != bsStartFailed && b->CanStart()) b->StartAsync();
    }
    if (tuner && tuner->HasBooking(b) && (!active || run.end < now || run.begin > now + prepare_time)) {
      b->StopAsync();
      stopped = true;
    }
  }
  // Prepare pass: an ended run moves to the next one first.
  for (const BookingPtr& b : bookings) {
    if (!b->IsActive()) continue;
    TTimeTable run = b->TimeTable();
    if (run.end > 0 && run.end < now) {
      b->ComputeNextRun();
      run = b->TimeTable();
    }
    if (!(now < run.begin && run.begin <= now + prepare_time)) continue;
    const int32_t state = b->GetState();
    if (state == bsPrepared || state == bsPrepareFailed) continue;
    if (b->GetTuner() && b->CanStart()) b->PrepareAsync();
  }
  return stopped;
}

// An ended booking marked DeleteExpired goes once it is waiting again, no
// thread of it runs and no tuner holds it, and only when a fresh
// computation finds no further run: a deactivated repeating booking is not
// rescheduled by the prepare pass, so its old End says nothing about its
// future runs.
bool TBookingScheduler::ShouldRemove(const BookingPtr& booking, TDateTime now) const {
  if (!booking->GetFlag(TBooking::kDeleteExpired) || booking->GetState() != bsWaiting) return false;
  if (!(booking->TimeTable().end < now) || booking->IsRunning()) return false;
  const TunerPtr tuner = booking->GetTuner();
  if (tuner && tuner->HasBooking(booking)) return false;
  booking->ComputeNextRun();
  return !booking->TimeTable().HasRun();
}

bool HasEndedForGood(const TBooking& booking, TDateTime now) {
  return booking.GetFlag(TBooking::kDeleteExpired) && !ComputeRun(booking.Schedule(), now).HasRun();
}

void TBookingScheduler::AnnounceAlert(const TBooking& booking, TDateTime begin, TDateTime now) {
  if (begin < last_schupo_start_.load()) return;
  last_schupo_start_.store(begin);
  const std::string comment = booking.GetText(TElement::kComment);
  const std::string text = DefaultFormatSettings().DateTimeToText(now) + ": " + comment;
  SendNotification(vocab::kPushSchupo, Pairs(vocab::kKeyComment, text));
}

// Only bookings of one tuner whose runs overlap can conflict. The
// candidates are grouped by the hash of their tuner's id (a sort of
// numbers; the ids themselves are compared only for runs that overlap), and
// the pairs are reported in list order (i, then j). The list's lock is held
// throughout, so no booking is copied out.
TStringArray GetConflicts() {
  struct Candidate {
    size_t tuner_hash;
    size_t position;
    TDateTime begin, end;
    const TBooking* booking;
  };
  struct Found {
    size_t i, j;
    std::string text;
  };
  std::vector<Found> found;
  {
    auto locked = Bookings.LockView();
    std::vector<Candidate> candidates;
    candidates.reserve(locked->size());
    for (size_t position = 0; position < locked->size(); ++position) {
      const auto* booking = dynamic_cast<const TBooking*>((*locked)[position].get());
      if (!booking) continue;
      const TBooking::Outline outline = booking->GetOutline();
      const TTimeTable& run = outline.run;
      if (outline.IsAlert() || !outline.active || !run.computed || run.begin == 0 || run.end == 0) continue;
      candidates.push_back({std::hash<std::string>{}(outline.tuner_id), position, run.begin, run.end, booking});
    }
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& x, const Candidate& y) {
      return x.tuner_hash != y.tuner_hash ? x.tuner_hash < y.tuner_hash : x.position < y.position;
    });
    for (size_t group = 0, next = 0; group < candidates.size(); group = next) {
      next = group + 1;
      while (next < candidates.size() && candidates[next].tuner_hash == candidates[group].tuner_hash) ++next;
      for (size_t a = group; a < next; ++a) {
        for (size_t b = a + 1; b < next; ++b) {
          const Candidate& first = candidates[a];
          const Candidate& second = candidates[b];
          if (first.begin > second.end || second.begin > first.end) continue;
          if (!first.booking->ConflictsWith(*second.booking)) continue;  // compares the tuner ids too
          const bool swap = second.begin < first.begin;
          const std::string earlier = (swap ? second : first).booking->Id();
          const std::string later = (swap ? first : second).booking->Id();
          found.push_back({first.position, second.position, earlier + "," + later});
        }
      }
    }
  }
  std::sort(found.begin(), found.end(),
            [](const Found& x, const Found& y) { return std::pair(x.i, x.j) < std::pair(y.i, y.j); });
  TStringArray pairs = Pairs(vocab::kKeyCount, std::to_string(found.size()));
  for (size_t k = 0; k < found.size(); ++k) {
    pairs.push_back(vocab::ConflictKey(static_cast<int>(k + 1)));
    pairs.push_back(found[k].text);
  }
  return pairs;
}

void PushConflicts() { SendNotification(vocab::kPushConflicts, GetConflicts()); }

}  // namespace korvane
