#include "access/com_port_watch.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "access/access_log.h"
#include "platform/com_port_path.h"

namespace korvane {
namespace {

std::string PortText(int port) {
  return "COM port " + std::to_string(port) + " (" + ComPortDevicePath(port) + ")";
}

// The reason in the operator's terms: a device path that does not exist
// says so; otherwise the control's own text (the device is there but in
// use, or cannot be set up).
std::string Reason(int port, int code, const std::string& control_text) {
  struct stat info {};
  if (::stat(ComPortDevicePath(port).c_str(), &info) != 0) {
    return std::error_code(errno, std::generic_category()).message();
  }
  std::string text = control_text.empty() ? "the bus control gives no reason" : control_text;
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text + " (code " + std::to_string(code) + ")";
}

}  // namespace

void ComPortWatch::Opened(int port) {
  if (!failed_) return;
  failed_ = false;
  reason_.clear();
  AccessLog(PortText(port) + " is open again");
}

void ComPortWatch::OpenFailed(int port, int code, const std::string& control_text) {
  std::string reason = Reason(port, code, control_text);
  if (failed_ && reason == reason_) return;
  failed_ = true;
  reason_ = std::move(reason);
  AccessLog(PortText(port) + " cannot be opened: " + reason_);
}

}  // namespace korvane
