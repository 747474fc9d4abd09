// What a tuner exchange learnt goes into the tuner only as far as it still
// holds, over loopback TCP against the service with tuners on the bus
// simulator (through the real bus control):
//  - a read held between its exchange and its take-in while another client
//    sets the tuner: the set wins, for a value and for the RDS data (a
//    retune makes the RDS of the old station stale);
//  - a tuner given another address reads the RDS data of its new device;
//  - the free-or-booked state of a tuner follows every add, write and
//    delete of a booking that names it, pushed, also while requests that
//    find the tuner reachable again race the changes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "access/interface_access.h"
#include "model/booking.h"
#include "model/global_lists.h"
#include "model/interface_factory.h"
#include "model/tuner.h"
#include "model/value_numbers.h"
#include "platform/clock.h"
#include "platform/ini_file.h"
#include "server/tuner_findings.h"
#include "support/bus_control_registry.h"
#include "support/gate.h"
#include "support/server_ini_fixture.h"
#include "tests/server/property_fixture.h"
#include "tests/server/qt_environment.h"
#include "tools/vek_sim/sim_launcher.h"

namespace korvane {
namespace {

using test::ServiceClient;
using test::ServiceLine;
using test::TestService;
using namespace std::chrono_literals;

[[maybe_unused]] auto* const qt_environment =
    ::testing::AddGlobalTestEnvironment(new test::QtEnvironment<QCoreApplication>);

constexpr int kPort = 7;
constexpr int kFirst = 3;   // an FM tuner
constexpr int kSecond = 4;  // another FM tuner
constexpr int kSpare = 12;  // an FM device no tuner names yet
const std::string kFirstId = "vek_7_3";
const std::string kSecondId = "vek_7_4";
const std::string kSpareId = "vek_7_12";

void SetPs(VekSimulator& sim, int address, const std::string& ps) {
  sim.WithDevice(address, [&](SimDevice& device) { device.SetMeasurement(NumberToBusId(value_number::kRdsPs), ps); });
}

class TakeInOnBus : public ::testing::Test {
 protected:
  void SetUp() override {
    gate_ = std::make_shared<test::Gate>();
    registry_.Register();
    InstallInterfaceAccess();
    com_ = std::make_unique<SimulatedComPort>(kPort);
    for (const int address : {kFirst, kSecond, kSpare}) sim().AddDevice(SimFamily::kFerolo, address);
    test::ServerIniBuilder ini;
    ini.Global("IniVersion", "1.3");
    ini.Tuner(kPort, kFirst).Tuner(kPort, kSecond).Preset("p1");
    server_ = std::make_unique<TestService>(ini.Text(), test::RequestsOnly());
    ASSERT_TRUE(server_->Started());
    ASSERT_TRUE(client_.Connect(server_->Port()));
    ASSERT_TRUE(watcher_.Connect(server_->Port()));
  }

  void TearDown() override {
    if (server_) server_->Service().TakeIns().SetBeforeTakeInHookForTest(nullptr);
    gate_->Release();
    server_.reset();
    com_.reset();
    SetInterfaceFactory({});
  }

  VekSimulator& sim() { return com_->sim(); }

  ServiceLine Call(const std::string& command, const std::vector<std::string>& items) {
    return test::Call(client_, command, items);
  }

  // The tuner answers once: its loaded state 4 ends.
  void Contact(const std::string& id) {
    ASSERT_EQ(Call("get ferolo", {"TunerId=" + id, "Property=name"}).code, 200);
    client_.TakePushes();
    watcher_.TakePushes();
  }

  // The next take-in whose findings `select` picks waits at the gate.
  void HoldTakeIn(std::function<bool(const TunerFindings&)> select) {
    auto armed = std::make_shared<std::atomic<bool>>(true);
    server_->Service().TakeIns().SetBeforeTakeInHookForTest(
        [gate = gate_, select = std::move(select), armed](const TBaseTuner&, const TunerFindings& findings) {
          if (select(findings) && armed->exchange(false)) gate->Block();
        });
  }

  static TunerPtr Tuner(const std::string& id) {
    return std::dynamic_pointer_cast<TBaseTuner>(FindElement(id, Tuners));
  }
  static std::string Stamp(const std::string& object, const std::string& id) {
    auto element = FindElement(id, *GetElementList(object));
    return element ? element->GetText(TElement::kLastChanged) : "";
  }

  test::BusControlRegistry registry_;
  std::unique_ptr<SimulatedComPort> com_;
  std::unique_ptr<TestService> server_;
  ServiceClient client_;
  ServiceClient watcher_;
  std::shared_ptr<test::Gate> gate_;  // a new one for each set-up
};

// A request read the tuner; before it took in what it read, another
// client set the tuner. What the read saw is older than the set: it is
// answered to the one who asked, but the tuner keeps what the set made of
// it. For the RDS data: a new frequency makes the next read ask the tuner,
// so the new station's RDS is shown, not the old one's.
TEST_F(TakeInOnBus, ASetBetweenAReadAndItsTakeInWins) {
  const struct Case {
    const char* what;
    const char* property;
    std::vector<std::string> read;
    std::function<bool(const TunerFindings&)> held;
    std::function<void(const ServiceLine& held_reply, const ServiceLine& next)> check;
  } cases[] = {
      {"rds",
       "rds",
       {},
       [](const TunerFindings& findings) { return findings.Rds().has_value(); },
       [](const ServiceLine& held_reply, const ServiceLine& next) {
         EXPECT_EQ(held_reply["PS"], "KORVANE ");
         EXPECT_EQ(next["PS"], "NEWS    ") << "the old station's RDS after the retune";
       }},
      {"frequency",
       "frequency",
       {"Force=1"},
       [](const TunerFindings& findings) { return !findings.Reads().empty(); },
       [](const ServiceLine& held_reply, const ServiceLine& next) {
         EXPECT_NE(held_reply["Value"], "9000");
         EXPECT_EQ(next["Value"], "9000") << "the value read before the set";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    Contact(kFirstId);
    HoldTakeIn(c.held);
    ServiceClient reader;
    ASSERT_TRUE(reader.Connect(server_->Port()));
    std::vector<std::string> read = {"TunerId=" + kFirstId, std::string("Property=") + c.property};
    read.insert(read.end(), c.read.begin(), c.read.end());
    const int id = reader.Send("get ferolo", read);
    ASSERT_TRUE(gate_->WaitReached()) << "the read did not come to its take-in";

    EXPECT_EQ(Call("set ferolo", {"TunerId=" + kFirstId, "Property=frequency", "Value=9000"}).code, 200);
    SetPs(sim(), kFirst, "NEWS    ");  // the station at the new frequency
    gate_->Release();
    auto held_reply = reader.AwaitReply(id);
    ASSERT_TRUE(held_reply);
    ASSERT_EQ(held_reply->code, 200);

    c.check(*held_reply, Call("get ferolo", {"TunerId=" + kFirstId, std::string("Property=") + c.property}));
  }
}

// The RDS data of a tuner came from its device: a tuner given another
// address reads them from the device it names now, not the old one's.
TEST_F(TakeInOnBus, ATunerGivenAnotherAddressReadsTheRdsOfItsNewDevice) {
  Contact(kFirstId);
  ASSERT_EQ(Call("get ferolo", {"TunerId=" + kFirstId, "Property=rds"})["PS"], "KORVANE ");
  SetPs(sim(), kSpare, "ANDERES ");
  const int queries = sim().Queries(kSpare);
  ServiceLine moved = Call("write", {"Object=tuner", "ObjectId=" + kFirstId,
                                     "LastChanged=" + Stamp("tuner", kFirstId), "Id=" + kSpareId,
                                     "Address=" + std::to_string(kSpare)});
  ASSERT_EQ(moved.code, 200);
  ASSERT_EQ(moved["ObjectId"], kSpareId);

  ServiceLine rds = Call("get ferolo", {"TunerId=" + kSpareId, "Property=rds"});
  EXPECT_EQ(rds.code, 200);
  EXPECT_EQ(rds["PS"], "ANDERES ");
  EXPECT_GT(sim().Queries(kSpare), queries) << "answered without asking the new device";
}

// ---- tuner states and bookings ----

class TunerStatesOnBus : public TakeInOnBus {
 protected:
  // Some day ahead: a booking then is ahead of the tuner.
  static std::string DayAhead() { return std::to_string(static_cast<int>(Now()) + 30); }

  // The pushed states of the two tuners, each the last one pushed since
  // the last call.
  std::map<std::string, std::string> PushedStates() {
    std::map<std::string, std::string> states;
    for (ServiceLine& push : watcher_.TakePushes("tunerstate")) states[push["TunerId"]] = push["State"];
    return states;
  }
  static std::map<std::string, int32_t> States() {
    return {{kFirstId, Tuner(kFirstId)->GetState()}, {kSecondId, Tuner(kSecondId)->GetState()}};
  }
  // The state the bookings give each tuner: booked when an active booking
  // ahead names it.
  static std::map<std::string, int32_t> StatesFromBookings() {
    std::map<std::string, int32_t> states{{kFirstId, kTunerFree}, {kSecondId, kTunerFree}};
    for (const ElementPtr& element : Bookings.Snapshot()) {
      const auto booking = std::dynamic_pointer_cast<TBooking>(element);
      if (booking && booking->IsActive() && states.count(booking->TunerId())) states[booking->TunerId()] = kTunerBooked;
    }
    return states;
  }
};

// Each change of a booking leaves both tuners free or booked as the
// bookings say, and each change of state is pushed once.
TEST_F(TunerStatesOnBus, TheStatesFollowEveryChangeOfABookingThatNamesTheTuner) {
  Contact(kFirstId);
  Contact(kSecondId);
  const std::string day = DayAhead();
  const struct Step {
    const char* what;
    const char* command;
    std::vector<std::string> items;  // beside Object and ObjectId (and the stamp of a write)
    int32_t first, second;           // the states after it
    std::map<std::string, std::string> pushed;
  } steps[] = {
      {"added on the first tuner",
       "add",
       {"TunerId=" + kFirstId, "PresetId=p1", "StartDate=" + day, "EndDate=" + day, "StartTime=0,5", "EndTime=0,6"},
       kTunerBooked,
       kTunerFree,
       {{kFirstId, "1"}}},
      {"moved to the second tuner", "write", {"TunerId=" + kSecondId}, kTunerFree, kTunerBooked,
       {{kFirstId, "0"}, {kSecondId, "1"}}},
      {"switched off", "write", {"Active=0"}, kTunerFree, kTunerFree, {{kSecondId, "0"}}},
      {"switched on", "write", {"Active=-1"}, kTunerFree, kTunerBooked, {{kSecondId, "1"}}},
      {"another time on the same tuner", "write", {"StartTime=0,25"}, kTunerFree, kTunerBooked, {}},
      {"deleted", "del", {}, kTunerFree, kTunerFree, {{kSecondId, "0"}}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    std::vector<std::string> items = {"Object=booking", "ObjectId=b1"};
    if (std::string(step.command) == "write") items.push_back("LastChanged=" + Stamp("booking", "b1"));
    items.insert(items.end(), step.items.begin(), step.items.end());
    ASSERT_EQ(Call(step.command, items).code, 200);
    EXPECT_EQ(States(), (std::map<std::string, int32_t>{{kFirstId, step.first}, {kSecondId, step.second}}));
    EXPECT_EQ(PushedStates(), step.pushed);
  }
}

// A change of a booking that the disk refuses never happened: the tuners
// keep their states and nothing is pushed; once the disk takes it again,
// the same change books the tuner.
TEST_F(TunerStatesOnBus, ABookingChangeTheDiskRefusesLeavesTheStates) {
  Contact(kFirstId);
  Contact(kSecondId);
  const std::string day = DayAhead();
  const std::vector<std::string> add = {"Object=booking", "ObjectId=b1",      "TunerId=" + kFirstId,
                                        "PresetId=p1",    "StartDate=" + day, "EndDate=" + day,
                                        "StartTime=0,5",  "EndTime=0,6"};
  IniFile& ini = server_->Service().Ini();
  ini.SetReplaceHookForTest([](const std::string&) { return false; });
  EXPECT_EQ(Call("add", add).code, 400);
  EXPECT_EQ(States(), (std::map<std::string, int32_t>{{kFirstId, kTunerFree}, {kSecondId, kTunerFree}}));
  EXPECT_TRUE(PushedStates().empty());

  ini.SetReplaceHookForTest(nullptr);
  EXPECT_EQ(Call("add", add).code, 200);
  EXPECT_EQ(States(), (std::map<std::string, int32_t>{{kFirstId, kTunerBooked}, {kSecondId, kTunerFree}}));
  EXPECT_EQ(PushedStates(), (std::map<std::string, std::string>{{kFirstId, "1"}}));
}

// A request that finds a tuner reachable again computes its state from the
// bookings as they are then, while other clients move the booking between
// the two tuners: after each round the states agree with the bookings, and
// the last state pushed of each tuner is the one it has.
TEST_F(TunerStatesOnBus, AStateNeverRestsOnBookingsFromBeforeAMove) {
  Contact(kFirstId);
  Contact(kSecondId);
  const std::string day = DayAhead();
  ASSERT_EQ(Call("add", {"Object=booking", "ObjectId=b1", "TunerId=" + kFirstId, "PresetId=p1",
                         "StartDate=" + day, "EndDate=" + day, "StartTime=0,5", "EndTime=0,6"})
                .code,
            200);
  std::map<std::string, std::string> pushed = PushedStates();
  std::string booked = kFirstId;  // the tuner b1 names
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string& reached = round % 2 == 0 ? kFirstId : kSecondId;
    const int address = round % 2 == 0 ? kFirst : kSecond;
    sim().SetFault(SimFault::kNoAnswer, true, address);
    ASSERT_EQ(Call("get ferolo", {"TunerId=" + reached, "Property=name", "Force=1"}).code, 409);
    sim().SetFault(SimFault::kNoAnswer, false, address);

    ServiceClient mover;
    ASSERT_TRUE(mover.Connect(server_->Port()));
    booked = booked == kFirstId ? kSecondId : kFirstId;
    const int move = mover.Send("write", {"Object=booking", "ObjectId=b1", "LastChanged=" + Stamp("booking", "b1"),
                                          "TunerId=" + booked});
    const int get = client_.Send("get ferolo", {"TunerId=" + reached, "Property=name", "Force=1"});
    auto moved = mover.AwaitReply(move);
    auto got = client_.AwaitReply(get);
    ASSERT_TRUE(moved && got);
    ASSERT_EQ(moved->code, 200);
    ASSERT_EQ(got->code, 200);

    EXPECT_EQ(States(), StatesFromBookings());
    for (const auto& [id, state] : PushedStates()) pushed[id] = state;
    for (const auto& [id, state] : States()) EXPECT_EQ(pushed[id], std::to_string(state)) << id;
  }
}

}  // namespace
}  // namespace korvane
