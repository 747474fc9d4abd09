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

// An answer taken from the lists, held until what it rests on is on disk.
struct HeldAnswer {
  int code;
  TStringArray pairs;
  std::optional<ItemList> extra;
};

// One request of an element command with the store it changes and the log.
struct Request {
  Request(CommandRequest& command, ElementStore& store, ServiceLog& log)
      : command(command), store(store), log(log), stored_params(WithStoredValues(command.Params())) {}

  void Reply(int code, const TStringArray& pairs = {}, const ItemList* extra = nullptr) {
    command.Answer(code, pairs, extra);
  }
  // With the server lock held: an answer read from the lists or a refusal
  // checked against them. It goes out once the changes the lists showed are
  // on disk; when the disk refused one, the request runs again (RunSettled).
  // A body that holds an answer answers nothing else.
  void Hold(int code, const TStringArray& pairs = {}, const ItemList* extra = nullptr) {
    held.push_back({code, pairs, extra ? std::optional<ItemList>(*extra) : std::nullopt});
    seen = store.Writes().Unsettled();
  }
  // With the server's write lock held, before a command checks anything
  // against the lists: the changes the disk refused are undone.
  void UndoRefused() { store.Writes().UndoRefused(store.Ini()); }
  void Push(std::string_view name, TStringArray pairs) { command.Push(name, std::move(pairs)); }
  std::string Object() const { return command.ParamLower(kKeyObject); }
  std::string ObjectId() const { return command.ParamLower(kKeyObjectId); }
  // The element list as the ini file keeps its values, so what the server
  // serves from now on is what a restart reads back.
  const ItemList& Params() const { return stored_params; }

  CommandRequest& command;
  ElementStore& store;
  ServiceLog& log;
  ItemList stored_params;
  std::vector<HeldAnswer> held;
  StagedWrites::Ticket seen;
};

using CommandBody = void (*)(Request&);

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

std::vector<BookingPtr> AllBookings() {
  std::vector<BookingPtr> bookings;
  for (const ElementPtr& element : Bookings.Snapshot()) {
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

// Runs `change` as one commit of the ini file, so a failing disk or a crash
// never leaves half of a command in it; the server's write lock is held.
// When the file cannot be written, `undo` puts the server's own elements
// back as they were and the error goes on (the command answers 400).
StagedWrites::Ticket Stage(Request& request, const std::function<void()>& change, std::function<void()> undo) {
  return request.store.Writes().Stage(request.store.Ini(), change, std::move(undo));
}

// Without the server lock: returns once the file on disk holds the staged
// change, so the command is answered only then. A change the disk refused
// is undone, and the pushes held for the answer are dropped.
void AwaitStored(Request& request, const StagedWrites::Ticket& stored) {
  try {
    request.store.Writes().Await(request.store.Ini(), stored);
  } catch (...) {
    request.command.DropHeldPushes();
    throw;
  }
}

// Refuses a list the element can never take; true when it answered. The
// check reads the list as sent: an id or address with blanks at its ends
// is refused, never trimmed into another one.
bool RefuseBadList(Request& request, const TElement& element, ElementList& list) {
  const std::string error = ElementListError(element, request.command.Params(), list);
  if (error.empty()) return false;
  request.log.Log("Refused " + request.Object() + " list: " + error);
  request.Hold(kCodeUnknownError);
  return true;
}

// ---- add ---------------------------------------------------------------------

void Add(Request& request) {
  const std::string object = request.Object();
  ElementList* list = GetElementList(object);
  const std::string type = object == kObjectBooking ? "" : request.command.ParamLower(kKeyType);
  const ElementPtr element = list ? NewElement(object, type) : nullptr;
  if (!element) return request.Reply(kCodeUnknownCommand);

  StagedWrites::Ticket stored;
  TStringArray reply;
  {
    WriteGuard write(request.store.ServerLock());
    request.UndoRefused();
    std::string id = request.ObjectId();
    if (id.empty()) id = RandomId();
    if (!IsValidElementId(id)) return request.Reply(kCodeUnknownError);
    element->SetText(TElement::kId, id);
    if (RefuseBadList(request, *element, *list)) return;
    if (element->SetPropertyList(&request.Params(), false) != 0) return request.Reply(kCodeChanged);
    element->MakeIdUnique(*list);
    if (!element->IsIdUnique(*list)) return request.Hold(kCodeUnknownError);

    stored = Stage(
        request,
        [&] {
          element->SaveToIni(request.store.Ini());
          list->Add(element);
          request.store.SaveListToIni(*list);
        },
        [list, element] { list->Remove(element); });
    reply = Pairs(kKeyObjectId, element->Id(), kKeyLastChanged, element->GetText(TElement::kLastChanged));
    PushAdded(request, object, *element, type);
    if (auto booking = std::dynamic_pointer_cast<TBooking>(element)) {
      booking->ComputeNextRun();
      if (booking->GetState() == bsPrepared) booking->SetState(bsWaiting);
    }
    PushConflictList(request);
  }
  AwaitStored(request, stored);
  request.Reply(kCodeOk, reply);
}

// ---- del ---------------------------------------------------------------------

// The ids of the bookings that use `element` (a preset or a tuner).
std::vector<std::string> BookingsUsing(const TElement& element) {
  const bool preset = dynamic_cast<const TBasePreset*>(&element) != nullptr;
  const bool tuner = dynamic_cast<const TBaseTuner*>(&element) != nullptr;
  const std::string id = element.Id();
  std::vector<std::string> users;
  for (const BookingPtr& booking : AllBookings()) {
    if ((preset && booking->PresetId() == id) || (tuner && booking->TunerId() == id))
      users.push_back(booking->Id());
  }
  return users;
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
  ElementList* list = GetElementList(object);
  if (!list) return request.Reply(kCodeUnknownCommand);

  ElementPtr element;
  StagedWrites::Ticket stored;
  {
    WriteGuard write(request.store.ServerLock());
    request.UndoRefused();
    element = FindElement(request.ObjectId(), *list);
    if (!element) return request.Hold(kCodeNotFound);
    const int in_use = dynamic_cast<const TBasePreset*>(element.get()) ? kCodePresetInUse : kCodeTunerInUse;
    const std::vector<std::string> users = BookingsUsing(*element);
    for (const std::string& user : users) request.Hold(in_use, Pairs(kKeyObjectId, user));
    if (!users.empty()) return;

    // None when the scheduler removed an ended booking meanwhile.
    const std::optional<size_t> position = list->PositionOf(element);
    stored = Stage(
        request,
        [&] {
          list->Remove(element);
          element->EraseFromIni(request.store.Ini());
          request.store.SaveListToIni(*list);
        },
        [list, element, position] {
          if (position) list->Insert(*position, element);
        });
    request.Push(vocab::kPushDeleted, Pairs(kKeyObject, object, kKeyObjectId, request.ObjectId()));
    PushConflictList(request);
  }
  AwaitStored(request, stored);
  if (auto booking = std::dynamic_pointer_cast<TBooking>(element)) RetireBooking(booking);
  request.Reply(kCodeOk, Pairs(kKeyObjectId, request.ObjectId()));
}

// ---- write -------------------------------------------------------------------

// The element's list with an empty item for each key of `change` that it
// leaves out (its value is empty): applied with force, it puts back every
// value `change` may set, the empty ones too, and the LastChanged.
ItemList RestoringList(const TElement& element, const ItemList& change) {
  ItemList list = element.GetPropertyList();
  for (size_t i = 0; i < change.Count(); ++i) {
    const std::string key = change.NameAt(i);
    if (!key.empty() && !list.HasKey(key)) list.Add(key + "=");
  }
  return list;
}

// What a booking was before the list was applied. The state is the
// server's own; a client's copy never changes it.
struct BookingBefore {
  std::string tuner_id;
  std::string preset_id;
  int32_t state = bsWaiting;
};

// A booking whose link followed a tuner or preset to its new id, with what
// it was before, so a write that cannot be stored can put it back.
struct Relinked {
  BookingPtr booking;
  int link;  // TBooking::kTunerId or TBooking::kPresetId
  std::string old_id;
  std::string old_stamp;

  void Undo() const {
    booking->SetLinkId(link, old_id);
    booking->SetText(TElement::kLastChanged, old_stamp);
  }
};

// A tuner or preset that changed its id takes its bookings along; they are
// saved in the same commit as the element, so the file never holds a
// booking that names an id that is gone. Each booking is noted in
// `relinked` before it changes.
void RelinkBookings(Request& request, bool tuner, const std::string& old_id, const std::string& new_id,
                    std::vector<Relinked>& relinked) {
  const int link = tuner ? TBooking::kTunerId : TBooking::kPresetId;
  for (const BookingPtr& booking : AllBookings()) {
    if ((tuner ? booking->TunerId() : booking->PresetId()) != old_id) continue;
    relinked.push_back({booking, link, old_id, booking->GetText(TElement::kLastChanged)});
    booking->SetLinkId(link, new_id);
    booking->SaveToIni(request.store.Ini());
  }
}

// Every booking of a preset that was written gets its next run again.
void RescheduleBookingsOf(const std::string& preset_id) {
  for (const BookingPtr& booking : AllBookings()) {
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
    ReadGuard read(request.store.ServerLock());
    if (old_tuner) {
      old_tuner->RemoveBooking(booking);
      old_tuner->UpdateState(Bookings);
      request.Push(vocab::kPushTunerState, TunerStatePairs(old_tuner->Id(), old_tuner->GetState()));
    }
  }
  PushConflictList(request);
}

void Write(Request& request) {
  const std::string object = request.Object();
  ElementList* list = GetElementList(object);
  if (!list) return request.Reply(kCodeUnknownCommand);

  const std::string old_id = request.ObjectId();
  ElementPtr element;
  BookingBefore before;
  std::string new_id;
  TStringArray reply;
  StagedWrites::Ticket stored;
  {
    WriteGuard write(request.store.ServerLock());
    request.UndoRefused();
    element = FindElement(old_id, *list);
    if (!element) return request.Hold(kCodeNotFound);
    if (RefuseBadList(request, *element, *list)) return;
    if (const auto booking = std::dynamic_pointer_cast<TBooking>(element))
      before = {booking->TunerId(), booking->PresetId(), booking->GetState()};
    auto before_write = std::make_shared<const ItemList>(RestoringList(*element, request.Params()));
    if (element->SetPropertyList(&request.Params(), false) != 0) return request.Hold(kCodeChanged);

    IniFile& ini = request.store.Ini();
    auto relinked = std::make_shared<std::vector<Relinked>>();
    stored = Stage(
        request,
        [&] {
          ini.EraseSection(element->Kind() + "_" + old_id);
          element->MakeIdUnique(*list);
          element->SaveToIni(ini);
          if (element->Id() == old_id) return;
          request.store.SaveListToIni(*list);
          if (object != kObjectBooking)
            RelinkBookings(request, object == kObjectTuner, old_id, element->Id(), *relinked);
        },
        [element, before_write, relinked] {
          element->SetPropertyList(before_write.get(), true);
          for (const Relinked& undo : *relinked) undo.Undo();
        });
    new_id = element->Id();
    reply = Pairs(kKeyObjectId, new_id, kKeyLastChanged, element->GetText(TElement::kLastChanged));
    if (new_id != old_id) {
      request.Push(vocab::kPushDeleted, Pairs(kKeyObject, object, kKeyObjectId, old_id));
      PushAdded(request, object, *element, TypeWord(*element));
    } else {
      PushChanged(request, object, *element);
    }
    for (const Relinked& moved : *relinked) PushChanged(request, kObjectBooking, *moved.booking);
  }
  AwaitStored(request, stored);
  // What follows from the stored change: next runs and the tuner a booking
  // left. Its pushes follow the answer.
  {
    WriteGuard write(request.store.ServerLock());
    request.UndoRefused();
    if (object == kObjectPreset) RescheduleBookingsOf(new_id);
    if (const auto booking = std::dynamic_pointer_cast<TBooking>(element)) ResettleBooking(request, booking, before);
  }
  request.Reply(kCodeOk, reply);
}

// ---- reading commands --------------------------------------------------------

// An unknown Object word is answered 401 here too, so the client does not
// wait for a reply that never comes.
void Read(Request& request) {
  ElementList* list = GetElementList(request.Object());
  if (!list) return request.Reply(kCodeUnknownCommand);
  ReadGuard read(request.store.ServerLock());
  const ElementPtr element = FindElement(request.ObjectId(), *list);
  if (!element) return request.Hold(kCodeNotFound);
  const ItemList properties = element->GetPropertyList();
  request.Hold(kCodeOk, {}, &properties);
}

void GetTimestamp(Request& request) {
  ElementList* list = GetElementList(request.Object());
  if (!list) return request.Reply(kCodeUnknownCommand);
  ReadGuard read(request.store.ServerLock());
  const ElementPtr element = FindElement(request.ObjectId(), *list);
  if (!element) return request.Hold(kCodeNotFound);
  request.Hold(kCodeOk, Pairs(kKeyLastChanged, element->GetText(TElement::kLastChanged)));
}

// Under the server lock: a command renames an element (and may make its id
// unique after) with that lock held, never with the list's alone.
void GetIds(Request& request) {
  ElementList* list = GetElementList(request.Object());
  if (!list) return request.Reply(kCodeUnknownCommand);
  ReadGuard read(request.store.ServerLock());
  request.Hold(kCodeOk, GetIdList(*list));
}

void AnswerConflicts(Request& request) {
  ReadGuard read(request.store.ServerLock());
  request.Hold(kCodeOk, GetConflicts());
}

// Runs `body` until its held answers rest on changes the disk holds: when
// the lists showed a change the disk then refused, the answers are dropped
// and the body runs again on the lists as they are now.
void RunSettled(CommandRequest& command, ElementStore& store, ServiceLog& log, CommandBody body) {
  for (;;) {
    Request request{command, store, log};
    body(request);
    if (request.held.empty()) return;
    if (!store.Writes().Settled(store.Ini(), request.seen)) continue;
    for (const HeldAnswer& answer : request.held)
      command.Answer(answer.code, answer.pairs, answer.extra ? &*answer.extra : nullptr);
    return;
  }
}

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
                          RunSettled(command, store, log, body);
                        }));
  }
}

}  // namespace korvane
