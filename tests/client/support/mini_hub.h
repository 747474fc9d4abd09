#pragma once
// MiniHub: a small tunerhub played by a scripted peer (scripted_peer.h),
// for tests of servers that misbehave. It holds three tuners, two presets
// and four bookings and serves them as the real server does ("get ids",
// "get timestamp", "read", "get conflicts"; anything else is answered 200)
// until the test tells it to misbehave. What it does then is the test's:
//  - a hook answers each request (its own lines, or none at all);
//  - lines sent once when the misbehaviour begins (the opening);
//  - lines sent again and again while it lasts (the stream);
// a hook may pace what it sends by steps the test allows. The test may hang
// up the connection; the client's next connection is served anew.
// Each connection runs Serve on a thread of the peer; the hub's data and
// the hook are used under one lock.
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/item_list.h"
#include "protocol/line_format.h"
#include "protocol/result_codes.h"
#include "protocol/vocabulary.h"
#include "tests/client/support/scripted_peer.h"

namespace korvane::test {

// A request as the peer reads it: "<command> "CommandID=<n>" <items>".
struct PeerRequest {
  std::string command;
  std::string number;
  ItemList items;

  static PeerRequest Parse(const std::string& line) {
    PeerRequest request;
    const size_t quote = line.find('"');
    request.command = line.substr(0, quote);
    while (!request.command.empty() && request.command.back() == ' ') request.command.pop_back();
    if (quote != std::string::npos) request.items = LineToList(std::string_view(line).substr(quote));
    request.number = request.items.Value(vocab::kKeyCommandId);
    return request;
  }
  std::string Object() const { return items.Value(vocab::kKeyObject); }
  std::string Id() const { return items.Value(vocab::kKeyObjectId); }
  bool Is(std::string_view word, std::string_view object = {}) const {
    return command == word && (object.empty() || Object() == object);
  }
};

struct HubElement {
  std::string id, type, name, stamp;
};

class MiniHub {
 public:
  using Lines = std::vector<std::string>;

  struct Misbehaviour {
    // Changes the hub's data when the misbehaviour begins.
    std::function<void(MiniHub&)> prepare = {};
    // Answers a request: the lines to send (none: no answer). Unset: as
    // the real server would.
    std::function<Lines(const PeerRequest&, MiniHub&)> answer = {};
    std::string opening = {};
    // The lines (CR LF each) sent for the n-th time; runs under the lock.
    std::function<std::string(int n, MiniHub&)> stream = {};
  };

  explicit MiniHub(bool greets = true) : greets_(greets) {
    elements_[std::string(vocab::kObjectTuner)] = {{"vek_1_1", "ferolo", "Tuner 1", kStamp},
                                                   {"vek_1_2", "dorvex", "Tuner 2", kStamp},
                                                   {"vek_1_3", "ferolo", "Tuner 3", kStamp}};
    elements_[std::string(vocab::kObjectPreset)] = {{"p1", "ferolo", "Preset 1", kStamp},
                                                    {"p2", "dorvex", "Preset 2", kStamp}};
    for (int i = 1; i <= 4; ++i) {
      elements_[std::string(vocab::kObjectBooking)].push_back(
          {"b" + std::to_string(i), "", "Buchung " + std::to_string(i), kStamp});
    }
  }

  // The script of each connection.
  void Serve(PeerConnection& connection) {
    if (!greets_) {
      while (!stopping_) connection.ReadLine(std::chrono::milliseconds(20));
      return;
    }
    {
      std::lock_guard lock(mutex_);
      ++connections_;
    }
    connection.SendLine(std::to_string(kCodeGreeting) + " " + QuoteItem(vocab::kGreeting));
    bool opened = false;
    for (int n = 0; !stopping_;) {
      if (hang_up_.exchange(false)) return;
      const std::optional<std::string> line = connection.ReadLine(std::chrono::milliseconds(Streaming() ? 2 : 20));
      if (line) {
        for (const std::string& out : Answer(PeerRequest::Parse(*line))) connection.SendLine(out);
      } else if (!Streaming()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));  // the client may have gone
      }
      std::string extra;
      {
        std::lock_guard lock(mutex_);
        if (misbehaving_ && !opened) extra = misbehaviour_.opening;
        opened = misbehaving_;
        if (misbehaving_ && misbehaviour_.stream) extra += misbehaviour_.stream(n++, *this);
      }
      if (!extra.empty()) connection.Send(extra);
    }
  }

  // From now on the hub misbehaves so.
  void Misbehave(Misbehaviour misbehaviour) {
    std::lock_guard lock(mutex_);
    misbehaviour_ = std::move(misbehaviour);
    if (misbehaviour_.prepare) misbehaviour_.prepare(*this);
    misbehaving_ = true;
  }
  // Every connection's script ends.
  void Stop() { stopping_ = true; }
  // The connection served now is closed (what it was sent and not yet read
  // is left unanswered).
  void HangUp() { hang_up_ = true; }
  // A hook may pace what it sends by the test: the test allows steps as it
  // sees the client go on (the number never falls).
  void Allow(int steps) {
    for (int now = allowed_; steps > now && !allowed_.compare_exchange_weak(now, steps);) {
    }
  }
  int Allowed() const { return allowed_; }

  // How often `command` was asked for the element `id`.
  int Asked(std::string_view command, std::string_view id) const {
    std::lock_guard lock(mutex_);
    auto it = asked_.find(std::string(command) + " " + std::string(id));
    return it == asked_.end() ? 0 : it->second;
  }

  // ---- for the hooks (they run under the lock) ----

  // The connections greeted so far, the one served now included.
  int Connections() const { return connections_; }

  // Appends the element, or renames it with a new stamp.
  void Put(std::string_view object, HubElement element) {
    std::vector<HubElement>& list = elements_[std::string(object)];
    for (HubElement& known : list) {
      if (known.id == element.id) {
        known = std::move(element);
        return;
      }
    }
    list.push_back(std::move(element));
  }
  void Rename(std::string_view object, std::string_view id, const std::string& name) {
    for (HubElement& element : elements_[std::string(object)]) {
      if (element.id == id) {
        element.name = name;
        element.stamp = "45001," + std::to_string(++renamed_);
      }
    }
  }

  // The answer the real server would give.
  Lines Usual(const PeerRequest& request) {
    const std::vector<HubElement>& list = elements_[request.Object()];
    if (request.Is(vocab::kCmdGetIds)) {
      ItemList items{std::string(vocab::kKeyCount) + "=" + std::to_string(list.size())};
      for (size_t i = 0; i < list.size(); ++i) items.SetValue(vocab::IdKey(static_cast<int>(i) + 1), list[i].id);
      return {Ok(request, items)};
    }
    if (request.Is(vocab::kCmdGetTimestamp) || request.Is(vocab::kCmdRead)) {
      const std::optional<ItemList> read = ReadItems(request.Object(), request.Id());
      if (!read) return {Refused(request, kCodeNotFound)};
      if (request.Is(vocab::kCmdRead)) return {Ok(request, *read)};
      return {Ok(request, ItemList{std::string(vocab::kKeyLastChanged) + "=" + read->Value(vocab::kKeyLastChanged)})};
    }
    if (request.Is(vocab::kCmdGetConflicts)) return {Ok(request, ItemList{"Count=0"})};
    return {Ok(request, {})};
  }

  // The items of a "read" of the element; none when the hub has no such.
  std::optional<ItemList> ReadItems(const std::string& object, const std::string& id) {
    for (const HubElement& element : elements_[object]) {
      if (element.id != id) continue;
      ItemList items{"Id=" + element.id, "Name=" + element.name, "LastChanged=" + element.stamp};
      if (!element.type.empty()) items.SetValue(vocab::kKeyType, element.type);
      if (object == vocab::kObjectTuner) {
        items.SetValue("ComType", "vek");
        items.SetValue("ComPort", "1");
        items.SetValue("Address", element.id.substr(element.id.rfind('_') + 1));
      }
      return items;
    }
    return std::nullopt;
  }

  static std::string Ok(const PeerRequest& request, const ItemList& items) { return Reply(kCodeOk, request, items); }
  static std::string Refused(const PeerRequest& request, int code) {
    return Reply(code, request, ItemList{"Error=element not found"});
  }
  static std::string Reply(int code, const PeerRequest& request, const ItemList& items) {
    std::string line = std::to_string(code) + " " + QuoteItem(std::string(vocab::kKeyAnswerId) + "=" + request.number);
    if (items.Count() > 0) line += " " + ListToLine(items);
    return line;
  }

  // Free for the hooks: a request held back (or several), a flag, a count.
  std::optional<PeerRequest> held;
  std::vector<PeerRequest> held_all;
  bool done = false;
  size_t count = 0;

  static constexpr const char* kStamp = "45000,5";

 private:
  bool Streaming() const {
    std::lock_guard lock(mutex_);
    return misbehaving_ && misbehaviour_.stream;
  }

  Lines Answer(const PeerRequest& request) {
    std::lock_guard lock(mutex_);
    ++asked_[request.command + " " + request.Id()];
    if (misbehaving_ && misbehaviour_.answer) return misbehaviour_.answer(request, *this);
    return Usual(request);
  }

  const bool greets_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> hang_up_{false};
  std::atomic<int> allowed_{0};
  mutable std::mutex mutex_;
  bool misbehaving_ = false;
  Misbehaviour misbehaviour_;
  std::map<std::string, std::vector<HubElement>> elements_;
  std::map<std::string, int> asked_;
  int renamed_ = 0;
  int connections_ = 0;
};

// Stops the hub when it goes out of scope. Made after the peer that serves
// the hub, it stops the hub before the peer joins its threads.
class StopHubOnExit {
 public:
  explicit StopHubOnExit(MiniHub& hub) : hub_(hub) {}
  ~StopHubOnExit() { hub_.Stop(); }
  StopHubOnExit(const StopHubOnExit&) = delete;
  StopHubOnExit& operator=(const StopHubOnExit&) = delete;

 private:
  MiniHub& hub_;
};

}  // namespace korvane::test
