#include "server/property_commands.h"

#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "server/tcp_answer.h"
#include "protocol/line_format.h"
#include "protocol/vocabulary.h"
#include "server/property_flow.h"
#include "server/property_workers.h"
#include "server/service.h"

namespace korvane {
namespace {

enum class PropertyCommand { kGetFerolo, kSetFerolo, kGetDorvex, kSetDorvex };

struct ThreadedCommand {
  std::string_view text;
  PropertyCommand command;
};

constexpr ThreadedCommand kThreadedCommands[] = {
    {vocab::kCmdGetFerolo, PropertyCommand::kGetFerolo},
    {vocab::kCmdSetFerolo, PropertyCommand::kSetFerolo},
    {vocab::kCmdGetDorvex, PropertyCommand::kGetDorvex},
    {vocab::kCmdSetDorvex, PropertyCommand::kSetDorvex},
};

TunerFamily FamilyOf(PropertyCommand command) {
  return command == PropertyCommand::kGetFerolo || command == PropertyCommand::kSetFerolo ? TunerFamily::kFerolo
                                                                                        : TunerFamily::kDorvex;
}

void Dispatch(TSrvMain& service, PropertyCommand command, TTunerRequest& request) {
  switch (command) {
    case PropertyCommand::kGetFerolo:
    case PropertyCommand::kGetDorvex:
      GetTunerProperty(request, service.GetCacheTunerDataTime());
      break;
    case PropertyCommand::kSetFerolo:
    case PropertyCommand::kSetDorvex:
      SetTunerProperty(request);
      break;
  }
}

// The body of one worker: the whole request under the read side of the
// server lock, so no element command or scan step changes the lists
// meanwhile. A failure inside is logged; the request still answers (400).
void RunRequest(TSrvMain& service, PropertyCommand command, TTcpAnswer& answer) {
  try {
    ReadGuard read(service.ServerLock());
    TTunerRequest request(answer, FamilyOf(command));
    Dispatch(service, command, request);
  } catch (const std::exception& error) {
    service.Log(std::string("Tuner property request failed: ") + error.what());
  }
}

void RecallFeroloCommand(TSrvMain& service, const TcpConnectionPtr& connection, const std::string& params) {
  TTcpAnswer answer(connection->Serial(), params);
  try {
    TTunerRequest request(answer, TunerFamily::kFerolo);
    RecallFerolo(request);
  } catch (const std::exception& error) {
    service.Log(std::string(vocab::kCmdRecallFerolo) + " failed: " + error.what());
  }
}

}  // namespace

void RegisterPropertyCommands(TSrvMain& service) {
  auto workers = std::make_shared<TPropertyWorkers>(service.Threads());
  for (const ThreadedCommand& entry : kThreadedCommands) {
    const PropertyCommand command = entry.command;
    service.SetHandler(entry.text, [&service, workers, command](const TcpConnectionPtr& connection,
                                                                const std::string& params) {
      auto answer = std::make_shared<TTcpAnswer>(connection->Serial(), params);
      const bool accepted =
          workers->Submit([&service, command, answer] { RunRequest(service, command, *answer); });
      if (!accepted) answer->Answer(kCodeUnknownError);
    });
  }
  service.SetHandler(vocab::kCmdRecallFerolo, [&service](const TcpConnectionPtr& connection, const std::string& params) {
    RecallFeroloCommand(service, connection, params);
  });
}

}  // namespace korvane
