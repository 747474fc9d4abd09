#include "server/poll_scan.h"

#include "protocol/vocabulary.h"
#include "server/command_request.h"

namespace korvane {

// No server lock: the poll queue and the tuner list have their own locks,
// and the scan keeps its cursor behind a small lock of its own.
void RegisterPollScanCommands(CommandRegistry& commands, PollControl& polling, ServiceLog& log) {
  commands.SetHandler(vocab::kCmdPollTuner, RequestHandler(log, vocab::kCmdPollTuner, [&polling](CommandRequest& r) {
                        polling.QueueAllTunersForPoll();
                        r.Answer(kCodeOk);
                      }));
  // Every "scan tuner" ends the running scan, also one that is refused.
  commands.SetHandler(vocab::kCmdScanTuner, RequestHandler(log, vocab::kCmdScanTuner, [&polling](CommandRequest& r) {
                        r.Answer(polling.StartScan(r.Params()));
                      }));
  commands.SetHandler(vocab::kCmdScanRunning,
                      RequestHandler(log, vocab::kCmdScanRunning, [&polling](CommandRequest& r) {
                        r.Answer(kCodeOk, Pairs(vocab::kKeyValue, polling.ScanRunning() ? "1" : "0"));
                      }));
}

}  // namespace korvane
