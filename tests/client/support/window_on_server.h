#pragma once
// The operator program's main window, shown and connecting to the server on
// `port`, with a settings file of its own in `dir` that holds the given
// sections besides the server's address. Closing asks nothing.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "client/app/main_window.h"
#include "support/temp_dir.h"

namespace korvane::test {

inline MainWindowOptions WindowOptionsOn(uint16_t port, const TempDir& dir, const std::string& sections = "") {
  MainWindowOptions options;
  options.ini_path = dir.WriteFile(
      "Korvanegui.ini", "[global]\r\nHost=127.0.0.1\r\nPort=" + std::to_string(port) + "\r\n" + sections);
  options.confirm_close = false;
  return options;
}

inline std::unique_ptr<MainWindow> OpenWindowOn(uint16_t port, const TempDir& dir, const std::string& sections,
                                                 QSize size = QSize(1000, 760)) {
  MainWindowOptions options = WindowOptionsOn(port, dir, sections);
  options.link.reply_timeout = std::chrono::seconds(60);  // replies are awaited, not their deadline
  auto window = std::make_unique<MainWindow>(options);
  window->resize(size);
  window->show();
  return window;
}

}  // namespace korvane::test
