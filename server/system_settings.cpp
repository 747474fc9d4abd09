#include "server/system_settings.h"

#include <string>

#include "server/system_properties.h"
#include "server/tcp_answer.h"
#include "protocol/line_format.h"
#include "protocol/vocabulary.h"
#include "server/service.h"

namespace korvane {

// The service holds the settings in force; the rules of the properties are
// SystemGet and SystemSet.
void RegisterSystemCommands(TSrvMain& service) {
  service.SetHandler(vocab::kCmdSystemSet, [&service](const TcpConnectionPtr& connection, const std::string& params) {
    TTcpAnswer answer(connection->Serial(), params);
    answer.Answer(SystemSet(service, answer.GetParam(vocab::kKeyProperty), answer.GetParamInt(vocab::kKeyValue)));
  });
  service.SetHandler(vocab::kCmdSystemGet, [&service](const TcpConnectionPtr& connection, const std::string& params) {
    TTcpAnswer answer(connection->Serial(), params);
    const SystemGetResult result = SystemGet(service, answer.GetParam(vocab::kKeyProperty));
    if (result.code == kCodeOk) {
      answer.AnswerPairs(kCodeOk, Pairs(vocab::kKeyValue, result.value));
    } else {
      answer.Answer(result.code);
    }
  });
}

}  // namespace korvane
