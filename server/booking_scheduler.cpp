#include "server/booking_scheduler.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/booking.h"
#include "model/global_lists.h"
#include "model/tuner.h"
#include "server/server_ini.h"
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

}  // namespace

void TBookingScheduler::InitBookings() {
  {
    auto locked = Bookings.LockView();
    for (const BookingPtr& booking : BookingsOf(*locked)) booking->ComputeNextRun();
  }
  PushConflicts();
}

void TBookingScheduler::Pass(TServerIni& ini) {
  const TDateTime now = Now();
  bool changed = false;
  std::vector<BookingPtr> bookings;
  {
    auto locked = Bookings.LockView();
    bookings = BookingsOf(*locked);
    SortByNextRun(bookings);
    changed = StartAndPrepare(bookings, now);
  }
  for (const BookingPtr& booking : bookings) {
    if (!ShouldRemove(booking, now)) continue;
    Remove(booking, ini);
    changed = true;
  }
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

void TBookingScheduler::Remove(const BookingPtr& booking, TServerIni& ini) {
  if (!Bookings.Remove(booking)) return;  // a client deleted it meanwhile
  booking->MarkDeleted();
  const std::string id = booking->Id();
  SendNotification(vocab::kPushDeleted, Pairs(vocab::kKeyObject, vocab::kObjectBooking, vocab::kKeyObjectId, id));
  // The list first: a crash between the two writes leaves an unlisted
  // section behind, never a listed id without its section.
  ini.SaveListToIni(Bookings);
  booking->EraseFromIni(ini.Ini());
}

void TBookingScheduler::AnnounceAlert(const TBooking& booking, TDateTime begin, TDateTime now) {
  if (begin < last_schupo_start_.load()) return;
  last_schupo_start_.store(begin);
  const std::string comment = booking.GetText(TElement::kComment);
  const std::string text = DefaultFormatSettings().DateTimeToText(now) + ": " + comment;
  SendNotification(vocab::kPushSchupo, Pairs(vocab::kKeyComment, text));
}

TStringArray GetConflicts() {
  struct Candidate {
    size_t position;
    BookingPtr booking;
    TDateTime begin, end;
  };
  std::unordered_map<std::string, std::vector<Candidate>> by_tuner;
  {
    auto locked = Bookings.LockView();
    size_t position = 0;
    for (const BookingPtr& b : BookingsOf(*locked)) {
      const size_t i = position++;
      if (b->IsAlert() || !b->IsActive()) continue;
      const TTimeTable run = b->TimeTable();
      if (!run.computed || run.begin == 0 || run.end == 0) continue;
      by_tuner[b->TunerId()].push_back({i, b, run.begin, run.end});
    }
  }
  // Only bookings of one tuner whose runs overlap can conflict; the pairs
  // are reported in list order (i, then j).
  struct Found {
    size_t i, j;
    std::string text;
  };
  std::vector<Found> found;
  for (const auto& [tuner, candidates] : by_tuner) {
    for (size_t a = 0; a < candidates.size(); ++a) {
      for (size_t b = a + 1; b < candidates.size(); ++b) {
        const Candidate& first = candidates[a];
        const Candidate& second = candidates[b];
        if (first.begin > second.end || second.begin > first.end) continue;
        if (!first.booking->ConflictsWith(*second.booking)) continue;
        const bool swap = second.begin < first.begin;
        const std::string earlier = (swap ? second : first).booking->Id();
        const std::string later = (swap ? first : second).booking->Id();
        found.push_back({first.position, second.position, earlier + "," + later});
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
