#include "server/poll_scan.h"

#include <string>

#include "server/tcp_answer.h"
#include "protocol/line_format.h"
#include "protocol/vocabulary.h"
#include "server/service.h"

namespace korvane {

void RegisterPollScanCommands(TSrvMain& service) {
  // No server lock: the poll queue and the tuner list have their own locks.
  service.SetHandler(vocab::kCmdPollTuner, [&service](const TcpConnectionPtr& connection, const std::string& params) {
    TTcpAnswer answer(connection->Serial(), params);
    service.QueueAllTunersForPoll();
    answer.Answer(kCodeOk);
  });

  // Every "scan tuner" ends the running scan, also one that is refused.
  service.SetHandler(vocab::kCmdScanTuner, [&service](const TcpConnectionPtr& connection, const std::string& params) {
    TTcpAnswer answer(connection->Serial(), params);
    const int code = service.Scan().Start(answer.Params());
    if (code == kCodeOk) service.SetPollTimer(true);
    answer.Answer(code);
  });

  service.SetHandler(vocab::kCmdScanRunning, [&service](const TcpConnectionPtr& connection, const std::string& params) {
    TTcpAnswer answer(connection->Serial(), params);
    answer.AnswerPairs(kCodeOk, Pairs(vocab::kKeyValue, service.Scan().Running() ? "1" : "0"));
  });
}

}  // namespace korvane
