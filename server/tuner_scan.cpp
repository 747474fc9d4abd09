#include "server/tuner_scan.h"

#include <exception>

#include "access/dorvex_device.h"
#include "access/ferolo_device.h"
#include "model/interface_errors.h"
#include "model/interface_factory.h"
#include "model/global_lists.h"
#include "server/scan_range.h"
#include "protocol/vocabulary.h"
#include "server/tcp_answer.h"
#include "server/tuner_probe.h"
#include "protocol/line_format.h"
#include "platform/text_util.h"

namespace korvane {

TTunerScan::TTunerScan(RwLock& server_lock, Hooks hooks)
    : server_lock_(server_lock), hooks_(std::move(hooks)) {}

TTunerScan::~TTunerScan() = default;

int TTunerScan::Start(const ItemList& request) {
  WriteGuard write(server_lock_);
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
  WriteGuard write(server_lock_);
  Clear();
}

void TTunerScan::Clear() {
  running_ = false;
  cursor_.reset();
  end_.reset();
}

// A tuner found is added after the server lock is let go: adding goes
// through the commit path, which takes that lock itself.
bool TTunerScan::Step() {
  TunerPtr found;
  const bool more = Probe(found);
  if (found && hooks_.add_found_tuner) {
    try {
      hooks_.add_found_tuner(found);
    } catch (const std::exception& error) {
      if (hooks_.log) hooks_.log("Tuner " + found->Id() + " could not be saved: " + error.what());
    }
  }
  return more;
}

bool TTunerScan::Probe(TunerPtr& found) {
  WriteGuard write(server_lock_);
  if (!cursor_ || !end_) return false;
  const std::string id = cursor_->GetAddressId();
  if (hooks_.log) hooks_.log("Scanning for Tuner ID " + id);
  // Whatever the probe does, the cursor moves on: a failing address must not
  // hold the scan.
  try {
    found = Evaluate(id);
  } catch (const std::exception& error) {
    if (hooks_.log) hooks_.log("Scan of " + id + ": " + error.what());
  }
  if (id == end_->GetAddressId()) {
    Clear();
    return false;
  }
  StepScanCursor(*cursor_);
  return true;
}

namespace {

// The tuner at the address of `address_id`: the one whose interface has that
// address, whatever its own id, else one that carries the address id as its
// id.
TunerPtr TunerAtAddress(const std::string& address_id) {
  auto tuners = Tuners.LockView();
  TunerPtr named;
  for (const ElementPtr& element : *tuners) {
    auto tuner = std::dynamic_pointer_cast<TBaseTuner>(element);
    if (!tuner) continue;
    const InterfacePtr interface = tuner->GetInterface();
    if (interface && EqualsIgnoreCase(interface->GetAddressId(), address_id)) return tuner;
    if (!named && tuner->Id() == address_id) named = tuner;
  }
  return named;
}

}  // namespace

TunerPtr TTunerScan::Evaluate(const std::string& id) {
  const ProbeResult probe = ProbeTuner(cursor_);
  if (!probe.exception.empty() && hooks_.log) hooks_.log("Scan of " + id + ": " + probe.exception);
  const TunerPtr tuner = TunerAtAddress(id);
  if (probe.error != 0) {
    if (tuner && IsUnreachableCode(probe.error) && tuner->GetState() != kTunerUnreachable) {
      tuner->SetState(kTunerUnreachable);
      NotifyTunerState(tuner->Id(), tuner->GetState());
    }
    return nullptr;
  }
  if (tuner) return nullptr;  // a known tuner is left to the poll
  return FoundTuner(id, probe.device_type);
}

TunerPtr TTunerScan::FoundTuner(const std::string& id, const std::string& device_type) {
  const std::string type = AsciiLower(device_type);
  if (type != kTunerTypeFerolo && type != kTunerTypeDorvex) return nullptr;
  TunerPtr tuner = CreateTuner(type);
  tuner->SetText(TElement::kId, id);
  tuner->SetText(TElement::kName, ReadName(type));
  tuner->SetInterface(std::shared_ptr<TComInterface>(cursor_->Clone()));
  tuner->SetState(kTunerFree);
  tuner->SetText(TElement::kLastChanged, CurrentLastChanged());  // saving stamps it again
  return tuner;
}

std::string TTunerScan::ReadName(const std::string& type) {
  std::string name;
  if (type == kTunerTypeFerolo) {
    TFeroloDevice(cursor_).GetName(name);
  } else {
    TDorvexDevice(cursor_).GetName(name);
  }
  return name;
}

}  // namespace korvane
