// The tuner property commands over loopback TCP against tuners on the bus
// simulator, through the real bus control (libvek.so, registered in a
// temporary class registry file): replies, pushes, the value cache and the
// tuner state.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/vek_sim/sim_launcher.h"

#include "access/interface_access.h"
#include "model/interface_factory.h"
#include "model/global_lists.h"
#include "model/tuner.h"
#include "platform/rw_lock.h"
#include "platform/text_util.h"
#include "support/bus_control_registry.h"
#include "support/line_client.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"
#include "tests/server/property_fixture.h"
#include "tests/server/qt_environment.h"

namespace korvane {
namespace {

using test::ServiceClient;
using test::ServiceLine;
using test::TestService;
using std::chrono::milliseconds;

// The service under test needs a QCoreApplication but no widgets; the environment provides one for
// the whole run.
[[maybe_unused]] auto* const qt_environment =
    ::testing::AddGlobalTestEnvironment(new test::QtEnvironment<QCoreApplication>);

constexpr int kPort = 7;
constexpr int kFm = 3;       // a Ferolo tuner
constexpr int kSat = 6;      // a Dorvex tuner
constexpr int kFlaky = 9;    // a Ferolo tuner that goes away in some tests
constexpr int kNobody = 11;  // no device at this address
constexpr int kMissingPort = 8;  // mapped to a device that does not exist

// Ids read vek_<port>_<address>: kFmId is address 3 on port 7, kMissingId address 3 on port 8.
const std::string kFmId = "vek_7_3";
const std::string kSatId = "vek_7_6";
const std::string kFlakyId = "vek_7_9";
const std::string kNobodyId = "vek_7_11";
const std::string kMissingId = "vek_8_3";

// Bus setting ids of the simulated Ferolo tuner.
constexpr uint16_t kBusName = 24;
constexpr uint16_t kBusFrequency = 12;
constexpr uint16_t kBusInput = 13;
constexpr uint16_t kBusTestTone = 22;
constexpr uint16_t kBusStereo = 17;

// Builds the ini section of a bus tuner with its type, port and address; the port defaults to
// kPort.
std::string BusTuner(const std::string& id, const std::string& type, int address, int port = kPort) {
  return test::TunerSection(id, type, {"ComType=vek", "ComPort=" + std::to_string(port),
                                       "Address=" + std::to_string(address)});
}

// Devices answer on port 7 at 3, 6 and 9; the service loads five tuners, one of them at 11 on port
// 7 with no device and one on port 8, which has no simulated device. Loaded tuners start in state
// 4.
class PropertyCommandsOnBus : public ::testing::Test {
 protected:
  void SetUp() override {
    // The control is registered and the interface access installed before the service is started
    // over the ini.
    registry_.Register();
    InstallInterfaceAccess();
    com_ = std::make_unique<SimulatedComPort>(kPort);
    sim().AddDevice(SimFamily::kFerolo, kFm);
    sim().AddDevice(SimFamily::kDorvex, kSat);
    sim().AddDevice(SimFamily::kFerolo, kFlaky);
    const std::string sections = BusTuner(kFmId, "ferolo", kFm) + BusTuner(kSatId, "dorvex", kSat) +
                                 BusTuner(kFlakyId, "ferolo", kFlaky) + BusTuner(kNobodyId, "ferolo", kNobody) +
                                 BusTuner(kMissingId, "ferolo", 3, kMissingPort);
    server_ = std::make_unique<TestService>(
        test::ServerIni({kFmId, kSatId, kFlakyId, kNobodyId, kMissingId}, sections), test::RequestsOnly());
    ASSERT_TRUE(server_->Started());
    ASSERT_TRUE(client_.Connect(server_->Port()));
  }

  void TearDown() override {
    // The service goes before the simulated port, and the interface factory is reset so the next
    // fixture installs its own.
    server_.reset();
    com_.reset();
    SetInterfaceFactory({});
  }

  VekSimulator& sim() { return com_->sim(); }

  // Sends one command with its items on the fixture's client and returns the parsed reply.
  ServiceLine Call(const std::string& command, const std::vector<std::string>& items) {
    return test::Call(client_, command, items);
  }

  // A first request brings a loaded tuner (state 4) into its booked-or-free
  // state; later requests then see only their own pushes.
  void Contact(const std::string& command, const std::string& id) {
    EXPECT_EQ(Call(command, {"TunerId=" + id, "Property=name"}).code, 200);
    client_.TakePushes();
  }

  test::BusControlRegistry registry_;
  std::unique_ptr<SimulatedComPort> com_;
  std::unique_ptr<TestService> server_;
  ServiceClient client_;
};

// For each property a set goes to the tuner; the reply and the single changed push report what the
// tuner holds afterwards, a plain get answers that from the cache without asking the tuner, and a
// forced get asks it again.
TEST_F(PropertyCommandsOnBus, ASetCachesAndPushesWhatTheTunerHolds) {
  Contact("get ferolo", kFmId);
  // value is what is sent, held what the tuner reads back and reports, bus_value what the
  // simulator stores: "Radio Eins" is held as its first eight characters, "Jazz" is stored padded
  // to eight with spaces and read back without them, "9870abc" reads as 9870, input 258 keeps its
  // low byte 2 and a test tone of 5 is held as 1.
  const struct {
    const char* property;
    const char* value;
    const char* held;  // what the tuner reads back
    uint16_t bus_id;
    VekValue bus_value;
  } cases[] = {
      {"name", "Radio Eins", "Radio Ei", kBusName, std::string("Radio Ei")},
      {"Name", "Jazz", "Jazz", kBusName, std::string("Jazz    ")},
      {"frequency", "9870abc", "9870", kBusFrequency, int16_t(9870)},
      {"input", "258", "2", kBusInput, uint8_t(2)},
      {"test tone", "5", "1", kBusTestTone, true},
      {"stereo treshhold", "", "0", kBusStereo, uint8_t(0)},  // a missing number is 0
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.property);
    // The push and the later gets use the lower-case property name, so "Name" comes back as
    // "name".
    const std::string property = AsciiLower(c.property);
    ServiceLine set = Call("set ferolo", {"TunerId=" + kFmId, std::string("Property=") + c.property,
                                          std::string("Value=") + c.value});
    EXPECT_EQ(set.code, 200);
    EXPECT_EQ(set["TunerId"], kFmId);
    EXPECT_EQ(set["PresetId"], "0");
    // A set without PresetId goes to preset 0 of the device, the live setting, and reply and push
    // say PresetId 0.
    EXPECT_EQ(sim().Setting(kFm, 0, c.bus_id), c.bus_value);
    auto changed = client_.TakePushes("changed");
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0]["Object"], "tuner state");
    EXPECT_EQ(changed[0]["TunerId"], kFmId);
    EXPECT_EQ(changed[0]["PresetId"], "0");
    EXPECT_EQ(changed[0]["Property"], property);
    EXPECT_EQ(changed[0]["Value"], c.held);

    // Queries counts the simulator's requests to the device, so an unchanged count means the cache
    // answered.
    const int queries = sim().Queries(kFm);
    EXPECT_EQ(Call("get ferolo", {"TunerId=" + kFmId, "Property=" + property})["Value"], c.held);
    EXPECT_EQ(sim().Queries(kFm), queries) << "answered from the cache";
    EXPECT_EQ(Call("get ferolo", {"TunerId=" + kFmId, "Property=" + property, "Force=1"})["Value"], c.held);
    EXPECT_GT(sim().Queries(kFm), queries) << "read from the tuner";
  }
}

// Both connected clients get the one state push caused by the first contact; a later forced read
// leaves the state at 0 and pushes nothing.
TEST_F(PropertyCommandsOnBus, TheFirstContactPushesTheTunerStateOnce) {
  ServiceClient other;
  ASSERT_TRUE(other.Connect(server_->Port()));
  ServiceLine reply = Call("get ferolo", {"TunerId=" + kFmId, "Property=frequency"});
  EXPECT_EQ(reply.code, 200);
  EXPECT_EQ(reply["Value"], "9870");
  for (ServiceClient* client : {&client_, &other}) {
    auto states = client->TakePushes("tunerstate");
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0]["TunerId"], kFmId);
    EXPECT_EQ(states[0]["State"], "0");
  }
  EXPECT_EQ(Call("get ferolo", {"TunerId=" + kFmId, "Property=frequency", "Force=1"}).code, 200);
  EXPECT_TRUE(client_.TakePushes().empty());
}

TEST_F(PropertyCommandsOnBus, TheCacheAnswersUntilAForcedRead) {
  EXPECT_EQ(Call("get ferolo", {"TunerId=" + kFmId, "Property=frequency"})["Value"], "9870");
  const int queries = sim().Queries(kFm);
  const int frames = sim().DataFrames(kFm);
  // The setting changes inside the simulator only, out of the service's sight.
  sim().WithDevice(kFm, [](SimDevice& d) { d.SetSetting(0, kBusFrequency, int16_t(10000)); });

  EXPECT_EQ(Call("get ferolo", {"TunerId=" + kFmId, "Property=frequency"})["Value"], "9870");
  EXPECT_EQ(sim().Queries(kFm), queries);
  EXPECT_EQ(sim().DataFrames(kFm), frames) << "no traffic at all, not even the remote switch";

  // The forced read returns the new value and stores it, so the plain get after it answers 10000
  // as well.
  EXPECT_EQ(Call("get ferolo", {"TunerId=" + kFmId, "Property=frequency", "Force=1"})["Value"], "10000");
  EXPECT_EQ(Call("get ferolo", {"TunerId=" + kFmId, "Property=frequency"})["Value"], "10000")
      << "the forced read refreshed the cache";
}

TEST_F(PropertyCommandsOnBus, APresetIdSelectsATunerPreset) {
  Contact("get ferolo", kFmId);
  // PresetId=5 writes into preset 5; the live preset 0 keeps its 9870, and reply and push carry 5.
  ServiceLine set = Call("set ferolo", {"TunerId=" + kFmId, "Property=frequency", "Value=9500", "PresetId=5"});
  EXPECT_EQ(set.code, 200);
  EXPECT_EQ(set["PresetId"], "5");
  auto changed = client_.TakePushes("changed");
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0]["PresetId"], "5");
  EXPECT_EQ(sim().Setting(kFm, 5, kBusFrequency), VekValue(int16_t(9500)));
  EXPECT_EQ(sim().Setting(kFm, 0, kBusFrequency), VekValue(int16_t(9870)));

  const int queries = sim().Queries(kFm);
  // The preset's value is answered from the cache that the set filled.
  EXPECT_EQ(Call("get ferolo", {"TunerId=" + kFmId, "Property=frequency", "PresetId=5"})["Value"], "9500");
  EXPECT_EQ(sim().Queries(kFm), queries);
  EXPECT_EQ(Call("get ferolo", {"TunerId=" + kFmId, "Property=frequency"})["Value"], "9870");
}

TEST_F(PropertyCommandsOnBus, ARecallMakesThePresetsCachedValuesLive) {
  Contact("get ferolo", kFmId);
  // The set fills the cache of preset 3 with the frequency, and the get below fills the live cache
  // with the input.
  EXPECT_EQ(Call("set ferolo", {"TunerId=" + kFmId, "Property=frequency", "Value=10100", "PresetId=3"}).code, 200);
  EXPECT_EQ(Call("get ferolo", {"TunerId=" + kFmId, "Property=input"})["Value"], "1");  // a live value cached
  client_.TakePushes();

  // Recalling preset 3 makes its frequency live on the device and pushes one recalled line with
  // the preset id.
  ServiceLine recall = Call("recall ferolo", {"TunerId=" + kFmId, "PresetId=3"});
  EXPECT_EQ(recall.code, 200);
  EXPECT_EQ(recall["TunerId"], kFmId);
  EXPECT_EQ(recall["PresetId"], "3");
  auto recalled = client_.TakePushes("recalled");
  ASSERT_EQ(recalled.size(), 1u);
  EXPECT_EQ(recalled[0]["Object"], "tuner state");
  EXPECT_EQ(recalled[0]["TunerId"], kFmId);
  EXPECT_EQ(recalled[0]["PresetId"], "3");
  EXPECT_EQ(sim().Setting(kFm, 0, kBusFrequency), VekValue(int16_t(10100)));

  int queries = sim().Queries(kFm);
  EXPECT_EQ(Call("get ferolo", {"TunerId=" + kFmId, "Property=frequency"})["Value"], "10100");
  EXPECT_EQ(sim().Queries(kFm), queries) << "the preset's cached value is the live one now";
  EXPECT_EQ(Call("get ferolo", {"TunerId=" + kFmId, "Property=input"})["Value"], "1");
  EXPECT_GT(sim().Queries(kFm), queries) << "a live value the preset had not cached was dropped";

  ServiceLine refused = Call("recall ferolo", {"TunerId=" + kFmId, "PresetId=100"});  // no such preset
  EXPECT_EQ(refused.code, 406);
  EXPECT_FALSE(refused["FeroloError"].empty());
  EXPECT_TRUE(client_.TakePushes("recalled").empty());
}

// A tuner that answered once and then falls silent.
TEST_F(PropertyCommandsOnBus, AnUnreachableTunerAnswers409AndItsStateIsPushedOnce) {
  ServiceClient other;
  ASSERT_TRUE(other.Connect(server_->Port()));
  EXPECT_EQ(Call("get ferolo", {"TunerId=" + kFlakyId, "Property=frequency"}).code, 200);
  client_.TakePushes();
  other.TakePushes();

  sim().SetFault(SimFault::kNoAnswer, true, kFlaky);
  // The forced read has to ask the tuner, so the silence shows: 409 and one state 4 push to each
  // client.
  ServiceLine gone = Call("get ferolo", {"TunerId=" + kFlakyId, "Property=frequency", "Force=1"});
  EXPECT_EQ(gone.code, 409);
  EXPECT_EQ(gone["Error"], "no such tuner");
  for (ServiceClient* client : {&client_, &other}) {
    auto states = client->TakePushes("tunerstate");
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0]["TunerId"], kFlakyId);
    EXPECT_EQ(states[0]["State"], "4");
  }
  // Set and recall on the unreachable tuner are refused with 409 and push nothing more.
  EXPECT_EQ(Call("set ferolo", {"TunerId=" + kFlakyId, "Property=input", "Value=2"}).code, 409);
  EXPECT_EQ(Call("recall ferolo", {"TunerId=" + kFlakyId, "PresetId=2"}).code, 409);
  EXPECT_TRUE(client_.TakePushes().empty()) << "pushed only when the state changed";

  sim().SetFault(SimFault::kNoAnswer, false, kFlaky);
  const int queries = sim().Queries(kFlaky);
  // With the fault gone a plain get asks the tuner, since state 4 dropped its cache, and the
  // return is pushed as state 0.
  EXPECT_EQ(Call("get ferolo", {"TunerId=" + kFlakyId, "Property=frequency"}).code, 200);
  EXPECT_GT(sim().Queries(kFlaky), queries) << "state 4 emptied the cache";
  auto states = client_.TakePushes("tunerstate");
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(states[0]["State"], "0");

  // A tuner that never answered stays in its loaded state 4: nothing to push.
  EXPECT_EQ(Call("get ferolo", {"TunerId=" + kNobodyId, "Property=frequency"}).code, 409);
  EXPECT_TRUE(client_.TakePushes().empty());
}

// A bus port that is gone (the adapter unplugged) or cannot be opened (held
// by another program, mapped to a device that does not exist) leaves its
// tuners unreachable, as a device that does not answer: state 4 pushed once
// and 409. The log names the port, its device path and the reason, once per
// change.
//
// The first call after the unplug may meet the port while it is failing
// (the bus control's reader has not seen the hang-up yet): that call is
// unanswered, and the next one finds the port closed and logs why. So the
// log is checked once a second call has been made.
TEST_F(PropertyCommandsOnBus, AnUnpluggedPortMakesItsTunersUnreachable) {
  // A first contact puts the tuner in state 0, so falling unreachable is a change that gets
  // pushed.
  Contact("get ferolo", kFmId);
  // The port as the log names it: its number and its device path.
  const std::string port = "COM port " + std::to_string(kPort) + " (" + com_->link_path() + ")";
  sim().Stop();  // the adapter and its device node are gone

  // The forced read needs the port: 409 and one state 4 push.
  ServiceLine gone = Call("get ferolo", {"TunerId=" + kFmId, "Property=frequency", "Force=1"});
  EXPECT_EQ(gone.code, 409);
  EXPECT_EQ(gone["Error"], "no such tuner");
  auto states = client_.TakePushes("tunerstate");
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(states[0]["TunerId"], kFmId);
  EXPECT_EQ(states[0]["State"], "4");

  EXPECT_EQ(Call("set ferolo", {"TunerId=" + kFmId, "Property=input", "Value=2"}).code, 409);
  // The log line ends with the system's reason for the failed open.
  EXPECT_TRUE(server_->LogHas(port + " cannot be opened: No such file or directory")) << server_->LogText();
  EXPECT_EQ(Call("recall ferolo", {"TunerId=" + kFmId, "PresetId=2"}).code, 409);
  // The Dorvex tuner on the same port is unreachable too; it was never contacted, so it stays in
  // state 4 and nothing is pushed for it.
  EXPECT_EQ(Call("get dorvex", {"TunerId=" + kSatId, "Property=frequency"}).code, 409);
  EXPECT_TRUE(client_.TakePushes().empty()) << "pushed only when the state changed";

  // With the port back, a plain get reaches the tuner, pushes state 0 and the log says the port is
  // open again.
  sim().Start();  // plugged in again
  EXPECT_EQ(Call("get ferolo", {"TunerId=" + kFmId, "Property=frequency"}).code, 200);
  states = client_.TakePushes("tunerstate");
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(states[0]["State"], "0");
  EXPECT_TRUE(server_->LogHas(port + " is open again")) << server_->LogText();
  int failures = 0;
  // Counts the log lines about this port failing: one, despite the several calls made while it was
  // gone.
  for (const std::string& line : server_->LogLines()) failures += line.find(port + " cannot") != std::string::npos;
  EXPECT_EQ(failures, 1) << "logged once per change";
}

TEST_F(PropertyCommandsOnBus, APortHeldByAnotherProgramMakesItsTunersUnreachable) {
  // Opens the port's device path without blocking and takes an exclusive lock on it, as another
  // program holding the port would.
  const int holder = ::open(com_->link_path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);

  // The tuner starts unreachable (state 4 after loading): nothing to push.
  EXPECT_EQ(Call("get ferolo", {"TunerId=" + kFmId, "Property=frequency"}).code, 409);
  EXPECT_TRUE(client_.TakePushes().empty());
  // The log names the port, its path and the text given for a port that is absent or in use.
  EXPECT_TRUE(server_->LogHas("COM port " + std::to_string(kPort) + " (" + com_->link_path() +
                              ") cannot be opened: COMM port not found on the system or is already in use"));

  ::close(holder);
  // Once the holder closes its descriptor, which releases the lock, the tuner answers and its
  // change to state 0 is pushed.
  EXPECT_EQ(Call("get ferolo", {"TunerId=" + kFmId, "Property=frequency"}).code, 200);
  auto states = client_.TakePushes("tunerstate");
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(states[0]["State"], "0");
}

TEST_F(PropertyCommandsOnBus, APortMappedToAMissingDeviceMakesItsTunersUnreachable) {
  test::TempDir dir;
  // A path inside a fresh temporary directory that is never created.
  const std::string missing = dir.File("ttyUSB9");
  ::setenv(("KORVANE_COM" + std::to_string(kMissingPort)).c_str(), missing.c_str(), 1);
  // KORVANE_COM8 maps port 8 to the missing path for this one call only and is removed again
  // before the checks, so no later call sees it.
  ServiceLine reply = Call("get ferolo", {"TunerId=" + kMissingId, "Property=frequency"});
  ::unsetenv(("KORVANE_COM" + std::to_string(kMissingPort)).c_str());
  EXPECT_EQ(reply.code, 409);
  // The log names the mapped path together with the system's reason.
  EXPECT_TRUE(server_->LogHas("COM port " + std::to_string(kMissingPort) + " (" + missing +
                              ") cannot be opened: No such file or directory"));
}

// A bus control that is not registered is a fault of the bus road like an
// unplugged adapter: its tuners are unreachable (state 4 pushed once, 409),
// and the log names the registry file and the command that registers the
// control, once per change.
TEST_F(PropertyCommandsOnBus, AnUnregisteredBusControlMakesItsTunersUnreachable) {
  // The registry path in use is kept for restoring while KORVANE_REGISTRY points at an empty
  // registry file.
  const std::string registered = std::getenv("KORVANE_REGISTRY");
  test::TempDir dir;
  const std::string empty = dir.WriteFile("registry.ini", "");
  ::setenv("KORVANE_REGISTRY", empty.c_str(), 1);
  // As a tuner that answered before: its state is not 4.
  auto tuner = std::dynamic_pointer_cast<TBaseTuner>(FindElement(kMissingId, Tuners));
  ASSERT_TRUE(tuner);
  tuner->SetState(kTunerFree);

  ServiceLine reply = Call("get ferolo", {"TunerId=" + kMissingId, "Property=frequency"});
  EXPECT_EQ(reply.code, 409);
  EXPECT_EQ(reply["Error"], "no such tuner");
  auto states = client_.TakePushes("tunerstate");
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(states[0]["TunerId"], kMissingId);
  EXPECT_EQ(states[0]["State"], "4");
  EXPECT_EQ(Call("set ferolo", {"TunerId=" + kMissingId, "Property=input", "Value=2"}).code, 409);
  EXPECT_EQ(Call("recall ferolo", {"TunerId=" + kMissingId, "PresetId=2"}).code, 409);
  EXPECT_TRUE(client_.TakePushes().empty()) << "pushed only when the state changed";

  // Only log lines about creating the bus control for port 8 are counted.
  const std::string control = "The bus control for VEK " + std::to_string(kMissingPort);
  std::vector<std::string> failures;
  for (const std::string& line : server_->LogLines()) {
    if (line.find(control + " cannot be created") != std::string::npos) failures.push_back(line);
  }
  ::setenv("KORVANE_REGISTRY", registered.c_str(), 1);
  // The registry variable is set back before this first ASSERT, so a failing check cannot leave it
  // pointing at the empty file for later tests.
  ASSERT_EQ(failures.size(), 1u) << "logged once per change\n" << server_->LogText();
  // The line names the empty file and a registration command to run with KORVANE_REGISTRY set to
  // that file.
  EXPECT_NE(failures[0].find("is not registered in " + empty), std::string::npos) << failures[0];
  EXPECT_NE(failures[0].find("KORVANE_REGISTRY=" + empty + " "), std::string::npos) << failures[0];
  EXPECT_NE(failures[0].find("vekreg "), std::string::npos) << failures[0];
}

// Each case is refused before any bus traffic: a Ferolo command on the Dorvex tuner and the other
// way round answer 411, an id of no tuner, the empty one included, answers 404.
TEST_F(PropertyCommandsOnBus, ATunerOfTheOtherFamilyOrNoneIsRefusedWithoutTraffic) {
  const struct {
    const char* command;
    std::string tuner;
    int code;
    const char* error;
  } cases[] = {
      {"set ferolo", kSatId, 411, "wrong tuner type"},
      {"get ferolo", kSatId, 411, "wrong tuner type"},
      {"recall ferolo", kSatId, 411, "wrong tuner type"},
      {"get dorvex", kFmId, 411, "wrong tuner type"},
      {"set dorvex", kFmId, 411, "wrong tuner type"},
      {"get ferolo", "vek_7_99", 404, "element not found"},
      {"set dorvex", "", 404, "element not found"},
      {"recall ferolo", "nobody", 404, "element not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.tuner);
    ServiceLine reply = Call(c.command, {"TunerId=" + c.tuner, "Property=frequency", "Value=9000"});
    EXPECT_EQ(reply.code, c.code);
    EXPECT_EQ(reply["Error"], c.error);
  }
  // Neither device saw a single data frame across all eight cases.
  EXPECT_EQ(sim().DataFrames(kFm) + sim().DataFrames(kSat), 0);
  EXPECT_TRUE(client_.TakePushes().empty());
}

// Command in the reply holds the lower-cased property for a get ("Volume" gives "volume") and is
// empty for a set.
TEST_F(PropertyCommandsOnBus, UnknownPropertiesAnswer401) {
  const struct {
    const char* command;
    std::string tuner;
    const char* property;
    const char* named;  // "Command" of the reply
  } cases[] = {
      {"get ferolo", kFmId, "Volume", "volume"},
      {"set ferolo", kFmId, "rds", ""},  // get only
      {"set ferolo", kFmId, "pfc", ""},
      {"get dorvex", kSatId, "audio foo", "audio foo"},
      {"set dorvex", kSatId, "ts rate", ""},
      {"set dorvex", kSatId, "audio volume", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.property);
    ServiceLine reply = Call(c.command, {"TunerId=" + c.tuner, std::string("Property=") + c.property, "Value=1"});
    EXPECT_EQ(reply.code, 401);
    EXPECT_EQ(reply["Error"], "unknown command/subcommand");
    EXPECT_EQ(reply["Command"], c.named);
  }
  EXPECT_TRUE(client_.TakePushes("changed").empty());
}

// Channels outside 1 to 3 reach the device and fail there: a get answers 406 "unknown error", a
// set 405 "could not set value", neither with a DorvexError item, and nothing is pushed.
TEST_F(PropertyCommandsOnBus, AnAudioChannelOutsideOneToThreeFailsInTheDevice) {
  Contact("get dorvex", kSatId);
  ServiceLine get = Call("get dorvex", {"TunerId=" + kSatId, "Property=audio volume", "Channel=4"});
  EXPECT_EQ(get.code, 406);
  EXPECT_EQ(get["Error"], "unknown error");
  EXPECT_FALSE(get.Has("DorvexError"));
  ServiceLine set = Call("set dorvex", {"TunerId=" + kSatId, "Property=audio mode", "Value=1", "Channel=0"});
  EXPECT_EQ(set.code, 405);
  EXPECT_EQ(set["Error"], "could not set value");
  EXPECT_FALSE(set.Has("DorvexError"));
  EXPECT_TRUE(client_.TakePushes().empty());

  // A valid channel answers its volume as left and right items, without a Value item.
  ServiceLine volume = Call("get dorvex", {"TunerId=" + kSatId, "Property=audio volume", "Channel=2"});
  EXPECT_EQ(volume.code, 200);
  EXPECT_FALSE(volume.Has("Value"));
  EXPECT_EQ(volume["left"], "-20");
  EXPECT_EQ(volume["right"], "-21");
}

TEST_F(PropertyCommandsOnBus, SatelliteSetsCarryTheChannel) {
  Contact("get dorvex", kSatId);
  // channel goes with each request and pushed_channel comes back in reply and push. lnb 258 is
  // held as its low byte 2, and audio pidmode pid 70000 as 4464, which is 70000 less 65536.
  const struct {
    const char* property;
    const char* value;
    const char* channel;  // of the request
    const char* held;
    const char* pushed_channel;
  } cases[] = {
      {"name", "Satellit Eins", "2", "Satellit", "0"},  // Channel only for audio names
      {"frequency", "11954000", "", "11954000", "0"},
      {"lnb", "258", "", "2", "0"},
      {"audio level", "-5", "2", "-5", "2"},
      {"audio pidmode pid", "70000", "3", "4464", "3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.property);
    // An empty Channel item is sent as it stands for the properties that take none.
    ServiceLine set = Call("set dorvex", {"TunerId=" + kSatId, std::string("Property=") + c.property,
                                          std::string("Value=") + c.value, std::string("Channel=") + c.channel});
    EXPECT_EQ(set.code, 200);
    EXPECT_EQ(set["Channel"], c.pushed_channel);
    auto changed = client_.TakePushes("changed");
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0]["Value"], c.held);
    EXPECT_EQ(changed[0]["Channel"], c.pushed_channel);
    // The same items, channel included, serve a plain and a forced get, which must agree.
    const std::vector<std::string> get = {"TunerId=" + kSatId, std::string("Property=") + c.property,
                                          std::string("Channel=") + c.channel};
    EXPECT_EQ(Call("get dorvex", get)["Value"], c.held);
    std::vector<std::string> forced = get;
    forced.push_back("Force=1");
    EXPECT_EQ(Call("get dorvex", forced)["Value"], c.held) << "the cache holds what the tuner reads back";
  }
}

TEST_F(PropertyCommandsOnBus, AReceptionSetDropsTheCachedServiceIds) {
  // The first get reads the service ids from the tuner; the second is answered from the cache
  // without a query.
  EXPECT_EQ(Call("get dorvex", {"TunerId=" + kSatId, "Property=service ids"})["Value"], "28106~28107~28108");
  int queries = sim().Queries(kSat);
  EXPECT_EQ(Call("get dorvex", {"TunerId=" + kSatId, "Property=service ids"})["Value"], "28106~28107~28108");
  EXPECT_EQ(sim().Queries(kSat), queries);
  EXPECT_EQ(Call("get dorvex", {"TunerId=" + kSatId, "Property=ts rate"})["Value"], "38000");

  // Setting the demod rate drops the cached service ids, so the next get queries the tuner again.
  EXPECT_EQ(Call("set dorvex", {"TunerId=" + kSatId, "Property=demod rate", "Value=30000"}).code, 200);
  queries = sim().Queries(kSat);
  EXPECT_EQ(Call("get dorvex", {"TunerId=" + kSatId, "Property=service ids"})["Value"], "28106~28107~28108");
  EXPECT_GT(sim().Queries(kSat), queries);
}

TEST_F(PropertyCommandsOnBus, RdsAndLevelsAnswerTheirLists) {
  // The RDS reply lists its fields as items, without a Value item.
  ServiceLine rds = Call("get ferolo", {"TunerId=" + kFmId, "Property=rds", "partage=3"});
  EXPECT_EQ(rds.code, 200);
  EXPECT_FALSE(rds.Has("Value"));
  for (const char* key : {"TA", "TP", "PI", "DI", "MS", "PS", "PTY", "RT", "Date", "Time"}) {
    EXPECT_TRUE(rds.Has(key)) << key;
  }
  EXPECT_EQ(rds["PI"], "54034");
  EXPECT_EQ(rds["PTY"], "10");
  EXPECT_EQ(rds["PS"], "KORVANE ");

  // Within the shortest ages the tuner's RDS data are not read again.
  const int queries = sim().Queries(kFm);
  EXPECT_EQ(Call("get ferolo", {"TunerId=" + kFmId, "Property=rds", "partage=0", "fullage=0"})["PI"], "54034");
  EXPECT_EQ(sim().Queries(kFm), queries);
  // A new frequency reads both groups afresh.
  EXPECT_EQ(Call("set ferolo", {"TunerId=" + kFmId, "Property=frequency", "Value=9000"}).code, 200);
  EXPECT_EQ(Call("get ferolo", {"TunerId=" + kFmId, "Property=rds"}).code, 200);
  // At least ten more queries follow the frequency change.
  EXPECT_GE(sim().Queries(kFm), queries + 10);

  // Levels come as left and right items, as the Dorvex audio volume does.
  ServiceLine level = Call("get ferolo", {"TunerId=" + kFmId, "Property=audio level"});
  EXPECT_EQ(level.code, 200);
  EXPECT_FALSE(level.Has("Value"));
  EXPECT_EQ(level["left"], "-12");
  EXPECT_EQ(level["right"], "-13");
  EXPECT_EQ(Call("get ferolo", {"TunerId=" + kFmId, "Property=signal strength"})["Value"], "45");
  EXPECT_EQ(Call("get ferolo", {"TunerId=" + kFmId, "Property=deviation"})["Value"], "75");
}

TEST_F(PropertyCommandsOnBus, ARefusedSetAnswers405WithTheBusText) {
  Contact("get ferolo", kFmId);
  ServiceLine set = Call("set ferolo", {"TunerId=" + kFmId, "Property=frequency", "Value=12000"});  // out of range
  EXPECT_EQ(set.code, 405);
  EXPECT_EQ(set["Error"], "could not set value");
  // The bus's own text comes back in the FeroloError item; no change is pushed and the cached 9870
  // stays.
  EXPECT_FALSE(set["FeroloError"].empty());
  EXPECT_TRUE(client_.TakePushes("changed").empty());
  EXPECT_EQ(Call("get ferolo", {"TunerId=" + kFmId, "Property=frequency"})["Value"], "9870");
}

// Workers find their tuner under the read side of the server lock;
// "recall ferolo" finds it without the lock and talks to the tuner while a
// writer holds it. Both take in what they learnt under the read side, with
// their answers: the lists as they stand between two changes.
TEST_F(PropertyCommandsOnBus, WorkersWaitForAWriterAndRecallTalksMeanwhile) {
  Contact("get ferolo", kFmId);
  int get = 0;
  int recall = 0;
  {
    // The guard holds the write side of the server lock until the end of this block.
    WriteGuard writer(server_->Service().ServerLock());
    // Send returns the request's id without waiting for its reply.
    get = client_.Send("get ferolo", {"TunerId=" + kFmId, "Property=frequency", "Force=1"});
    const int frames_before = sim().DataFrames(kFm);
    recall = client_.Send("recall ferolo", {"TunerId=" + kFmId, "PresetId=2"});
    // The recall has to make traffic on the device while the writer still holds the lock.
    EXPECT_TRUE(test::WaitUntil([&] { return sim().DataFrames(kFm) > frames_before; }))
        << "the recall did not reach the tuner while a writer held the lock";
    // The forced get must stay unanswered for 300 ms while the lock is held.
    EXPECT_FALSE(client_.AwaitReply(get, milliseconds(300))) << "answered while a writer held the lock";
  }
  // Once the guard is released, both requests are answered 200.
  for (const int id : {get, recall}) {
    auto reply = client_.AwaitReply(id);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->code, 200);
  }
}

// Two clients add presets back to back, as an import script would, while
// four others force reads of a bus tuner and two read a preset: no side
// starves. Each read and get is answered while the adds go on; a reply
// that takes longer than a generous bound (twice what the operator program
// waits) counts as starved. Nothing is timed beyond that bound. (With a
// lock that lets a waiting writer go first, each new writer queued before
// the waiting readers, and they waited until the adds stopped.)
TEST_F(PropertyCommandsOnBus, ReadsAndGetsAreNotStarvedByAStreamOfWrites) {
  // kBound is the starvation bound; each reader makes three rounds.
  constexpr auto kBound = milliseconds(10000);
  constexpr int kRounds = 3;
  ASSERT_EQ(Call("add", {"Object=preset", "ObjectId=p1", "Type=ferolo", "Name=Radio"}).code, 200);
  Contact("get ferolo", kFmId);

  // Six readers in all; the writers keep adding until every reader has finished or a failure is
  // recorded.
  std::atomic<int> readers_left{6};
  std::atomic<bool> starved{false};
  std::atomic<int> adds{0};
  std::mutex failures_mutex;
  std::vector<std::string> failures;
  // Records a failure and makes every thread stop at its next check; it returns void, so the
  // writer can return its call directly.
  auto fail = [&](const std::string& what) {
    starved = true;
    std::lock_guard lock(failures_mutex);
    failures.push_back(what);
  };
  auto writer = [&](int n) {
    ServiceClient client;
    if (!client.Connect(server_->Port())) return fail("writer " + std::to_string(n) + " not connected");
    for (int i = 0; readers_left > 0 && !starved; ++i) {
      // Preset ids a<writer>_<round> never collide between the two writers.
      const std::string id = "a" + std::to_string(n) + "_" + std::to_string(i);
      auto reply = client.Request("add", {"Object=preset", "ObjectId=" + id, "Type=ferolo", "Name=A"}, kBound);
      if (!reply || reply->code != 200) return fail("add " + id + " not answered 200");
      ++adds;
    }
  };
  auto reader = [&](const std::string& command, const std::vector<std::string>& items) {
    ServiceClient client;
    if (client.Connect(server_->Port())) {
      for (int round = 0; round < kRounds && !starved; ++round) {
        auto reply = client.Request(command, items, kBound);
        if (!reply) {
          fail(command + " starved beside the adds (no reply within the bound)");
        } else if (reply->code != 200) {
          fail(command + " answered " + std::to_string(reply->code));
        }
      }
    } else {
      fail(command + " not connected");
    }
    // Each reader counts itself out however its rounds ended, which lets the writers' loops stop.
    --readers_left;
  };

  std::vector<std::thread> threads;
  for (int n = 0; n < 2; ++n) threads.emplace_back(writer, n);
  // The readers join once the adds run.
  while (adds < 4 && !starved) std::this_thread::sleep_for(milliseconds(1));
  // Four readers force Ferolo reads, so each of their requests goes to the device.
  for (int n = 0; n < 4; ++n) {
    threads.emplace_back(reader, "get ferolo",
                         std::vector<std::string>{"TunerId=" + kFmId, "Property=frequency", "Force=1"});
  }
  for (int n = 0; n < 2; ++n) {
    threads.emplace_back(reader, "read", std::vector<std::string>{"Object=preset", "ObjectId=p1"});
  }
  for (std::thread& thread : threads) thread.join();
  // The message, and with it failures.front(), is only evaluated when the check fails, that is,
  // when failures holds an entry.
  EXPECT_TRUE(failures.empty()) << failures.front() << " (" << adds.load() << " adds meanwhile)";
}

// A client that sends its requests and then ends its sending side (as
// `printf ... | nc localhost 54321` does) still gets the replies of the
// requests that run on workers before the server closes the connection.
TEST_F(PropertyCommandsOnBus, AClientThatStopsSendingStillGetsItsReplies) {
  test::LineClient client;
  ASSERT_TRUE(client.Connect(server_->Port()));
  // A raw line client, so the greeting is read by hand before the requests go out.
  ASSERT_EQ(client.ReadLine(), "100 hallo client!");
  ASSERT_TRUE(client.SendLine(R"(set ferolo "CommandID=1" "TunerId=)" + kFmId +
                              R"(" "Property=frequency" "Value=9950")"));
  // This one sends get ferolo for the Dorvex tuner, so it is answered 411.
  ASSERT_TRUE(client.SendLine(R"(get ferolo "CommandID=2" "TunerId=)" + kSatId + R"(" "Property=frequency" "Force=1")"));
  // Only the sending side is shut; replies can still be read.
  client.ShutdownSend();
  std::vector<std::string> replies;
  // Reads until the connection ends or a minute passes without a line, skipping the 300 pushes.
  while (auto line = client.ReadLine(milliseconds(60000))) {
    if (line->rfind("300 ", 0) != 0) replies.push_back(*line);
  }
  EXPECT_TRUE(client.WaitClosed(milliseconds(60000))) << "closed once the replies are out";
  // The two requests run on workers and may answer in either order, so the replies are sorted;
  // "200" sorts before "411".
  std::sort(replies.begin(), replies.end());
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0].rfind("200 \"AnswerId=1\"", 0), 0u) << replies[0];
  EXPECT_EQ(replies[1], "411 \"AnswerId=2\" \"Error=wrong tuner type\"");
}

TEST_F(PropertyCommandsOnBus, ManyRequestsOfOneClientAreAllAnswered) {
  std::vector<int> ids;
  // 48 requests alternate between the Ferolo and the Dorvex tuner, all sent before any reply is
  // awaited, each forcing a device read.
  for (int i = 0; i < 48; ++i) {
    const bool fm = i % 2 == 0;
    ids.push_back(client_.Send(fm ? "get ferolo" : "get dorvex",
                               {"TunerId=" + (fm ? kFmId : kSatId), "Property=frequency", "Force=1"}));
  }
  for (int id : ids) {
    // Each reply may take up to 60 seconds.
    auto reply = client_.AwaitReply(id, milliseconds(60000));
    ASSERT_TRUE(reply) << "request " << id;
    EXPECT_EQ(reply->code, 200);
  }
}

}  // namespace
}  // namespace korvane
