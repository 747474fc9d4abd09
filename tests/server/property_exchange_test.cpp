// Tuner exchanges held in flight, over loopback TCP against the running
// service: a scripted SNMP agent answers a request only when the test lets
// it go, and the echo that tells whether a network address is reachable
// comes back only when the test lets it go. Meanwhile
//  - the lists are answered, and every change of another element is
//    checked, stored and answered;
//  - a change of the tuner in use is stored and answered at once and takes
//    effect for the next exchange: what the running one learns from an
//    address the tuner has left (a value, its reachability) never reaches
//    the tuner, and nothing of it is pushed; the request itself is answered
//    as its exchange went;
//  - an address scan's probe holds up nothing either.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "access/snmp_access.h"
#include "model/global_lists.h"
#include "model/interface_errors.h"
#include "model/interface_factory.h"
#include "model/tuner.h"
#include "server/server_ini.h"
#include "support/fake_snmp_agent.h"
#include "support/gate.h"
#include "support/server_ini_fixture.h"
#include "tests/server/property_fixture.h"
#include "tests/server/qt_environment.h"

namespace korvane {
namespace {

using test::Gate;
using test::ServiceClient;
using test::ServiceLine;
using test::TestService;
using namespace std::chrono_literals;

[[maybe_unused]] auto* const qt_environment =
    ::testing::AddGlobalTestEnvironment(new test::QtEnvironment<QCoreApplication>);

// An answer that waits for the held exchange does not come within it.
constexpr auto kBound = 60s;

const std::string kTunerId = "snmp_127.0.0.1";  // the tuner the requests talk to
const std::string kMovedId = "snmp_127.0.0.2";  // the same tuner at another address
const std::string kOtherId = "vek_1_5";         // another tuner (no bus control: nobody talks to it)
constexpr int64_t kFirstValue = 9870;           // the agent's frequency before a request is held
constexpr int64_t kHeldValue = 9950;            // ... and from then on

// The requests to the agent and the echoes of addresses that the test holds.
// The interfaces the service creates find it here: they know nothing of
// the test.
class Holds {
 public:
  // The next request to the agent waits at the gate.
  std::shared_ptr<Gate> HoldNextRequest() {
    std::lock_guard lock(mutex_);
    request_ = Keep(std::make_shared<Gate>());
    return request_;
  }
  // The next echo of `host` waits at the gate, then says `code`.
  std::shared_ptr<Gate> HoldNextEcho(const std::string& host, int code) {
    std::lock_guard lock(mutex_);
    auto gate = Keep(std::make_shared<Gate>());
    echoes_[host] = {gate, code};
    return gate;
  }
  void ReleaseAll() {
    std::lock_guard lock(mutex_);
    for (const auto& gate : handed_out_) gate->Release();
    handed_out_.clear();
    request_.reset();
    echoes_.clear();
  }

  void AtRequest() {
    std::shared_ptr<Gate> gate;
    {
      std::lock_guard lock(mutex_);
      gate.swap(request_);
    }
    if (gate) gate->Block();
  }
  // Every other echo comes back at once.
  int AtEcho(const std::string& host) {
    std::pair<std::shared_ptr<Gate>, int> held;
    {
      std::lock_guard lock(mutex_);
      const auto found = echoes_.find(host);
      if (found == echoes_.end()) return kErrSuccess;
      held = found->second;
      echoes_.erase(found);
    }
    held.first->Block();
    return held.second;
  }

 private:
  std::shared_ptr<Gate> Keep(std::shared_ptr<Gate> gate) {
    handed_out_.push_back(gate);
    return gate;
  }

  std::mutex mutex_;
  std::shared_ptr<Gate> request_;
  std::map<std::string, std::pair<std::shared_ptr<Gate>, int>> echoes_;
  std::vector<std::shared_ptr<Gate>> handed_out_;
};

Holds& TestHolds() {
  static Holds holds;
  return holds;
}

// The service's SNMP road with the echo replaced by the test's.
class HeldEchoSnmp : public TSNMPAccessInterface {
 public:
  int Open() override { return TestHolds().AtEcho(Host()); }
};

class HeldExchange : public ::testing::Test {
 protected:
  void TearDown() override {
    TestHolds().ReleaseAll();  // nothing waits for a gate once the test is over
    watcher_.reset();
    server_.reset();
    SetInterfaceFactory({});
    SetSnmpTimeout(1000);
  }

  // The service with the SNMP tuner at the agent, another tuner and three
  // presets. The SNMP time-out outlasts every bound of the test: a request
  // ends when the test lets it go. The other tuner's bus is never reached
  // (the factory gives it the address-only class).
  void Start(bool poll_steps = false) {
    test::ServerIniBuilder ini;
    ini.Global("IniVersion", "1.3").Global("Poll_Delay", "10").Global("SNMP_Timeout", "120000");
    ini.Element("Tuner", kTunerId,
                {{"Type", "ferolo"}, {"Name", "Net"}, {"LastChanged", "46000,5"}, {"ComType", "snmp"},
                 {"Host", "127.0.0.1"}, {"Port", std::to_string(agent_.Port())}});
    ini.Tuner(1, 5);
    for (const char* id : {"p1", "p2", "p3"}) ini.Preset(id);
    TestService::Options options;
    options.start = false;
    options.poll_steps = poll_steps;
    server_ = std::make_unique<TestService>(ini.Text(), options);
    InterfaceFactory factory;
    factory.new_snmp = [] { return std::make_unique<HeldEchoSnmp>(); };
    SetInterfaceFactory(std::move(factory));
    ASSERT_TRUE(server_->Start());
    watcher_ = std::make_unique<ServiceClient>();
    ASSERT_TRUE(watcher_->Connect(server_->Port()));
  }

  // Answers every GetRequest with the agent's value and echoes every
  // SetRequest, once the test lets the request go.
  std::vector<test::FakeSnmpAgent::Reply> Answer(const std::optional<test::SnmpMessage>& request) {
    TestHolds().AtRequest();
    if (!request) return {};
    test::SnmpMessage response = test::FakeSnmpAgent::ResponseTo(*request);
    if (request->pdu_type == test::asn::kGetRequest) response.SetInteger(value_);
    return {test::FakeSnmpAgent::Send(response)};
  }

  ServiceLine Call(const std::string& command, const std::vector<std::string>& items) {
    ServiceClient client;
    if (!client.Connect(server_->Port())) {
      ADD_FAILURE() << "no connection";
      return {};
    }
    auto reply = client.Request(command, items, kBound);
    if (!reply) {
      ADD_FAILURE() << command << ": no reply";
      return {};
    }
    return *reply;
  }

  // The tuner answers once (state 4 of the loading ends), its frequency
  // cached.
  void Contact() {
    ServiceLine get = Call("get ferolo", {"TunerId=" + kTunerId, "Property=frequency"});
    ASSERT_EQ(get.code, 200);
    ASSERT_EQ(get["Value"], std::to_string(kFirstValue));
    watcher_->TakePushes();
  }

  static std::string Stamp(const std::string& object, const std::string& id) {
    auto element = FindElement(id, *GetElementList(object));
    return element ? element->GetText(TElement::kLastChanged) : "";
  }
  static TunerPtr Tuner(const std::string& id) {
    return std::dynamic_pointer_cast<TBaseTuner>(FindElement(id, Tuners));
  }
  static std::optional<std::string> CachedFrequency(const std::string& id) {
    std::string value;
    const TunerPtr tuner = Tuner(id);
    if (!tuner || !tuner->GetCachedValue(TBaseTuner::CacheKey("frequency", 0), value, -1)) return std::nullopt;
    return value;
  }

  std::atomic<int64_t> value_{kFirstValue};  // the agent's answer to a GetRequest
  test::FakeSnmpAgent agent_{[this](const std::optional<test::SnmpMessage>& request) { return Answer(request); }};
  std::unique_ptr<TestService> server_;
  std::unique_ptr<ServiceClient> watcher_;  // the client whose request is held
};

// One request of its own client, sent at once and awaited later, so that
// every request of a case is on its way before any of them is awaited.
struct Pending {
  std::unique_ptr<ServiceClient> client = std::make_unique<ServiceClient>();
  int id = 0;
};

struct Expected {
  const char* command;
  std::vector<std::string> items;
  int code;
};

// Sends each request on a client of its own and checks that each is
// answered with its code within one shared bound; false when one was not
// answered.
bool ExpectAnsweredMeanwhile(uint16_t port, const std::vector<Expected>& requests) {
  std::vector<Pending> sent;
  for (const Expected& request : requests) {
    Pending pending;
    if (!pending.client->Connect(port)) {
      ADD_FAILURE() << "no connection";
      return false;
    }
    pending.id = pending.client->Send(request.command, request.items);
    sent.push_back(std::move(pending));
  }
  bool all_answered = true;
  const auto deadline = std::chrono::steady_clock::now() + kBound;
  for (size_t i = 0; i < sent.size(); ++i) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    auto reply = sent[i].client->AwaitReply(sent[i].id, std::max(left, std::chrono::milliseconds(1)));
    const std::string what = std::string(requests[i].command) + " " + (requests[i].items.empty() ? "" : requests[i].items[0]);
    if (!reply) {
      ADD_FAILURE() << what << ": not answered while the exchange was held";
      all_answered = false;
      continue;
    }
    EXPECT_EQ(reply->code, requests[i].code) << what << ": " << reply->text;
  }
  return all_answered;
}

TEST_F(HeldExchange, ListsAndOtherChangesGoOnWhileAnExchangeIsInFlight) {
  Start();
  Contact();
  const std::string p1 = Stamp("preset", "p1");
  const std::string other = Stamp("tuner", kOtherId);
  value_ = kHeldValue;
  auto held = TestHolds().HoldNextRequest();
  const int get = watcher_->Send("get ferolo", {"TunerId=" + kTunerId, "Property=frequency", "Force=1"});
  ASSERT_TRUE(held->WaitReached(kBound)) << "the exchange did not begin";

  ExpectAnsweredMeanwhile(server_->Port(),
                          {
                              {"write", {"Object=preset", "ObjectId=p1", "LastChanged=" + p1, "Name=Jazz"}, 200},
                              {"add", {"Object=preset", "ObjectId=p4", "Type=ferolo", "Name=Pop"}, 200},
                              {"del", {"Object=preset", "ObjectId=p3"}, 200},
                              {"write", {"Object=tuner", "ObjectId=" + kOtherId, "LastChanged=" + other, "Name=B"}, 200},
                              {"read", {"Object=preset", "ObjectId=p1"}, 200},
                              {"read", {"Object=tuner", "ObjectId=" + kTunerId}, 200},
                              {"get timestamp", {"Object=tuner", "ObjectId=" + kTunerId}, 200},
                              {"get ids", {"Object=preset"}, 200},
                              {"get conflicts", {}, 200},
                              {"scan running", {}, 200},
                          });

  held->Release();
  auto reply = watcher_->AwaitReply(get, kBound);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->code, 200);
  EXPECT_EQ((*reply)["Value"], std::to_string(kHeldValue));
  EXPECT_EQ(CachedFrequency(kTunerId), std::to_string(kHeldValue));
}

// What a request learnt reaches the tuner only while the tuner is still
// reached the way the request reached it: a write that keeps the address
// (a new name) lets it in, a new address or a deletion keeps it out.
TEST_F(HeldExchange, AChangeOfTheTunerInUseTakesEffectForTheNextExchange) {
  const std::vector<std::string> kMove = {"Id=" + kMovedId, "Host=127.0.0.2"};
  const std::vector<std::string> kRename = {"Name=Renamed"};
  const struct Case {
    const char* what;
    const char* command;        // the held request
    bool echo_says_unreachable;  // held at the echo (409), else at the agent (200)
    const char* change;         // "write" or "del" of the tuner in use
    std::vector<std::string> items;
    const std::string* now_id;  // the tuner's id after the change, null when deleted
    bool taken_in;
  } cases[] = {
      {"get, moved", "get ferolo", false, "write", kMove, &kMovedId, false},
      {"get, renamed", "get ferolo", false, "write", kRename, &kTunerId, true},
      {"get, deleted", "get ferolo", false, "del", {}, nullptr, false},
      {"set, moved", "set ferolo", false, "write", kMove, &kMovedId, false},
      {"set, renamed", "set ferolo", false, "write", kRename, &kTunerId, true},
      {"unreachable, moved", "get ferolo", true, "write", kMove, &kMovedId, false},
      {"unreachable, renamed", "get ferolo", true, "write", kRename, &kTunerId, true},
      {"unreachable, deleted", "get ferolo", true, "del", {}, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    value_ = kFirstValue;
    Start();
    Contact();
    const std::string stamp = Stamp("tuner", kTunerId);
    value_ = kHeldValue;
    auto held = c.echo_says_unreachable ? TestHolds().HoldNextEcho("127.0.0.1", kErrUnreachable)
                                        : TestHolds().HoldNextRequest();
    const bool set = std::string(c.command) == "set ferolo";
    std::vector<std::string> request = {"TunerId=" + kTunerId, "Property=frequency"};
    request.push_back(set ? "Value=" + std::to_string(kHeldValue) : "Force=1");
    const int id = watcher_->Send(c.command, request);
    ASSERT_TRUE(held->WaitReached(kBound)) << "the exchange did not begin";

    std::vector<std::string> change = {"Object=tuner", "ObjectId=" + kTunerId};
    if (std::string(c.change) == "write") {
      change.push_back("LastChanged=" + stamp);
      change.insert(change.end(), c.items.begin(), c.items.end());
    }
    ASSERT_TRUE(ExpectAnsweredMeanwhile(server_->Port(), {{c.change, change, 200}}));

    held->Release();
    auto reply = watcher_->AwaitReply(id, kBound);
    ASSERT_TRUE(reply);
    // Answered as the exchange with the tuner's old road went.
    EXPECT_EQ(reply->code, c.echo_says_unreachable ? 409 : 200);
    if (!set && !c.echo_says_unreachable) {
      EXPECT_EQ((*reply)["Value"], std::to_string(kHeldValue));
    }

    std::vector<ServiceLine> from_request;
    for (ServiceLine& push : watcher_->TakePushes()) {
      if (push["Info"] == "tunerstate" || push["Object"] == "tuner state") from_request.push_back(push);
    }
    const bool pushes = set || c.echo_says_unreachable;
    EXPECT_EQ(from_request.size(), c.taken_in && pushes ? 1u : 0u);
    if (c.now_id) {
      const TunerPtr tuner = Tuner(*c.now_id);
      ASSERT_TRUE(tuner);
      if (c.echo_says_unreachable) {
        EXPECT_EQ(tuner->GetState(), c.taken_in ? kTunerUnreachable : kTunerFree);
      } else if (c.taken_in) {
        EXPECT_EQ(CachedFrequency(*c.now_id), std::to_string(kHeldValue));
      } else {
        EXPECT_EQ(CachedFrequency(*c.now_id), std::nullopt) << "a value of the old address in the cache";
      }
    }
    TearDown();
  }
}

// A tuner deleted and added again (same id, same address) while a request
// talked to the one that was deleted is another tuner: what the request
// learnt (the old tuner answered: state 4 ends; a value written) belongs to
// the tuner that is gone and is pushed before the deletion or not at all.
// Every client sees "deleted", "added", and no state or value of the old
// tuner after them; the new tuner is unreachable until it answers itself.
TEST_F(HeldExchange, NothingOfATunerDeletedAndAddedAgainIsPushedAfterIt) {
  for (const char* command : {"get ferolo", "set ferolo"}) {
    SCOPED_TRACE(command);
    value_ = kFirstValue;
    Start();  // loaded: the tuner is unreachable until it answers
    const bool set = std::string(command) == "set ferolo";
    auto held = TestHolds().HoldNextRequest();
    std::vector<std::string> request = {"TunerId=" + kTunerId, "Property=frequency"};
    request.push_back(set ? "Value=" + std::to_string(kHeldValue) : "Force=1");
    const int id = watcher_->Send(command, request);
    ASSERT_TRUE(held->WaitReached(kBound)) << "the exchange did not begin";

    ASSERT_TRUE(ExpectAnsweredMeanwhile(server_->Port(), {{"del", {"Object=tuner", "ObjectId=" + kTunerId}, 200}}));
    ASSERT_TRUE(ExpectAnsweredMeanwhile(
        server_->Port(), {{"add",
                           {"Object=tuner", "Type=ferolo", "ObjectId=" + kTunerId, "Name=Net", "ComType=snmp",
                            "Host=127.0.0.1", "Port=" + std::to_string(agent_.Port())},
                           200}}));

    held->Release();
    auto reply = watcher_->AwaitReply(id, kBound);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->code, 200) << "answered as its exchange went";

    bool added = false;
    for (ServiceLine& push : watcher_->TakePushes()) {
      const bool of_the_tuner = push["TunerId"] == kTunerId || push["ObjectId"] == kTunerId;
      if (!of_the_tuner) continue;
      if (push["Info"] == "added") added = true;
      if (added && push["Info"] != "added") ADD_FAILURE() << "after the tuner was added again: " << push.text;
    }
    EXPECT_TRUE(added);
    const TunerPtr tuner = Tuner(kTunerId);
    ASSERT_TRUE(tuner);
    EXPECT_EQ(tuner->GetState(), kTunerUnreachable);
    EXPECT_EQ(CachedFrequency(kTunerId), std::nullopt);
    TearDown();
  }
}

// A scan's probe of an address whose echo takes its time holds up neither
// the lists nor the changes nor the scan commands.
TEST_F(HeldExchange, AScanProbeHoldsUpNothing) {
  Start(/*poll_steps=*/true);
  const std::string p1 = Stamp("preset", "p1");
  const std::string port = std::to_string(agent_.Port());
  auto probe = TestHolds().HoldNextEcho("127.0.0.5", kErrUnreachable);
  const std::vector<std::string> range = {"FromComType=snmp", "FromHost=127.0.0.5", "FromPort=" + port,
                                          "ToComType=snmp",   "ToHost=127.0.0.5",   "ToPort=" + port};
  ASSERT_EQ(Call("scan tuner", range).code, 200);
  ASSERT_TRUE(probe->WaitReached(kBound)) << "the probe did not begin";

  ExpectAnsweredMeanwhile(server_->Port(),
                          {
                              {"scan running", {}, 200},
                              {"read", {"Object=preset", "ObjectId=p1"}, 200},
                              {"write", {"Object=preset", "ObjectId=p1", "LastChanged=" + p1, "Name=Jazz"}, 200},
                              {"add", {"Object=preset", "ObjectId=p4", "Type=ferolo", "Name=Pop"}, 200},
                              {"get ids", {"Object=tuner"}, 200},
                          });
  auto scan_running = Call("scan running", {});
  EXPECT_EQ(scan_running["Value"], "1");
  probe->Release();
}

}  // namespace
}  // namespace korvane
