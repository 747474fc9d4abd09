#pragma once
// Fixtures of the tuner property command tests:
//  - ServiceClient: a loopback client of the line service that sends
//    requests with a CommandID and sorts what it reads into replies (by
//    AnswerId) and pushes (code 300), every wait bounded;
//  - RequestsOnly: the options of the shared TestService
//    (support/test_service.h) with neither scheduler timer nor poll step,
//    so nothing but the requests of a test talks to a tuner;
//  - the server ini of a test's tuners.
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/item_list.h"
#include "support/line_client.h"
#include "support/test_service.h"

namespace korvane::test {

using std::chrono::milliseconds;

// One line of the service: its code and its items.
struct ServiceLine {
  int code = 0;
  ItemList items;
  std::string text;  // the whole line

  std::string operator[](std::string_view key) const { return items.Value(key); }
  bool Has(std::string_view key) const { return items.HasKey(key); }
};

class ServiceClient {
 public:
  // Connects, reads the greeting and waits until the service counts the
  // client among those that receive pushes.
  bool Connect(uint16_t port);

  // Sends `<command> "CommandID=<n>" "<item>" ...` and returns n.
  int Send(const std::string& command, const std::vector<std::string>& items);
  // The reply with AnswerId n; pushes read meanwhile are kept.
  std::optional<ServiceLine> AwaitReply(int id, milliseconds timeout = milliseconds(60000));
  std::optional<ServiceLine> Request(const std::string& command, const std::vector<std::string>& items,
                                     milliseconds timeout = milliseconds(60000)) {
    return AwaitReply(Send(command, items), timeout);
  }
  // The pushes the service queued for this client before now (all, or
  // those of one "Info"), forgetting them: a request goes out and its reply
  // is awaited, and the service writes its lines in the order it queued
  // them. Empty (with a failure added) when that reply does not come.
  std::vector<ServiceLine> TakePushes();
  std::vector<ServiceLine> TakePushes(std::string_view info);

 private:
  bool ReadOne(milliseconds timeout);

  LineClient client_;
  int next_id_ = 1;
  std::map<std::string, ServiceLine> replies_;  // by AnswerId
  std::vector<ServiceLine> pushes_;
};

// The reply to a request; an empty line, with a failure added, when none
// comes.
ServiceLine Call(ServiceClient& client, const std::string& command, const std::vector<std::string>& items);

inline TestService::Options RequestsOnly() {
  TestService::Options options;
  options.poll_steps = false;
  return options;
}

// An ini section of a tuner: "[Tuner_<id>]" with Type and the given keys.
std::string TunerSection(const std::string& id, const std::string& type,
                         const std::vector<std::string>& keys);
// A whole server ini: the global section and the tuner list, then the
// sections.
std::string ServerIni(const std::vector<std::string>& tuner_ids, const std::string& sections);

}  // namespace korvane::test
