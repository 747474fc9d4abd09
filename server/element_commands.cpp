#include "server/element_commands.h"

#include <algorithm>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "model/booking.h"
#include "model/global_lists.h"
#include "model/preset.h"
#include "model/tuner.h"
#include "protocol/vocabulary.h"
#include "server/tcp_answer.h"
#include "platform/ini_file.h"
#include "server/booking_scheduler.h"
#include "server/command_request.h"
#include "server/outbox.h"
#include "server/server_ini.h"
#include "server/tuner_states.h"

namespace korvane {
namespace {

using vocab::kKeyLastChanged;
using vocab::kKeyObject;
using vocab::kKeyObjectId;
using vocab::kKeyType;
using vocab::kObjectBooking;
using vocab::kObjectPreset;
using vocab::kObjectTuner;
using Draft = CommitPath::Draft;

// One answer line of a request.
struct Answer {
  int code;
  TStringArray pairs;
};

// One request of an element command with the store it changes and the log.
struct Request {
  Request(CommandRequest& command, ElementStore& store, ServiceLog& log)
      : command(command), store(store), log(log), stored_params(WithStoredValues(command.Params())) {}

  void Reply(int code, const TStringArray& pairs = {}) { command.Answer(code, pairs); }
  // The lines of a change of this request: its answer and its pushes.
  Outbox Lines() { return Outbox(command); }
  // Answers taken from the pending lists go out once what they rest on is
  // stored; when it is refused instead, the request runs again.
  void Hold(Draft& draft, const std::vector<Answer>& answers) {
    Outbox held = Lines();
    for (const Answer& answer : answers) held.Answer(answer.code, answer.pairs);
    draft.Hold(std::move(held));
  }
  void Hold(Draft& draft, int code) { Hold(draft, {{code, {}}}); }
  std::string Object() const { return command.ParamLower(kKeyObject); }
  std::string ObjectId() const { return command.ParamLower(kKeyObjectId); }
  // The element list as the ini file keeps its values, so what the server
  // serves from now on is what a restart reads back.
  const ItemList& Params() const { return stored_params; }
  // Runs `attempt` through the commit path; a change the disk refused
  // throws (the request is answered 400).
  void Commit(const CommitPath::Attempt& attempt) { store.Commits().Commit(attempt); }

  CommandRequest& command;
  ElementStore& store;
  ServiceLog& log;
  ItemList stored_params;
};

// A new preset or booking without id gets a random number below 10000.
std::string RandomId() {
  thread_local std::mt19937 generator{std::random_device{}()};
  return std::to_string(std::uniform_int_distribution<int>(0, 9999)(generator));
}

ElementPtr NewElement(const std::string& object, const std::string& type) {
  if (object == kObjectTuner) return CreateTuner(type);
  if (object == kObjectPreset) return CreatePreset(type);
  if (object == kObjectBooking) return std::make_shared<TBooking>();
  return nullptr;
}

std::string TypeWord(const TElement& element) {
  if (const auto* tuner = dynamic_cast<const TBaseTuner*>(&element)) return tuner->GetTunerType();
  if (const auto* preset = dynamic_cast<const TBasePreset*>(&element)) return preset->GetPresetType();
  return {};
}

// The bookings of a snapshot of a list.
std::vector<BookingPtr> BookingsOf(const std::vector<ElementPtr>& elements) {
  std::vector<BookingPtr> bookings;
  for (const ElementPtr& element : elements) {
    if (auto booking = std::dynamic_pointer_cast<TBooking>(element)) bookings.push_back(std::move(booking));
  }
  return bookings;
}

void PushChanged(Outbox& lines, std::string_view object, const TElement& element) {
  lines.Push(vocab::kPushChanged, Pairs(kKeyObject, object, kKeyObjectId, element.Id(), kKeyLastChanged,
                                        element.GetText(TElement::kLastChanged)));
}

void PushAdded(Outbox& lines, std::string_view object, const TElement& element, const std::string& type) {
  lines.Push(vocab::kPushAdded, Pairs(kKeyObject, object, kKeyObjectId, element.Id(), kKeyLastChanged,
                                      element.GetText(TElement::kLastChanged), kKeyType, type));
}

TStringArray StoredReply(const TElement& element) {
  return Pairs(kKeyObjectId, element.Id(), kKeyLastChanged, element.GetText(TElement::kLastChanged));
}

// Refuses a list the element can never take; true when it answered. The
// check reads the list as sent: an id or address with blanks at its ends
// is refused, never trimmed into another one.
bool RefuseBadList(Request& request, Draft& draft, const TElement& element, PendingList& list) {
  const std::string error = list.ListError(element, request.command.Params());
  if (error.empty()) return false;
  request.log.Log("Refused " + request.Object() + " list: " + error);
  request.Hold(draft, kCodeUnknownError);
  return true;
}

// ---- add ---------------------------------------------------------------------

// The tuner a booking names; none for another element.
std::vector<std::string> TunerOf(const ElementPtr& element) {
  if (const auto booking = std::dynamic_pointer_cast<TBooking>(element)) return {booking->TunerId()};
  return {};
}

// The tuners a change of a booking touched take free or booked from the
// bookings as the change left them.
void SettleTuners(Outbox& lines, const std::vector<std::string>& tuner_ids) {
  TunerStateWatch watch(tuner_ids);
  watch.Settle();
  watch.PushChanges(lines);
}

// Once the new element is live: a booking gets its next run, and its tuner
// may be booked now; then the answer and the pushes.
void FollowAdd(Outbox& lines, const ElementPtr& element, const std::string& object, const std::string& type) {
  if (auto booking = std::dynamic_pointer_cast<TBooking>(element)) {
    booking->ComputeNextRun();
    if (booking->GetState() == bsPrepared) booking->SetState(bsWaiting);
  }
  lines.Answer(kCodeOk, StoredReply(*element));
  PushAdded(lines, object, *element, type);
  SettleTuners(lines, TunerOf(element));
  lines.PushConflicts();
}

void Add(Request& request) {
  const std::string object = request.Object();
  const std::string type = object == kObjectBooking ? "" : request.command.ParamLower(kKeyType);
  if (!GetElementList(object) || !NewElement(object, type)) return request.Reply(kCodeUnknownCommand);
  std::string id = request.ObjectId();
  if (id.empty()) id = RandomId();
  if (!IsValidElementId(id)) return request.Reply(kCodeUnknownError);

  request.Commit([&](Draft& draft) {
    PendingList& list = *draft.Lists().Of(object);
    const ElementPtr element = NewElement(object, type);
    element->SetText(TElement::kId, id);
    if (RefuseBadList(request, draft, *element, list)) return;
    if (element->SetPropertyList(&request.Params(), false) != 0) return request.Reply(kCodeChanged);
    list.MakeIdUnique(*element);
    if (!list.IsIdUnique(*element)) return request.Hold(draft, kCodeUnknownError);
    draft.Stage(
        [&] {
          element->SaveToIni(draft.Ini());
          draft.Add(list, element);
          draft.SaveList(list);
        },
        [element, object, type](Outbox& lines) { FollowAdd(lines, element, object, type); }, request.Lines());
  });
}

// ---- del ---------------------------------------------------------------------

// The answers for the bookings of `bookings` that use `element` (a preset
// or a tuner): one line each.
std::vector<Answer> BookingsInTheWay(const TElement& element, PendingList& bookings) {
  const bool preset = dynamic_cast<const TBasePreset*>(&element) != nullptr;
  const bool tuner = dynamic_cast<const TBaseTuner*>(&element) != nullptr;
  const int code = preset ? kCodePresetInUse : kCodeTunerInUse;
  const std::string id = element.Id();
  std::vector<Answer> answers;
  for (const BookingPtr& booking : BookingsOf(bookings.Snapshot())) {
    if ((preset && booking->PresetId() == id) || (tuner && booking->TunerId() == id))
      answers.push_back({code, Pairs(kKeyObjectId, booking->Id())});
  }
  return answers;
}

// The booking leaves its tuner: a stop thread starts when none of its
// threads runs; one that still runs sees the deleted mark when it ends and
// releases the tuner then. The thread holds the booking meanwhile.
void RetireBooking(const BookingPtr& booking) {
  booking->MarkDeleted();
  booking->StopAsync();
}

// Once the element left the live list. The tuner of a deleted booking that
// holds no other booking may be free now (a running one is let go by its
// stop).
void FollowDel(Outbox& lines, const ElementPtr& gone, const std::string& object, const std::string& id) {
  if (auto booking = std::dynamic_pointer_cast<TBooking>(gone)) RetireBooking(booking);
  lines.Answer(kCodeOk, Pairs(kKeyObjectId, id));
  lines.Push(vocab::kPushDeleted, Pairs(kKeyObject, object, kKeyObjectId, id));
  SettleTuners(lines, TunerOf(gone));
  lines.PushConflicts();
}

void Del(Request& request) {
  const std::string object = request.Object();
  if (!GetElementList(object)) return request.Reply(kCodeUnknownCommand);
  const std::string id = request.ObjectId();

  request.Commit([&](Draft& draft) {
    PendingList& list = *draft.Lists().Of(object);
    const ElementPtr element = list.Find(id);
    if (!element) return request.Hold(draft, kCodeNotFound);
    const std::vector<Answer> in_the_way = BookingsInTheWay(*element, draft.Lists().Bookings());
    if (!in_the_way.empty()) return request.Hold(draft, in_the_way);
    const ElementPtr gone = list.LiveOf(element);
    draft.Stage(
        [&] {
          draft.Remove(list, element);
          element->EraseFromIni(draft.Ini());
          draft.SaveList(list);
        },
        [gone, object, id](Outbox& lines) { FollowDel(lines, gone, object, id); }, request.Lines());
  });
}

// ---- write -------------------------------------------------------------------

// The links of a booking before the list was applied, as stored.
struct BookingBefore {
  std::string tuner_id;
  std::string preset_id;

  static BookingBefore Of(const ElementPtr& element) {
    const auto booking = std::dynamic_pointer_cast<TBooking>(element);
    if (!booking) return {};
    return {booking->TunerId(), booking->PresetId()};
  }
};

// A tuner or preset that changed its id takes its bookings along; they are
// saved in the same commit as the element, so the file never holds a
// booking that names an id that is gone. The live bookings that move.
std::vector<ElementPtr> RelinkBookings(Draft& draft, bool tuner, const std::string& old_id,
                                       const std::string& new_id) {
  const int link = tuner ? TBooking::kTunerId : TBooking::kPresetId;
  PendingList& bookings = draft.Lists().Bookings();
  std::vector<ElementPtr> relinked;
  for (const BookingPtr& booking : BookingsOf(bookings.Snapshot())) {
    if ((tuner ? booking->TunerId() : booking->PresetId()) != old_id) continue;
    const auto copy = std::static_pointer_cast<TBooking>(booking->CloneStored());
    copy->SetLinkId(link, new_id);
    relinked.push_back(bookings.LiveOf(booking));
    draft.Replace(bookings, booking, copy);
    copy->SaveToIni(draft.Ini());
  }
  return relinked;
}

// Every booking of a preset that was written gets its next run again.
void RescheduleBookingsOf(const std::string& preset_id) {
  for (const BookingPtr& booking : BookingsOf(Bookings.Snapshot())) {
    if (booking->PresetId() == preset_id) booking->ComputeNextRun();
  }
}

// A booking moved to another tuner or preset while it was not waiting is
// set back to waiting and leaves the tuner it was linked to, which then
// finds its own state again. The state is the server's own: the booking
// kept it when it took the client's values. Whatever the booking was, the
// tuner it named and the one it names now take free or booked from the
// bookings as they are now.
void ResettleBooking(Outbox& lines, const BookingPtr& booking, const BookingBefore& before) {
  TunerStateWatch tuners({before.tuner_id, booking->TunerId()});
  booking->ComputeNextRun();
  const bool moved = booking->TunerId() != before.tuner_id || booking->PresetId() != before.preset_id;
  const auto old_tuner = std::dynamic_pointer_cast<TBaseTuner>(FindElement(before.tuner_id, Tuners));
  const bool linked = old_tuner && old_tuner->HasBooking(booking);
  if (moved && (booking->GetState() != bsWaiting || linked)) {
    booking->SetState(bsWaiting);
    lines.Push(vocab::kPushBookingState, BookingStatePairs(booking->Id(), bsWaiting));
    if (old_tuner) {
      old_tuner->RemoveBooking(booking);
      old_tuner->UpdateState(Bookings);
    }
  }
  tuners.Settle();
  tuners.PushChanges(lines);
  lines.PushConflicts();
}

// Once the live element took a write: what follows from it (next runs, the
// tuner a booking left), the answer and the pushes.
void FollowWrite(Outbox& lines, const std::string& object, const std::string& old_id, const ElementPtr& written,
                 const std::vector<ElementPtr>& relinked, const BookingBefore& before) {
  const std::string new_id = written->Id();
  lines.Answer(kCodeOk, StoredReply(*written));
  if (new_id != old_id) {
    lines.Push(vocab::kPushDeleted, Pairs(kKeyObject, object, kKeyObjectId, old_id));
    PushAdded(lines, object, *written, TypeWord(*written));
  } else {
    PushChanged(lines, object, *written);
  }
  for (const ElementPtr& moved : relinked) PushChanged(lines, kObjectBooking, *moved);
  if (object == kObjectPreset) RescheduleBookingsOf(new_id);
  if (const auto booking = std::dynamic_pointer_cast<TBooking>(written)) ResettleBooking(lines, booking, before);
}

void Write(Request& request) {
  const std::string object = request.Object();
  if (!GetElementList(object)) return request.Reply(kCodeUnknownCommand);
  const std::string old_id = request.ObjectId();

  request.Commit([&](Draft& draft) {
    PendingList& list = *draft.Lists().Of(object);
    const ElementPtr element = list.Find(old_id);
    if (!element) return request.Hold(draft, kCodeNotFound);
    if (RefuseBadList(request, draft, *element, list)) return;
    const ElementPtr copy = element->CloneStored();
    if (copy->SetPropertyList(&request.Params(), false) != 0) return request.Hold(draft, kCodeChanged);
    // What the live element holds when it takes the copy: the changes
    // staged before this one are stored by then.
    const BookingBefore before = BookingBefore::Of(element);
    const ElementPtr written = list.LiveOf(element);
    auto relinked = std::make_shared<std::vector<ElementPtr>>();
    draft.Stage(
        [&] {
          IniFile& ini = draft.Ini();
          ini.EraseSection(element->SectionName());
          draft.Replace(list, element, copy);
          list.MakeIdUnique(*copy);
          copy->SaveToIni(ini);
          if (copy->Id() == old_id) return;
          draft.SaveList(list);
          if (object != kObjectBooking) *relinked = RelinkBookings(draft, object == kObjectTuner, old_id, copy->Id());
        },
        [object, old_id, written, relinked, before](Outbox& lines) {
          FollowWrite(lines, object, old_id, written, *relinked, before);
        },
        request.Lines());
  });
}

// ---- reading commands --------------------------------------------------------
// They answer from the live lists, which hold what the disk holds, under
// the read side of the server lock: never a change the disk may refuse,
// and never after a wait for the disk.

// An unknown Object word is answered 401 here too, so the client does not
// wait for a reply that never comes.
void Read(Request& request) {
  ElementList* list = GetElementList(request.Object());
  if (!list) return request.Reply(kCodeUnknownCommand);
  ItemList properties;
  {
    ReadGuard read(request.store.ServerLock());
    const ElementPtr element = FindElement(request.ObjectId(), *list);
    if (!element) return request.Reply(kCodeNotFound);
    properties = element->GetPropertyList();
  }
  request.command.Answer(kCodeOk, {}, &properties);
}

void GetTimestamp(Request& request) {
  ElementList* list = GetElementList(request.Object());
  if (!list) return request.Reply(kCodeUnknownCommand);
  std::string stamp;
  {
    ReadGuard read(request.store.ServerLock());
    const ElementPtr element = FindElement(request.ObjectId(), *list);
    if (!element) return request.Reply(kCodeNotFound);
    stamp = element->GetText(TElement::kLastChanged);
  }
  request.Reply(kCodeOk, Pairs(kKeyLastChanged, stamp));
}

void GetIds(Request& request) {
  ElementList* list = GetElementList(request.Object());
  if (!list) return request.Reply(kCodeUnknownCommand);
  TStringArray ids;
  {
    ReadGuard read(request.store.ServerLock());
    ids = GetIdList(*list);
  }
  request.Reply(kCodeOk, ids);
}

void AnswerConflicts(Request& request) {
  TStringArray conflicts;
  {
    ReadGuard read(request.store.ServerLock());
    conflicts = GetConflicts();
  }
  request.Reply(kCodeOk, conflicts);
}

using CommandBody = void (*)(Request&);

}  // namespace

void RegisterElementCommands(CommandRegistry& commands, ElementStore& store, ServiceLog& log) {
  const struct {
    std::string_view word;
    CommandBody body;
  } bodies[] = {
      {vocab::kCmdAdd, Add},
      {vocab::kCmdDel, Del},
      {vocab::kCmdWrite, Write},
      {vocab::kCmdRead, Read},
      {vocab::kCmdGetIds, GetIds},
      {vocab::kCmdGetTimestamp, GetTimestamp},
      {vocab::kCmdGetConflicts, AnswerConflicts},
  };
  for (const auto& entry : bodies) {
    const CommandBody body = entry.body;
    commands.SetHandler(entry.word, RequestHandler(log, entry.word, [&store, &log, body](CommandRequest& command) {
                          Request request{command, store, log};
                          body(request);
                        }));
  }
}

}  // namespace korvane
