/*
 * A loopback test client of the line service, and the ini text of test tuners. Connect reads the
 * greeting and then a "ping", so the service counts the client among those that get pushes. Send
 * tags each request with a CommandID, and ReadOne sorts each line it reads: pushes (code 300) go
 * to a list, every other line goes to a map keyed by AnswerId. AwaitReply and TakePushes both use
 * that shared state, so a reply read while waiting for another one is kept for its own caller.
 */
#include "tests/server/property_fixture.h"

#include <gtest/gtest.h>

#include "protocol/line_format.h"
#include "protocol/vocabulary.h"

namespace korvane::test {
namespace {

// The code is the text before the first blank and must be digits only; otherwise nullopt. For "200
// \"AnswerId=3\"" the code is 200 and the items are parsed from " \"AnswerId=3\"". A line with no
// blank has all of itself as the code and no items.
std::optional<ServiceLine> ParseLine(const std::string& line) {
  const size_t blank = line.find(' ');
  const std::string code = line.substr(0, blank);
  if (code.empty() || code.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  ServiceLine parsed;
  parsed.code = std::stoi(code);
  parsed.items = LineToList(blank == std::string::npos ? std::string_view() : std::string_view(line).substr(blank));
  parsed.text = line;
  return parsed;
}

}  // namespace

bool ServiceClient::Connect(uint16_t port) {
  if (!client_.Connect(port)) return false;
  auto greeting = client_.ReadLine();
  if (!greeting || greeting->rfind("100 ", 0) != 0) return false;
  // The service counts a client among those that get pushes just after its
  // greeting; once a line of it was answered, it is counted. Pushes queued
  // before (the conflict list of the start) are not the test's.
  client_.SendLine("ping");
  // Pushes (300) that come before the ping's "200 OK" are skipped; any other line fails the
  // connect.
  for (;;) {
    auto line = client_.ReadLine();
    if (!line) return false;
    if (*line == "200 OK") return true;
    if (line->rfind("300 ", 0) != 0) return false;
  }
}

// Ids start at 1 and go up for each client, so AnswerIds on one connection do not collide.
int ServiceClient::Send(const std::string& command, const std::vector<std::string>& items) {
  const int id = next_id_++;
  std::string line = command + " " + QuoteItem("CommandID=" + std::to_string(id));
  for (const std::string& item : items) line += " " + QuoteItem(item);
  client_.SendLine(line);
  return id;
}

// False only when no line came within the timeout. A line that does not parse is dropped but still
// counts as read. A second reply with the same AnswerId overwrites the first.
bool ServiceClient::ReadOne(milliseconds timeout) {
  auto line = client_.ReadLine(timeout);
  if (!line) return false;
  auto parsed = ParseLine(*line);
  if (!parsed) return true;
  if (parsed->code == 300) {
    pushes_.push_back(std::move(*parsed));
  } else {
    replies_[parsed->items.Value("AnswerId")] = std::move(*parsed);
  }
  return true;
}

// The stored replies are checked before each read, so a reply already read while waiting for
// another id is found at once. The deadline is shared by all reads, and the reply is removed once
// it is returned.
std::optional<ServiceLine> ServiceClient::AwaitReply(int id, milliseconds timeout) {
  const std::string key = std::to_string(id);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (auto found = replies_.find(key); found != replies_.end()) {
      ServiceLine reply = std::move(found->second);
      replies_.erase(found);
      return reply;
    }
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left <= milliseconds(0) || !ReadOne(left)) return std::nullopt;
  }
}

std::vector<ServiceLine> ServiceClient::TakePushes() {
  // "get ids" takes no server lock and changes nothing.
  if (!Request(std::string(vocab::kCmdGetIds), {std::string(vocab::kKeyObject) + "=" + std::string(vocab::kObjectTuner)})) {
    ADD_FAILURE() << "no reply to the request that follows the pushes";
    return {};
  }
  // The vector is cleared after the move so the next call starts from an empty list, whatever
  // state the move left it in.
  std::vector<ServiceLine> taken = std::move(pushes_);
  pushes_.clear();
  return taken;
}

std::vector<ServiceLine> ServiceClient::TakePushes(std::string_view info) {
  std::vector<ServiceLine> selected;
  for (ServiceLine& push : TakePushes()) {
    if (push["Info"] == info) selected.push_back(std::move(push));
  }
  return selected;
}

// Name is set to the id, and each key is written as given ("Key=Value"), one per CRLF line.
std::string TunerSection(const std::string& id, const std::string& type, const std::vector<std::string>& keys) {
  std::string text = "[Tuner_" + id + "]\r\nType=" + type + "\r\nName=" + id + "\r\n";
  for (const std::string& key : keys) text += key + "\r\n";
  return text;
}

// TunerCount is the number of ids, and ID_ keys count from 1: {"a","b"} gives ID_1=a and ID_2=b.
std::string ServerIni(const std::vector<std::string>& tuner_ids, const std::string& sections) {
  std::string text =
      "[global]\r\nIniVersion=1.3\r\nTuner_Data_Caching_Time=60\r\nSNMP_Timeout=500\r\nTunerCount=" +
      std::to_string(tuner_ids.size()) + "\r\n[TunerList]\r\n";
  for (size_t i = 0; i < tuner_ids.size(); ++i) {
    text += "ID_" + std::to_string(i + 1) + "=" + tuner_ids[i] + "\r\n";
  }
  return text + sections;
}

// Uses Request's default wait of 60000 ms.
ServiceLine Call(ServiceClient& client, const std::string& command, const std::vector<std::string>& items) {
  auto reply = client.Request(command, items);
  if (!reply) {
    ADD_FAILURE() << command << ": no reply";
    return {};
  }
  return *reply;
}

}  // namespace korvane::test
