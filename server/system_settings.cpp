/*
 * Wires "system set" and "system get" to SystemSet and SystemGet and turns their results into
 * reply lines. Both handlers capture the settings by reference, so the settings must outlive the
 * registry's handlers.
 */
#include "server/system_settings.h"

#include "protocol/vocabulary.h"
#include "server/command_request.h"
#include "server/system_properties.h"

namespace korvane {

// The service holds the settings in force; the rules of the properties are
// SystemGet and SystemSet.
void RegisterSystemCommands(CommandRegistry& commands, TSystemSettings& settings, ServiceLog& log) {
  commands.SetHandler(vocab::kCmdSystemSet, RequestHandler(log, vocab::kCmdSystemSet, [&settings](CommandRequest& r) {
                        // SystemSet's code (200, 410 or 401) is the whole reply; a set carries no
                        // value back.
                        r.Answer(SystemSet(settings, r.Param(vocab::kKeyProperty), r.ParamInt(vocab::kKeyValue)));
                      }));
  commands.SetHandler(vocab::kCmdSystemGet, RequestHandler(log, vocab::kCmdSystemGet, [&settings](CommandRequest& r) {
                        const SystemGetResult result = SystemGet(settings, r.Param(vocab::kKeyProperty));
                        // Only a successful get carries "Value"; a 401 for an unknown property
                        // goes out with no pairs.
                        if (result.code == kCodeOk) {
                          r.Answer(kCodeOk, Pairs(vocab::kKeyValue, result.value));
                        } else {
                          r.Answer(result.code);
                        }
                      }));
}

}  // namespace korvane
