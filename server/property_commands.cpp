#include "server/property_commands.h"

#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "protocol/vocabulary.h"
#include "server/command_request.h"
#include "server/property_flow.h"
#include "server/property_workers.h"
#include "server/request_refusals.h"
#include "server/system_properties.h"

namespace korvane {
namespace {

struct ThreadedCommand {
  std::string_view word;
  TunerFamily family;
  bool set;
};

constexpr ThreadedCommand kThreadedCommands[] = {
    {vocab::kCmdGetFerolo, TunerFamily::kFerolo, false},
    {vocab::kCmdSetFerolo, TunerFamily::kFerolo, true},
    {vocab::kCmdGetDorvex, TunerFamily::kDorvex, false},
    {vocab::kCmdSetDorvex, TunerFamily::kDorvex, true},
};

// The tuner is found as the lists stand between two changes, under the
// read side of the server lock, as a "read" finds an element.
bool FindTuner(TTunerRequest& tuner_request, ElementStore& store) {
  ReadGuard read(store.ServerLock());
  return tuner_request.FindTuner();
}

// The body of one worker. The request talks to the tuner without the
// server lock: an element command or a scan step goes on meanwhile, and a
// change of this tuner takes effect for the next request (tuner_request.h).
void RunPropertyRequest(const ThreadedCommand& command, CommandRequest& request, ElementStore& store,
                        TSystemSettings& settings) {
  TTunerRequest tuner_request(request, command.family, store.TakeIns());
  if (!FindTuner(tuner_request, store)) return;
  if (command.set) {
    SetTunerProperty(tuner_request);
  } else {
    GetTunerProperty(tuner_request, settings.CacheTunerDataTime());
  }
}

// A get that needs no tuner traffic (answered from the value cache, or
// refused for its tuner or property) is answered on the connection thread,
// as a "read" is: it never waits for a worker, so a cached value costs no
// more than a read. A forced get always reads the tuner and goes to a
// worker at once. True when the request was answered.
bool AnswerWithoutWorker(const ThreadedCommand& command, CommandRequest& request, ElementStore& store,
                         TSystemSettings& settings, ServiceLog& log) {
  if (command.set || request.ParamInt(vocab::kKeyForce) != 0) return false;
  try {
    TTunerRequest tuner_request(request, command.family, store.TakeIns());
    return !FindTuner(tuner_request, store) || AnswerGetWithoutTuner(tuner_request, settings.CacheTunerDataTime());
  } catch (const std::exception& error) {
    log.Log(std::string(command.word) + ": " + error.what());
  }
  if (!request.Answered()) request.Answer(kCodeUnknownError);
  return true;
}

void LogLine(ServiceLog& log, std::string line) {
  if (!line.empty()) log.Log(std::move(line));
}

// Logs a request the workers refused (a stopping service's refusals go
// unsaid: its clients are being disconnected).
void LogRefusal(const TPropertyWorkers::Refusal& refusal, std::string_view command, const TcpConnection& connection,
                RequestRefusals& refusals, ServiceLog& log) {
  using Reason = TPropertyWorkers::Refusal::Reason;
  if (refusal.reason == Reason::kStopping) return;
  const std::string request =
      std::string(command) + " of client " + connection.PeerAddress() + ":" + std::to_string(connection.PeerPort());
  if (refusal.reason == Reason::kNoThread) {
    LogLine(log, refusals.Refused(RequestRefusals::Reason::kNoThread, request,
                                  "no thread can be started for it (" + refusal.why + ")"));
  } else {
    LogLine(log, refusals.Refused(RequestRefusals::Reason::kBusy, request, refusal.why));
  }
}

}  // namespace

void RegisterPropertyCommands(CommandRegistry& commands, ElementStore& store, TSystemSettings& settings,
                              TrackedThreads& threads, ServiceLog& log) {
  auto workers = std::make_shared<TPropertyWorkers>(threads);
  auto refusals = std::make_shared<RequestRefusals>();
  for (const ThreadedCommand& command : kThreadedCommands) {
    commands.SetHandler(command.word, [&store, &settings, &log, workers, refusals, command](
                                          const TcpConnectionPtr& connection, const std::string& params) {
      auto request = std::make_shared<CommandRequest>(connection->Serial(), params);
      if (AnswerWithoutWorker(command, *request, store, settings, log)) return;
      // The connection waits for the reply even when the client has
      // finished sending, until the task is done or dropped.
      auto owed = std::make_shared<PendingReply>(connection);
      TPropertyWorkers::Refusal refusal;
      const bool accepted = workers->Submit(
          [&store, &settings, &log, command, request, owed] {
            RunRequest(*request, log, command.word,
                       [&](CommandRequest& r) { RunPropertyRequest(command, r, store, settings); });
          },
          &refusal);
      if (accepted) {
        LogLine(log, refusals->Served());
        return;
      }
      LogRefusal(refusal, command.word, *connection, *refusals, log);
      request->Answer(kCodeUnknownError);
    });
  }
  // "recall ferolo" runs on the connection thread and finds its tuner
  // without the server lock; what it learnt is taken in as by the others.
  commands.SetHandler(vocab::kCmdRecallFerolo,
                      RequestHandler(log, vocab::kCmdRecallFerolo, [&store](CommandRequest& request) {
                        TTunerRequest tuner_request(request, TunerFamily::kFerolo, store.TakeIns());
                        if (tuner_request.FindTuner()) RecallFerolo(tuner_request);
                      }));
}

}  // namespace korvane
