// tunerhub: the tuner server. With a display it shows its window and tray
// icon; with --headless, or without a display, the same service runs
// without widgets and writes its log to stderr (Ctrl+C or SIGTERM stops it).
// Headless, a TCP port that cannot be opened ends it with exit status 1.
//
//   tunerhub [--ini PATH] [--headless] [--debug]
#include <malloc.h>

#include <QCoreApplication>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "model/model_side.h"
#include "server/server_ini.h"
#include "server/app/main_window.h"
#include "server/app/qt_service_loop.h"
#include "server/service.h"

namespace {

// Left alone, malloc gives each thread that allocates an arena of its own,
// up to eight per core, and each arena reserves 64 MiB of address space:
// with a thread per client, arenas and not memory would bound the number of
// clients under an address-space limit. The server's threads mostly wait
// for sockets and tuners; a few arenas serve them.
constexpr int kMallocArenas = 4;

volatile std::sig_atomic_t stop_requested = 0;

void RequestStop(int) { stop_requested = 1; }

struct Arguments {
  std::string ini_path;
  bool headless = false;
  bool debug = false;
};

bool ParseArguments(int argc, char** argv, Arguments& args) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--ini" && i + 1 < argc) {
      args.ini_path = argv[++i];
    } else if (arg == "--headless") {
      args.headless = true;
    } else if (arg == "--debug") {
      args.debug = true;
    } else {
      std::cerr << "usage: tunerhub [--ini PATH] [--headless] [--debug]\n";
      return false;
    }
  }
  return true;
}

bool HasDisplay() {
  auto set = [](const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
  };
  return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM");
}

// A new installation starts with an ini file that names its layout version
// and port, so the operator finds where to change them.
void CreateIniIfMissing(const std::string& path) {
  std::error_code error;
  if (std::filesystem::exists(path, error)) return;
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent, error);
  try {
    korvane::IniFile ini(path);
    korvane::IniBatch batch(ini);
    ini.WriteString(korvane::kGlobalSection, "IniVersion", korvane::kCurrentIniVersion);
    ini.WriteInteger(korvane::kGlobalSection, "TCP_Port", korvane::ServerSettings{}.tcp_port);
    batch.Commit();
  } catch (const std::exception& e) {
    std::cerr << "tunerhub: cannot create " << path << ": " << e.what() << '\n';
  }
}

korvane::ServiceOptions Options(const Arguments& args) {
  korvane::ServiceOptions options;
  options.ini_path = args.ini_path.empty()
                         ? (QCoreApplication::applicationDirPath() + "/Korvane.ini").toStdString()
                         : args.ini_path;
  CreateIniIfMissing(options.ini_path);
  return options;
}

int RunHeadless(int argc, char** argv, const Arguments& args) {
  QCoreApplication app(argc, argv);
  app.setApplicationName("Korvane-Server");
  korvane::TSrvMain service(Options(args), std::make_unique<korvane::QtServiceLoop>());
  service.SetShowDebug(args.debug);
  if (!service.StartServer()) return 1;
  // Without its port nobody can reach the server: a service manager must
  // see it fail instead of a healthy process (the log already says why).
  if (service.ListeningPort() == 0) {
    service.StopServer();
    return 1;
  }
  std::signal(SIGINT, RequestStop);
  std::signal(SIGTERM, RequestStop);
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, &app, [] {
    if (stop_requested) QCoreApplication::quit();
  });
  watch.start(200);
  const int result = app.exec();
  service.StopServer();
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  mallopt(M_ARENA_MAX, kMallocArenas);  // before any thread allocates
  Arguments args;
  if (!ParseArguments(argc, argv, args)) return 2;
  korvane::SetModelSide(korvane::ModelSide::Server);
  if (args.headless || !HasDisplay()) return RunHeadless(argc, argv, args);
  return korvane::RunServerWindow(argc, argv, [&args] { return Options(args); }, args.debug);
}
