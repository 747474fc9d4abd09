/*
 * Probes one interface in three steps, each run only when the one before left 0. Any
 * std::exception becomes kErrProbeFailed with its text.
 */
#include "server/tuner_probe.h"

#include <exception>

#include "access/device.h"

namespace korvane {

ProbeResult ProbeTuner(const std::shared_ptr<TComInterface>& interface) {
  ProbeResult result;
  try {
    TBaseDevice device(interface);
    result.error = device.Open();
    if (result.error == 0) device.GetRemoteMode(&result.error);  // the answer itself is not used
    if (result.error == 0) result.error = device.GetDeviceType(result.device_type);
  } catch (const std::exception& error) {
    result.error = kErrProbeFailed;
    result.exception = error.what();
  }
  return result;
}

}  // namespace korvane
