#pragma once
// The reachability probe of the poll and the scan: a generic device on the
// interface opens it, asks for the remote mode (only its error counts) and
// reads the device type.
#include <memory>
#include <string>

namespace korvane {

class TComInterface;

struct ProbeResult {
  int error = 0;            // device error code of the first step that failed
  std::string device_type;  // the type text the tuner reports (trimmed)
  // The text of an exception a step raised (error is then kErrProbeFailed).
  std::string exception;
};

// An exception during the probe (the echo facility failing, a value number
// the road does not know): the address counts as not answering, but not as
// unreachable.
inline constexpr int kErrProbeFailed = -1;

ProbeResult ProbeTuner(const std::shared_ptr<TComInterface>& interface);

}  // namespace korvane
