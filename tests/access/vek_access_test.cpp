// The server's bus interface against the real bus control (libvek.so,
// registered in a temporary class registry file and loaded by class id) and
// the bus simulator on a pseudo-terminal mapped to the COM port.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "access/access_log.h"
#include "access/bus_controls.h"
#include "access/interface_access.h"
#include "access/vek_access_interface.h"
#include "model/interface_errors.h"
#include "model/interface_factory.h"
#include "model/global_lists.h"
#include "model/model_error.h"
#include "platform/class_registry.h"
#include "platform/dispatch.h"
#include "platform/shared_library.h"
#include "support/bus_control_registry.h"
#include "tools/vek_sim/sim_launcher.h"

namespace korvane {
namespace {

constexpr int kPort = 5;
constexpr int kFerolo = 3;
constexpr int kOtherFerolo = 4;
constexpr int kDorvex = 6;
constexpr int kNobody = 9;  // no device at this address

// Value numbers and their bus setting ids.
constexpr int32_t kStationName = 257;  // bus 24
constexpr int32_t kFrequency = 258;    // bus 12
constexpr int32_t kAntenna = 259;      // bus 13
constexpr int32_t kTestTone = 262;     // bus 22
constexpr int32_t kDeviceType = 0;
constexpr int32_t kSignal = 302;       // bus measurement 10
constexpr int32_t kDorvexFrequency = 515;

std::unique_ptr<TVEKAccessInterface> Bus(int port, int address) {
  auto result = NewVEKInterface(port, address);
  auto* access = dynamic_cast<TVEKAccessInterface*>(result.get());
  if (access == nullptr) return nullptr;
  result.release();
  return std::unique_ptr<TVEKAccessInterface>(access);
}

// Runs `work` on another thread; a thread that does not finish within the
// bound (a lock left held) ends the test program rather than hanging it.
void RunBounded(std::function<void()> work) {
  std::promise<void> done;
  auto finished = done.get_future();
  std::thread worker([&] {
    work();
    done.set_value();
  });
  if (finished.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    ADD_FAILURE() << "the other thread did not finish: a lock was left held";
    std::_Exit(1);
  }
  worker.join();
}

class VekAccessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateListsWithBusControls();
    InstallInterfaceAccess();
    com_ = std::make_unique<SimulatedComPort>(kPort);
    sim().AddDevice(SimFamily::kFerolo, kFerolo);
    sim().AddDevice(SimFamily::kFerolo, kOtherFerolo);
    sim().AddDevice(SimFamily::kDorvex, kDorvex);
  }

  void TearDown() override {
    FreeListsWithBusControls();  // releases the controls, which closes their ports
    com_.reset();
    SetInterfaceFactory({});
  }

  VekSimulator& sim() { return com_->sim(); }

  // An opened interface on the simulated port whose device is remote.
  std::unique_ptr<TVEKAccessInterface> RemoteTuner(int address) {
    auto tuner = Bus(kPort, address);
    EXPECT_EQ(tuner->Open(), kErrSuccess);
    EXPECT_EQ(tuner->SetRemoteMode(true), kErrSuccess);
    return tuner;
  }

  test::BusControlRegistry registry_;
  std::unique_ptr<SimulatedComPort> com_;
};

class RegisteredVekAccessTest : public VekAccessTest {
 protected:
  void SetUp() override {
    VekAccessTest::SetUp();
    registry_.Register();
  }
};

TEST_F(RegisteredVekAccessTest, FactoryHandsOutTheAccessClass) {
  ASSERT_NE(Bus(kPort, kFerolo), nullptr);
  auto created = CreateInterface("vek");
  EXPECT_NE(dynamic_cast<TVEKAccessInterface*>(created.get()), nullptr);
  // A clone of an opened interface is not opened itself.
  auto opened = Bus(kPort, kFerolo);
  ASSERT_EQ(opened->Open(), kErrSuccess);
  auto clone = opened->Clone();
  auto* access = dynamic_cast<TVEKAccessInterface*>(clone.get());
  ASSERT_NE(access, nullptr);
  EXPECT_FALSE(access->Opened());
  EXPECT_EQ(access->GetAddressId(), "vek_5_3");
}

TEST_F(RegisteredVekAccessTest, RemoteModeSwitchesTheDevice) {
  auto tuner = Bus(kPort, kFerolo);
  ASSERT_EQ(tuner->Open(), kErrSuccess);
  int error = -1;
  EXPECT_FALSE(tuner->GetRemoteMode(&error));
  EXPECT_EQ(error, kErrSuccess);
  ASSERT_EQ(tuner->SetRemoteMode(true), kErrSuccess);
  EXPECT_TRUE(tuner->GetRemoteMode(&error));
  EXPECT_EQ(error, kErrSuccess);
  EXPECT_TRUE(tuner->GetRemoteMode());
  ASSERT_EQ(tuner->SetRemoteMode(false), kErrSuccess);
  EXPECT_FALSE(tuner->GetRemoteMode());
  bool remote = true;
  sim().WithDevice(kFerolo, [&](SimDevice& device) { remote = device.remote; });
  EXPECT_FALSE(remote);
}

struct SettingCase {
  const char* name;
  int32_t number;
  Variant value;
  VarType type;
};

TEST_F(RegisteredVekAccessTest, WritesAndReadsSettingsAndPresetSettingsOfEveryType) {
  auto tuner = RemoteTuner(kFerolo);
  const std::vector<SettingCase> cases = {
      {"text", kStationName, Variant::Bstr("Kultur"), VT_BSTR},
      {"short", kFrequency, Variant::I2(9810), VT_I2},
      {"byte", kAntenna, Variant::UI1(2), VT_UI1},
      {"boolean", kTestTone, Variant::Bool(true), VT_BOOL},
  };
  for (const SettingCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(tuner->WriteSetting(c.number, c.value, c.type), kErrSuccess);
    Variant read;
    ASSERT_EQ(tuner->ReadSetting(c.number, read), kErrSuccess);
    EXPECT_EQ(read, c.value);

    ASSERT_EQ(tuner->WritePresetSetting(c.number, 7, c.value, c.type), kErrSuccess);
    ASSERT_EQ(tuner->ReadPresetSetting(c.number, 7, read), kErrSuccess);
    EXPECT_EQ(read, c.value);
  }
  EXPECT_EQ(sim().Setting(kFerolo, 0, 12), std::optional<VekValue>(int16_t{9810}));
  EXPECT_EQ(sim().Setting(kFerolo, 7, 24), std::optional<VekValue>(std::string("Kultur")));
}

TEST_F(RegisteredVekAccessTest, ValueIsSentWithTheRequestedType) {
  auto tuner = RemoteTuner(kFerolo);
  // An integer of another width goes as the setting's type.
  ASSERT_EQ(tuner->WriteSetting(kFrequency, Variant::I4(9950), VT_I2), kErrSuccess);
  EXPECT_EQ(sim().Setting(kFerolo, 0, 12), std::optional<VekValue>(int16_t{9950}));
  // A value that cannot take the type is refused before anything is sent.
  int frames = sim().DataFrames(kFerolo);
  EXPECT_EQ(tuner->WriteSetting(kFrequency, Variant::Bstr("abc"), VT_I2),
            VekControl::kInvalidArgument);
  EXPECT_EQ(tuner->WriteSetting(kAntenna, Variant::I2(300), VT_UI1), VekControl::kInvalidArgument);
  EXPECT_EQ(sim().DataFrames(kFerolo), frames);
  EXPECT_FALSE(tuner->GetErrorText(VekControl::kInvalidArgument).empty());
}

TEST_F(RegisteredVekAccessTest, RecallsAPresetIntoTheLiveSettings) {
  auto tuner = RemoteTuner(kFerolo);
  ASSERT_EQ(tuner->WritePresetSetting(kFrequency, tuner->BookingPresetNr(), Variant::I2(10440), VT_I2),
            kErrSuccess);
  ASSERT_EQ(tuner->ActivatePreset(tuner->BookingPresetNr()), kErrSuccess);
  Variant live;
  ASSERT_EQ(tuner->ReadSetting(kFrequency, live), kErrSuccess);
  EXPECT_EQ(live, Variant::I2(10440));
  // The device refuses preset 0: its own code comes back, with the text.
  int code = tuner->ActivatePreset(0);
  EXPECT_EQ(code, 200);
  EXPECT_EQ(tuner->GetErrorText(code), "Device rejected command: Preset number not supported.");
}

TEST_F(RegisteredVekAccessTest, ReadsMeasurementsOfBothFamilies) {
  auto ferolo = Bus(kPort, kFerolo);
  ASSERT_EQ(ferolo->Open(), kErrSuccess);
  Variant value;
  ASSERT_EQ(ferolo->ReadMeasurement(kDeviceType, value), kErrSuccess);
  EXPECT_EQ(value, Variant::Bstr("Ferolo"));
  ASSERT_EQ(ferolo->ReadMeasurement(kSignal, value), kErrSuccess);
  EXPECT_EQ(value, Variant::I2(45));
  ASSERT_EQ(ferolo->ReadMeasurement(295, value), kErrSuccess);  // radio text, sent in parts
  EXPECT_EQ(value, Variant::Bstr("Korvane radio text: the quick brown fox jumps over the lazy dog!"));

  auto dorvex = Bus(kPort, kDorvex);
  ASSERT_EQ(dorvex->Open(), kErrSuccess);
  ASSERT_EQ(dorvex->ReadSetting(kDorvexFrequency, value), kErrSuccess);
  EXPECT_EQ(value, Variant::I4(11836));
  ASSERT_EQ(dorvex->ReadMeasurement(544, value), kErrSuccess);  // C/N
  EXPECT_EQ(value, Variant::I2(95));
}

TEST_F(RegisteredVekAccessTest, RunsADeviceCommand) {
  auto tuner = RemoteTuner(kFerolo);
  // Command numbers go through the value-number table: 304 is bus id 1.
  ASSERT_EQ(tuner->RunCommand(304, 0, CommandParams{}), kErrSuccess);
  std::optional<SimDevice::DeviceCommand> last;
  sim().WithDevice(kFerolo, [&](SimDevice& device) { last = device.last_device_command; });
  ASSERT_TRUE(last.has_value());
  EXPECT_EQ(last->id, 1);
  EXPECT_TRUE(last->params.empty());
}

TEST_F(RegisteredVekAccessTest, WriteOnANeverOpenedInterfaceOpensThePortOnce) {
  auto tuner = Bus(kPort, kFerolo);
  sim().WithDevice(kFerolo, [](SimDevice& device) { device.remote = true; });
  EXPECT_FALSE(tuner->Opened());
  ASSERT_EQ(tuner->WriteSetting(kFrequency, Variant::I2(9000), VT_I2), kErrSuccess);
  EXPECT_TRUE(tuner->Opened());
  ASSERT_EQ(tuner->WriteSetting(kFrequency, Variant::I2(9100), VT_I2), kErrSuccess);
  EXPECT_EQ(sim().Setting(kFerolo, 0, 12), std::optional<VekValue>(int16_t{9100}));
}

TEST_F(RegisteredVekAccessTest, CallBeforeAnyOpenFindsNoPort) {
  auto tuner = Bus(kPort, kFerolo);
  Variant value;
  EXPECT_EQ(tuner->ReadSetting(kFrequency, value), VekControl::kNoPortOpen);
  EXPECT_TRUE(value.IsEmpty());
  EXPECT_EQ(tuner->GetErrorText(VekControl::kNoPortOpen), "No COMM Port opened.");
}

TEST_F(RegisteredVekAccessTest, UnreachableTunerGivesTen) {
  auto tuner = Bus(kPort, kNobody);
  ASSERT_EQ(tuner->Open(), kErrSuccess);  // the port opens; nobody answers on it
  Variant value = Variant::I2(1);
  EXPECT_EQ(tuner->ReadSetting(kFrequency, value), kErrUnreachable);
  EXPECT_TRUE(value.IsEmpty());
  int error = -1;
  EXPECT_FALSE(tuner->GetRemoteMode(&error));
  EXPECT_EQ(error, kErrUnreachable);
  EXPECT_FALSE(tuner->GetRemoteMode());
  EXPECT_EQ(tuner->WriteSetting(kFrequency, Variant::I2(9000), VT_I2), kErrUnreachable);
  EXPECT_EQ(tuner->GetErrorText(kErrUnreachable), "No device did respond to the requested action.");
}

TEST_F(RegisteredVekAccessTest, InterfacesOnOnePortShareOneControl) {
  auto a = Bus(kPort, kFerolo);
  auto b = Bus(kPort, kOtherFerolo);
  auto clone = a->Clone();
  auto* c = dynamic_cast<TVEKAccessInterface*>(clone.get());
  ASSERT_NE(c, nullptr);
  auto control = a->GetControl();
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(b->GetControl(), control);
  EXPECT_EQ(c->GetControl(), control);
  EXPECT_EQ(BusControls.Count(), 1u);
  EXPECT_EQ(FindBusControl("VEK 5", false), control);

  // Another port gets its own control, created on demand.
  b->SetInteger(TVEKInterface::kComPort, 6);
  EXPECT_EQ(b->FindControl(false), nullptr);
  auto other = b->GetControl();
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other, control);
  EXPECT_EQ(BusControls.Count(), 2u);
  EXPECT_EQ(FindBusControl("VEK 6", false), other);
}

TEST_F(RegisteredVekAccessTest, CreateControlMakesTheMissingControl) {
  auto tuner = Bus(kPort, kFerolo);
  EXPECT_EQ(tuner->FindControl(false), nullptr);
  tuner->CreateControl();
  EXPECT_NE(tuner->FindControl(false), nullptr);
  // No control for a port that no interface can use.
  auto invalid = Bus(0, kFerolo);
  invalid->CreateControl();
  EXPECT_EQ(FindBusControl("VEK 0", false), nullptr);
}

TEST_F(RegisteredVekAccessTest, ThreadsOnOnePortNeverInterleave) {
  // Two tuners, each written and read back from its own thread through its
  // own interface, and a third thread reading a measurement through a clone:
  // every exchange must get its own answer.
  auto a = RemoteTuner(kFerolo);
  auto b = RemoteTuner(kOtherFerolo);
  auto clone = a->Clone();
  constexpr int kRounds = 25;
  std::atomic<int> failures{0};
  auto hammer = [&](TComInterface* tuner, int base) {
    for (int i = 0; i < kRounds; ++i) {
      auto frequency = static_cast<int16_t>(base + i);
      Variant read;
      if (tuner->WriteSetting(kFrequency, Variant::I2(frequency), VT_I2) != kErrSuccess ||
          tuner->ReadSetting(kFrequency, read) != kErrSuccess || !(read == Variant::I2(frequency))) {
        ++failures;
      }
    }
  };
  std::thread first(hammer, a.get(), 8800);
  std::thread second(hammer, b.get(), 9900);
  std::thread third([&] {
    for (int i = 0; i < kRounds; ++i) {
      Variant type;
      if (clone->ReadMeasurement(kDeviceType, type) != kErrSuccess || !(type == Variant::Bstr("Ferolo"))) {
        ++failures;
      }
    }
  });
  first.join();
  second.join();
  third.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(BusControls.Count(), 1u);
  EXPECT_EQ(sim().Setting(kFerolo, 0, 12), std::optional<VekValue>(int16_t{8800 + kRounds - 1}));
  EXPECT_EQ(sim().Setting(kOtherFerolo, 0, 12), std::optional<VekValue>(int16_t{9900 + kRounds - 1}));
}

TEST_F(RegisteredVekAccessTest, OutOfRangeAddressNeverReachesTheBus) {
  // 172 would be device 44 on the wire, -1 device 127.
  sim().AddDevice(SimFamily::kFerolo, 44);
  sim().AddDevice(SimFamily::kFerolo, 127);
  auto opened = Bus(kPort, kFerolo);
  ASSERT_EQ(opened->Open(), kErrSuccess);
  for (int address : {172, -1, 128}) {
    SCOPED_TRACE(address);
    auto tuner = Bus(kPort, address);
    Variant value;
    int error = -1;
    EXPECT_EQ(tuner->Open(), kErrInvalidAddress);
    EXPECT_EQ(tuner->ReadSetting(kFrequency, value), kErrInvalidAddress);
    EXPECT_EQ(tuner->ReadMeasurement(kDeviceType, value), kErrInvalidAddress);
    EXPECT_EQ(tuner->WriteSetting(kFrequency, Variant::I2(9000), VT_I2), kErrInvalidAddress);
    EXPECT_EQ(tuner->SetRemoteMode(true), kErrInvalidAddress);
    EXPECT_FALSE(tuner->GetRemoteMode(&error));
    EXPECT_EQ(error, kErrInvalidAddress);
    EXPECT_EQ(tuner->ActivatePreset(1), kErrInvalidAddress);
    EXPECT_FALSE(tuner->GetErrorText(kErrInvalidAddress).empty());
  }
  EXPECT_EQ(sim().DataFrames(44), 0);
  EXPECT_EQ(sim().DataFrames(127), 0);
  // A COM port nobody can have creates no control either.
  auto no_port = Bus(0, kFerolo);
  EXPECT_EQ(no_port->Open(), kErrInvalidAddress);
  EXPECT_EQ(FindBusControl("VEK 0", false), nullptr);
}

TEST_F(RegisteredVekAccessTest, ValueNumberWithoutBusIdThrowsAndReleasesTheLocks) {
  auto tuner = RemoteTuner(kFerolo);
  Variant value;
  EXPECT_THROW(tuner->ReadSetting(263, value), ModelError);
  EXPECT_THROW(tuner->WriteSetting(2, Variant::UI1(1), VT_UI1), ModelError);
  // Another thread still gets through on the port.
  int code = -1;
  RunBounded([&] {
    auto second = Bus(kPort, kOtherFerolo);
    Variant read;
    code = second->ReadSetting(kFrequency, read);
  });
  EXPECT_EQ(code, kErrSuccess);
  EXPECT_EQ(tuner->ReadSetting(kFrequency, value), kErrSuccess);
}

TEST_F(RegisteredVekAccessTest, ErrorTextsComeFromTheControl) {
  auto tuner = Bus(kPort, kFerolo);
  EXPECT_EQ(tuner->GetErrorText(12), "VEK Received corrupted data. Please try again.");
  EXPECT_EQ(tuner->GetErrorText(412), "");
  EXPECT_EQ(tuner->GetErrorText(kErrNoBusControl), InterfaceErrorText(kErrNoBusControl));
  EXPECT_FALSE(tuner->GetErrorText(VekControl::kGenericFailure).empty());
}

// F1: a failure for which the control leaves code 0 is never success.
TEST_F(RegisteredVekAccessTest, FailureWithoutCodeIsNotSuccess) {
  auto a = Bus(kPort, kFerolo);
  auto b = Bus(kPort, kOtherFerolo);
  ASSERT_EQ(a->Open(), kErrSuccess);
  ASSERT_EQ(b->Open(), kErrSuccess);  // reopens the shared port
  ASSERT_EQ(b->Close(), kErrSuccess);
  EXPECT_FALSE(b->Opened());
  // The port is already closed: the control answers false with code 0.
  EXPECT_EQ(a->Close(), VekControl::kGenericFailure);
  EXPECT_EQ(a->GetErrorText(VekControl::kGenericFailure), "The requested action failed.");
  // A preset number the control cannot carry fails without traffic.
  int frames = sim().DataFrames(kFerolo);
  EXPECT_EQ(a->ActivatePreset(70000), VekControl::kInvalidArgument);
  EXPECT_EQ(sim().DataFrames(kFerolo), frames);
}

// F2: the port closed underneath an interface that opened it.
TEST_F(RegisteredVekAccessTest, PortClosedUnderneathIsReopenedOnce) {
  auto tuner = RemoteTuner(kFerolo);
  auto never_opened = Bus(kPort, kOtherFerolo);
  ASSERT_TRUE(tuner->GetControl()->CloseCommPort());
  Variant value;
  EXPECT_EQ(tuner->ReadSetting(kFrequency, value), kErrSuccess);
  EXPECT_EQ(value, Variant::I2(9870));
  EXPECT_TRUE(tuner->Opened());

  // An interface that never opened the port does not open it behind the
  // caller's back.
  ASSERT_TRUE(tuner->GetControl()->CloseCommPort());
  EXPECT_EQ(never_opened->ReadSetting(kFrequency, value), VekControl::kNoPortOpen);
  EXPECT_EQ(tuner->ReadSetting(kFrequency, value), kErrSuccess);
}

TEST_F(RegisteredVekAccessTest, ReplugedAdapterComesBackWithoutOpen) {
  auto tuner = RemoteTuner(kFerolo);
  sim().Stop();
  sim().Start();
  // The first call may still write into the dead terminal (no answer, 10)
  // before the port's reader has seen the hang-up; then the next call finds
  // the port closed and reopens it.
  Variant value;
  int code = tuner->ReadSetting(kFrequency, value);
  if (code == kErrUnreachable) code = tuner->ReadSetting(kFrequency, value);
  EXPECT_EQ(code, kErrSuccess);
  EXPECT_EQ(value, Variant::I2(9870));
}

// The port that went away is logged with its device path and the reason,
// once per change, and again when it opens.
TEST_F(RegisteredVekAccessTest, UnpluggedAdapterFailsUntilOpenSucceedsAgain) {
  std::vector<std::string> log;
  SetAccessLogSink([&log](std::string_view line) { log.emplace_back(line); });
  auto tuner = RemoteTuner(kFerolo);
  sim().Stop();
  Variant value;
  int code = kErrSuccess;
  for (int i = 0; i < 3 && code != kErrPortUnavailable; ++i) code = tuner->ReadSetting(kFrequency, value);
  EXPECT_EQ(code, kErrPortUnavailable);  // the reopen found no port
  EXPECT_NE(tuner->GetErrorText(code), "");
  EXPECT_FALSE(tuner->Opened());
  EXPECT_EQ(tuner->Open(), kErrPortUnavailable);
  const std::string port = "COM port " + std::to_string(kPort) + " (" + com_->link_path() + ")";
  EXPECT_EQ(log, std::vector<std::string>{port + " cannot be opened: No such file or directory"});
  sim().Start();
  ASSERT_EQ(tuner->Open(), kErrSuccess);
  EXPECT_EQ(tuner->ReadSetting(kFrequency, value), kErrSuccess);
  EXPECT_EQ(log.back(), port + " is open again");
  SetAccessLogSink(nullptr);
}

// A control that is not registered is a fault of the bus road: the tuner
// counts as unreachable, and the log names the registry file and the command
// that registers the control, once per change, and the creation after it.
TEST_F(VekAccessTest, UnregisteredControlGivesNoBusControlAndIsRetried) {
  std::vector<std::string> log;
  SetAccessLogSink([&log](std::string_view line) { log.emplace_back(line); });
  auto tuner = Bus(kPort, kFerolo);
  Variant value;
  int error = -1;
  EXPECT_EQ(tuner->Open(), kErrNoBusControl);
  EXPECT_EQ(tuner->ReadSetting(kFrequency, value), kErrNoBusControl);
  EXPECT_FALSE(tuner->GetRemoteMode(&error));
  EXPECT_EQ(error, kErrNoBusControl);
  EXPECT_TRUE(IsUnreachableCode(error));
  EXPECT_EQ(tuner->GetErrorText(kErrNoBusControl),
            "The bus control VEK is not installed or cannot be started, nothing was sent.");
  EXPECT_EQ(BusControls.Count(), 0u);
  const std::string registry = std::getenv("KORVANE_REGISTRY");
  ASSERT_EQ(log.size(), 1u) << "logged once per change";
  EXPECT_NE(log[0].find("The bus control for VEK " + std::to_string(kPort) + " cannot be created"),
            std::string::npos)
      << log[0];
  EXPECT_NE(log[0].find("is not registered in " + registry), std::string::npos) << log[0];
  EXPECT_NE(log[0].find("KORVANE_REGISTRY=" + registry + " "), std::string::npos) << log[0];
  EXPECT_NE(log[0].find("vekreg "), std::string::npos) << log[0];

  registry_.Register();
  EXPECT_EQ(tuner->Open(), kErrSuccess);
  EXPECT_EQ(BusControls.Count(), 1u);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_NE(log[1].find("The bus control for VEK " + std::to_string(kPort) + " is created"), std::string::npos)
      << log[1];
  SetAccessLogSink(nullptr);
}

// A registered library that cannot be loaded is logged with its own reason.
TEST_F(VekAccessTest, AControlWhoseLibraryIsGoneIsLoggedWithItsReason) {
  std::vector<std::string> log;
  SetAccessLogSink([&log](std::string_view line) { log.emplace_back(line); });
  const std::string registry = std::getenv("KORVANE_REGISTRY");
  ClassRegistration entry;
  entry.clsid = VekControl::ClassId();
  entry.prog_id = "VEK.VEKCtrl.1";
  entry.library = registry + ".missing/libvek.so";
  ClassRegistry(registry).RegisterClass(entry);
  auto tuner = Bus(kPort, kFerolo);
  EXPECT_EQ(tuner->Open(), kErrNoBusControl);
  EXPECT_EQ(tuner->Open(), kErrNoBusControl);
  ASSERT_EQ(log.size(), 1u) << "logged once per change";
  EXPECT_NE(log[0].find("cannot load " + entry.library), std::string::npos) << log[0];
  EXPECT_NE(log[0].find("KORVANE_REGISTRY=" + registry + " "), std::string::npos) << log[0];
  SetAccessLogSink(nullptr);
}

}  // namespace
}  // namespace korvane
