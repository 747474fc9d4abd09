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
#include "server/element_list_check.h"
#include "server/booking_scheduler.h"
#include "server/command_request.h"
#include "server/server_ini.h"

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
  // Answers taken from the pending lists go out once what they rest on is
  // stored; when it is refused instead, the request runs again.
  void Hold(Draft& draft, std::vector<Answer> answers) {
    draft.Hold([this, answers = std::move(answers)] {
      for (const Answer& answer : answers) Reply(answer.code, answer.pairs);
    });
  }
  void Hold(Draft& draft, int code) { Hold(draft, {{code, {}}}); }
  void Push(std::string_view name, TStringArray pairs) { command.Push(name, std::move(pairs)); }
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

std::vector<BookingPtr> BookingsOf(ElementList& list) {
  std::vector<BookingPtr> bookings;
  for (const ElementPtr& element : list.Snapshot()) {
    if (auto booking = std::dynamic_pointer_cast<TBooking>(element)) bookings.push_back(std::move(booking));
  }
  return bookings;
}

void PushConflictList(Request& request) { request.Push(vocab::kPushConflicts, GetConflicts()); }

void PushChanged(Request& request, std::string_view object, const TElement& element) {
  request.Push(vocab::kPushChanged, Pairs(kKeyObject, object, kKeyObjectId, element.Id(), kKeyLastChanged,
                                          element.GetText(TElement::kLastChanged)));
}

void PushAdded(Request& request, std::string_view object, const TElement& element, const std::string& type) {
  request.Push(vocab::kPushAdded, Pairs(kKeyObject, object, kKeyObjectId, element.Id(), kKeyLastChanged,
                                        element.GetText(TElement::kLastChanged), kKeyType, type));
}

TStringArray StoredReply(const TElement& element) {
  return Pairs(kKeyObjectId, element.Id(), kKeyLastChanged, element.GetText(TElement::kLastChanged));
}

// Refuses a list the element can never take; true when it answered. The
// check reads the list as sent: an id or address with blanks at its ends
// is refused, never trimmed into another one.
bool RefuseBadList(Request& request, Draft& draft, const TElement& element, ElementList& list) {
  const std::string error = ElementListError(element, request.command.Params(), list);
  if (error.empty()) return false;
  request.log.Log("Refused " + request.Object() + " list: " + error);
  request.Hold(draft, kCodeUnknownError);
  return true;
}

// ---- add ---------------------------------------------------------------------

void Add(Request& request) {
  const std::string object = request.Object();
  ElementList* live = GetElementList(object);
  const std::string type = object == kObjectBooking ? "" : request.command.ParamLower(kKeyType);
  if (!live || !NewElement(object, type)) return request.Reply(kCodeUnknownCommand);
  std::string id = request.ObjectId();
  if (id.empty()) id = RandomId();
  if (!IsValidElementId(id)) return request.Reply(kCodeUnknownError);

  request.Commit([&](Draft& draft) {
    ElementList& list = *draft.Lists().Of(object);
    const ElementPtr element = NewElement(object, type);
    element->SetText(TElement::kId, id);
    if (RefuseBadList(request, draft, *element, list)) return;
    if (element->SetPropertyList(&request.Params(), false) != 0) return request.Reply(kCodeChanged);
    element->MakeIdUnique(list);
    if (!element->IsIdUnique(list)) return request.Hold(draft, kCodeUnknownError);
    draft.Stage(
        [&] {
          element->SaveToIni(draft.Ini());
          list.Add(element);
          draft.SaveList(list);
        },
        [live, element] { live->Add(element); },
        [&request, element, object, type] {
          if (auto booking = std::dynamic_pointer_cast<TBooking>(element)) {
            booking->ComputeNextRun();
            if (booking->GetState() == bsPrepared) booking->SetState(bsWaiting);
          }
          request.Reply(kCodeOk, StoredReply(*element));
          PushAdded(request, object, *element, type);
          PushConflictList(request);
        });
  });
}

// ---- del ---------------------------------------------------------------------

// The answers for the bookings of `bookings` that use `element` (a preset
// or a tuner): one line each.
std::vector<Answer> BookingsInTheWay(const TElement& element, ElementList& bookings) {
  const bool preset = dynamic_cast<const TBasePreset*>(&element) != nullptr;
  const bool tuner = dynamic_cast<const TBaseTuner*>(&element) != nullptr;
  const int code = preset ? kCodePresetInUse : kCodeTunerInUse;
  const std::string id = element.Id();
  std::vector<Answer> answers;
  for (const BookingPtr& booking : BookingsOf(bookings)) {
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

void Del(Request& request) {
  const std::string object = request.Object();
  ElementList* live = GetElementList(object);
  if (!live) return request.Reply(kCodeUnknownCommand);

  request.Commit([&](Draft& draft) {
    ElementList& list = *draft.Lists().Of(object);
    const ElementPtr element = FindElement(request.ObjectId(), list);
    if (!element) return request.Hold(draft, kCodeNotFound);
    std::vector<Answer> in_the_way = BookingsInTheWay(*element, draft.Lists().Bookings());
    if (!in_the_way.empty()) return request.Hold(draft, std::move(in_the_way));
    const ElementPtr target = draft.Lists().LiveOf(element);
    draft.Stage(
        [&] {
          list.Remove(element);
          element->EraseFromIni(draft.Ini());
          draft.SaveList(list);
        },
        [live, target] { live->Remove(target); },
        [&request, target, object] {
          if (auto booking = std::dynamic_pointer_cast<TBooking>(target)) RetireBooking(booking);
          const std::string id = request.ObjectId();
          request.Reply(kCodeOk, Pairs(kKeyObjectId, id));
          request.Push(vocab::kPushDeleted, Pairs(kKeyObject, object, kKeyObjectId, id));
          PushConflictList(request);
        });
  });
}

// ---- write -------------------------------------------------------------------

// A changed copy of a pending element and the live element that takes its
// values once the change is stored.
struct ChangedCopy {
  ElementPtr copy;
  ElementPtr target;

  // With the server's write lock held, once stored.
  void TakeOver(PendingLists& lists, ElementList& pending) const {
    target->TakeStored(*copy);
    lists.Stored(pending, copy);
  }
};

// What a booking was before the list was applied. The state is the
// server's own; a client's copy never changes it.
struct BookingBefore {
  std::string tuner_id;
  std::string preset_id;
  int32_t state = bsWaiting;

  static BookingBefore Of(const ElementPtr& element) {
    const auto booking = std::dynamic_pointer_cast<TBooking>(element);
    if (!booking) return {};
    return {booking->TunerId(), booking->PresetId(), booking->GetState()};
  }
};

// A tuner or preset that changed its id takes its bookings along; they are
// saved in the same commit as the element, so the file never holds a
// booking that names an id that is gone.
std::vector<ChangedCopy> RelinkBookings(Draft& draft, bool tuner, const std::string& old_id,
                                        const std::string& new_id) {
  const int link = tuner ? TBooking::kTunerId : TBooking::kPresetId;
  PendingLists& lists = draft.Lists();
  std::vector<ChangedCopy> relinked;
  for (const BookingPtr& booking : BookingsOf(lists.Bookings())) {
    if ((tuner ? booking->TunerId() : booking->PresetId()) != old_id) continue;
    const auto copy = std::static_pointer_cast<TBooking>(booking->CloneStored());
    copy->SetLinkId(link, new_id);
    ElementPtr target = lists.LiveOf(booking);
    lists.Replace(lists.Bookings(), booking, copy);
    copy->SaveToIni(draft.Ini());
    relinked.push_back({copy, std::move(target)});
  }
  return relinked;
}

// Every booking of a preset that was written gets its next run again.
void RescheduleBookingsOf(const std::string& preset_id) {
  for (const BookingPtr& booking : BookingsOf(Bookings)) {
    if (booking->PresetId() == preset_id) booking->ComputeNextRun();
  }
}

// A booking moved to another tuner or preset while it was not waiting is
// set back to waiting and leaves the tuner it was linked to, which then
// finds its own state again.
void ResettleBooking(Request& request, const BookingPtr& booking, const BookingBefore& before) {
  booking->ComputeNextRun();
  const bool moved = booking->TunerId() != before.tuner_id || booking->PresetId() != before.preset_id;
  const auto old_tuner = std::dynamic_pointer_cast<TBaseTuner>(FindElement(before.tuner_id, Tuners));
  const bool linked = old_tuner && old_tuner->HasBooking(booking);
  if (moved && (before.state != bsWaiting || linked)) {
    booking->SetState(bsWaiting);
    request.Push(vocab::kPushBookingState, BookingStatePairs(booking->Id(), bsWaiting));
    if (old_tuner) {
      old_tuner->RemoveBooking(booking);
      old_tuner->UpdateState(Bookings);
      request.Push(vocab::kPushTunerState, TunerStatePairs(old_tuner->Id(), old_tuner->GetState()));
    }
  }
  PushConflictList(request);
}

// Once the live element took a write: the answer and the pushes go out,
// and what follows from the change is done (next runs, the tuner a
// booking left).
void AnnounceWrite(Request& request, const std::string& object, const std::string& old_id,
                   const ChangedCopy& written, const std::vector<ChangedCopy>& relinked, const BookingBefore& before) {
  const TElement& element = *written.target;
  const std::string new_id = element.Id();
  request.Reply(kCodeOk, StoredReply(element));
  if (new_id != old_id) {
    request.Push(vocab::kPushDeleted, Pairs(kKeyObject, object, kKeyObjectId, old_id));
    PushAdded(request, object, element, TypeWord(element));
  } else {
    PushChanged(request, object, element);
  }
  for (const ChangedCopy& moved : relinked) PushChanged(request, kObjectBooking, *moved.target);
  if (object == kObjectPreset) RescheduleBookingsOf(new_id);
  if (const auto booking = std::dynamic_pointer_cast<TBooking>(written.target))
    ResettleBooking(request, booking, before);
}

void Write(Request& request) {
  const std::string object = request.Object();
  if (!GetElementList(object)) return request.Reply(kCodeUnknownCommand);
  const std::string old_id = request.ObjectId();

  request.Commit([&](Draft& draft) {
    PendingLists& lists = draft.Lists();
    ElementList& list = *lists.Of(object);
    const ElementPtr element = FindElement(old_id, list);
    if (!element) return request.Hold(draft, kCodeNotFound);
    if (RefuseBadList(request, draft, *element, list)) return;
    const ElementPtr copy = element->CloneStored();
    if (copy->SetPropertyList(&request.Params(), false) != 0) return request.Hold(draft, kCodeChanged);
    const ChangedCopy written{copy, lists.LiveOf(element)};
    auto relinked = std::make_shared<std::vector<ChangedCopy>>();
    auto before = std::make_shared<BookingBefore>();
    draft.Stage(
        [&] {
          IniFile& ini = draft.Ini();
          ini.EraseSection(element->SectionName());
          lists.Replace(list, element, copy);
          copy->MakeIdUnique(list);
          copy->SaveToIni(ini);
          if (copy->Id() == old_id) return;
          draft.SaveList(list);
          if (object != kObjectBooking) *relinked = RelinkBookings(draft, object == kObjectTuner, old_id, copy->Id());
        },
        [&lists, object, written, relinked, before] {
          *before = BookingBefore::Of(written.target);
          written.TakeOver(lists, *lists.Of(object));
          for (const ChangedCopy& moved : *relinked) moved.TakeOver(lists, lists.Bookings());
        },
        [&request, object, old_id, written, relinked, before] {
          AnnounceWrite(request, object, old_id, written, *relinked, *before);
        });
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
