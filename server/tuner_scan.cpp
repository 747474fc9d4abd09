#include "server/tuner_scan.h"

#include <exception>

#include "access/dorvex_device.h"
#include "access/ferolo_device.h"
#include "model/interface_errors.h"
#include "model/interface_factory.h"
#include "model/global_lists.h"
#include "server/scan_range.h"
#include "protocol/vocabulary.h"
#include "server/tuner_probe.h"
#include "protocol/line_format.h"
#include "platform/text_util.h"

namespace korvane {

TTunerScan::TTunerScan(Hooks hooks, TunerTakeIn& take_in) : hooks_(std::move(hooks)), take_in_(take_in) {}

TTunerScan::~TTunerScan() = default;

int TTunerScan::Start(const ItemList& request) {
  std::lock_guard lock(mutex_);
  Clear();
  const std::string kind = AsciiLower(request.Value(vocab::kKeyFromComType));
  if (kind != AsciiLower(request.Value(vocab::kKeyToComType))) return kCodeUnknownError;
  std::shared_ptr<TComInterface> cursor = TryCreateInterface(kind);
  std::shared_ptr<TComInterface> end = TryCreateInterface(kind);
  if (!cursor || !end) return kCodeUnknownError;
  cursor->ReadPropertyList(request, nullptr, vocab::kScanFromPrefix);
  end->ReadPropertyList(request, nullptr, vocab::kScanToPrefix);
  if (!ScanRangeValid(*cursor, *end)) return kCodeUnknownError;
  NormalizeScanAddress(*cursor);
  NormalizeScanAddress(*end);
  cursor_ = std::move(cursor);
  end_ = std::move(end);
  running_ = true;
  return kCodeOk;
}

void TTunerScan::Stop() {
  std::lock_guard lock(mutex_);
  Clear();
}

void TTunerScan::Clear() {
  running_ = false;
  cursor_.reset();
  end_.reset();
}

// The probe talks to the cursor without a lock: only a step moves the
// cursor, and a new scan leaves the old cursor to the step that holds it.
// A tuner found is added after the step let go of the cursor.
bool TTunerScan::Step() {
  std::shared_ptr<TComInterface> cursor;
  {
    std::lock_guard lock(mutex_);
    if (!cursor_ || !end_) return false;
    cursor = cursor_;
  }
  const std::string id = cursor->GetAddressId();
  if (hooks_.log) hooks_.log("Scanning for Tuner ID " + id);
  // Whatever the probe does, the cursor moves on: a failing address must not
  // hold the scan.
  TunerPtr found;
  try {
    found = Evaluate(cursor, id);
  } catch (const std::exception& error) {
    if (hooks_.log) hooks_.log("Scan of " + id + ": " + error.what());
  }
  const bool more = MoveOn(cursor, id);
  if (found && hooks_.add_found_tuner) {
    try {
      hooks_.add_found_tuner(found);
    } catch (const std::exception& error) {
      if (hooks_.log) hooks_.log("Tuner " + found->Id() + " could not be saved: " + error.what());
    }
  }
  return more;
}

bool TTunerScan::MoveOn(const std::shared_ptr<TComInterface>& probed, const std::string& id) {
  std::lock_guard lock(mutex_);
  if (cursor_ != probed) return running_;  // ended or replaced by a new scan meanwhile
  if (id == end_->GetAddressId()) {
    Clear();
    return false;
  }
  StepScanCursor(*cursor_);
  return true;
}

namespace {

// The tuner at the address of `address_id` and the interface it had then:
// the one whose interface has that address, whatever its own id, else one
// that carries the address id as its id.
struct TunerAt {
  TunerPtr tuner;
  InterfacePtr road;
};

TunerAt TunerAtAddress(const std::string& address_id) {
  auto tuners = Tuners.LockView();
  TunerAt named;
  for (const ElementPtr& element : *tuners) {
    auto tuner = std::dynamic_pointer_cast<TBaseTuner>(element);
    if (!tuner) continue;
    InterfacePtr interface = tuner->GetInterface();
    if (interface && EqualsIgnoreCase(interface->GetAddressId(), address_id)) return {tuner, interface};
    if (!named.tuner && tuner->Id() == address_id) named = {tuner, interface};
  }
  return named;
}

std::string ReadName(const std::shared_ptr<TComInterface>& address, const std::string& type) {
  std::string name;
  if (type == kTunerTypeFerolo) {
    TFeroloDevice(address).GetName(name);
  } else {
    TDorvexDevice(address).GetName(name);
  }
  return name;
}

}  // namespace

TunerPtr TTunerScan::Evaluate(const std::shared_ptr<TComInterface>& address, const std::string& id) {
  const ProbeResult probe = ProbeTuner(address);
  if (!probe.exception.empty() && hooks_.log) hooks_.log("Scan of " + id + ": " + probe.exception);
  const TunerAt known = TunerAtAddress(id);
  if (probe.error != 0) {
    // A known tuner that cannot be reached at the address turns
    // unreachable, while it is still reached the way it was found.
    if (known.tuner && IsUnreachableCode(probe.error)) {
      TunerFindings findings;
      findings.Reached(false);
      take_in_.TakeIn(known.tuner, known.road.get(), findings);
    }
    return nullptr;
  }
  if (known.tuner) return nullptr;  // a known tuner is left to the poll
  return FoundTuner(address, id, probe.device_type);
}

TunerPtr TTunerScan::FoundTuner(const std::shared_ptr<TComInterface>& address, const std::string& id,
                                const std::string& device_type) {
  const std::string type = AsciiLower(device_type);
  if (type != kTunerTypeFerolo && type != kTunerTypeDorvex) return nullptr;
  TunerPtr tuner = CreateTuner(type);
  tuner->SetText(TElement::kId, id);
  tuner->SetText(TElement::kName, ReadName(address, type));
  tuner->SetInterface(std::shared_ptr<TComInterface>(address->Clone()));
  tuner->SetState(kTunerFree);
  tuner->SetText(TElement::kLastChanged, CurrentLastChanged());  // saving stamps it again
  return tuner;
}

}  // namespace korvane
