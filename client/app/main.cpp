// tunerdesk: the operator program. Connects to the tunerhub named in its
// settings file and shows and edits tuners, presets and bookings live.
//
//   tunerdesk [--ini PATH]      settings file (default
//                               ~/.config/korvane/Korvanegui.ini)
#include <QApplication>
#include <QLibraryInfo>
#include <QStyleFactory>
#include <QTranslator>

#include <ctime>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>

#include "client/core/client_settings.h"
#include "client/app/main_window.h"
#include "model/model_side.h"

namespace {

bool ParseArguments(int argc, char** argv, std::string& ini_path) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--ini" && i + 1 < argc) {
      ini_path = argv[++i];
    } else {
      std::cerr << "usage: tunerdesk [--ini PATH]\n";
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  app.setApplicationName(QStringLiteral("Korvane"));
  app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  // Qt's own buttons and dialogs in German.
  QTranslator qt_german;
  if (qt_german.load(QLocale(QLocale::German), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    app.installTranslator(&qt_german);
  }

  std::string ini_path;
  if (!ParseArguments(argc, argv, ini_path)) return 2;
  if (ini_path.empty()) ini_path = korvane::DefaultClientIniPath();
  std::error_code error;
  std::filesystem::create_directories(std::filesystem::path(ini_path).parent_path(), error);

  korvane::SetModelSide(korvane::ModelSide::Client);
  korvane::MainWindowOptions options;
  options.ini_path = ini_path;
  korvane::MainWindow window(options);
  window.show();
  return app.exec();
}
