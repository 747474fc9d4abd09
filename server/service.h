#pragma once
// TSrvMain: the tuner service. It owns the element lists while it runs, the
// server ini, the server lock, the queues (outgoing lines, log lines, tuners
// to poll), the two timers and the TCP line service. Its work is split by
// concern: this file starts and stops it and reads the ini (service.cpp),
// client_connections.cpp writes the queued lines and traces the traffic,
// the command families live in files of their own (commands.h) and see the
// service only through the small interfaces of service_parts.h, the
// scheduler is server/booking_scheduler.h.
//
// The service runs on a service loop it is given (service_loop.h); it does
// not depend on Qt. tunerhub gives it a Qt thread (qt_service_loop.h) and
// adds the log window and tray (main_window.h).
//
// StartServer and StopServer run on the service thread whatever thread
// calls them; they wait until it is done. One service runs at a time in a
// process (the element lists are the process's own).
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/booking.h"
#include "model/t_string.h"
#include "platform/rw_lock.h"
#include "platform/tcp_server.h"
#include "platform/thread_list.h"
#include "platform/thread_starter.h"
#include "server/booking_scheduler.h"
#include "server/server_ini.h"
#include "server/service_loop.h"
#include "server/service_parts.h"
#include "server/system_properties.h"
#include "server/tracked_threads.h"
#include "server/tuner_scan.h"

namespace korvane {

struct ServiceOptions {
  std::string ini_path = "Korvane.ini";
  // In place of TCP_Port; 0 takes a free port (tests).
  std::optional<int> port;
  std::string listen_address = "0.0.0.0";
  // Off: no scheduler timer; passes run only through RunSchedulerPass (tests).
  bool scheduler_timer = true;
  // How long StopServer waits for worker and booking threads.
  std::chrono::milliseconds stop_timeout{10000};
  // Starts each client's connection thread; empty: a SizedThread (tests
  // make it fail).
  ThreadStarter client_thread_starter;
};

class TSrvMain : public TSystemSettings,
                 public CommandRegistry,
                 public ElementStore,
                 public ServiceLog,
                 public PollControl {
 public:
  // Runs one booking action on its booking thread (the thread body).
  using BookingRunner = std::function<void(const BookingPtr& booking, BookingAction action)>;
  using LogSink = std::function<void(const std::vector<std::string>& lines)>;
  // A message the operator must see (message box or tray balloon).
  using AlertSink = std::function<void(const std::string& text)>;
  using PollStep = std::function<bool()>;

  TSrvMain(ServiceOptions options, std::unique_ptr<ServiceLoop> loop);
  ~TSrvMain() override;  // stops the service
  TSrvMain(const TSrvMain&) = delete;
  TSrvMain& operator=(const TSrvMain&) = delete;

  // ---- start and stop ----
  // False when the start-up ended early (ini unreadable, a handler for a
  // command text that is not in the table); the service is stopped then.
  // A port that cannot be opened does not fail the start: it is logged and
  // reported through the alert sink.
  bool StartServer();
  void StopServer();
  bool Running() const { return running_.load(); }
  // The port listened on; 0 when the service does not listen.
  uint16_t ListeningPort() const { return listening_port_.load(); }
  LoadReport LastLoad() const;

  // ---- command handlers (CommandRegistry) ----
  // Used before StartServer. A word that is not in the table makes the
  // next start fail with "It seems you have forgotten to add a command!!".
  void SetHandler(std::string_view command_word, CommandHandler handler) override;

  // ---- element store ----
  RwLock& ServerLock() override { return server_lock_; }
  CommitPath& Commits() override { return commits_; }
  TunerTakeIn& TakeIns() override { return take_ins_; }
  // Valid while the service runs. Changes go through Commits(); tests
  // read the ini file and set its replace hook here.
  IniFile& Ini() { return ini_->Ini(); }

  TBookingScheduler& Scheduler() { return scheduler_; }
  TrackedThreads& Threads() { return threads_; }

  // ---- settings in force ("system get" and "system set") ----
  double PrepareTime() override { return scheduler_.PrepareTime(); }
  void SetPrepareTime(double days) override { scheduler_.SetPrepareTime(days); }
  int TcpPortInForce() override { return port_in_force_.load(); }
  int PollDelay() override { return poll_delay_.load(); }
  void SetPollDelay(int milliseconds) override;  // the poll timer takes it at once
  double CacheTunerDataTime() override;              // read side of the server lock
  void SetCacheTunerDataTime(double days) override;  // write side
  int SnmpTimeoutInForce() override { return snmp_timeout_.load(); }
  bool StoreSetting(const std::function<void(IniFile& ini)>& write, std::function<void()> take) override;

  // ---- polling and scanning (PollControl) ----
  // Also switches the poll timer on.
  void QueueAllTunersForPoll() override;
  // The scan's steps run on the poll timer's ticks.
  int StartScan(const ItemList& range) override;
  bool ScanRunning() override { return scan_->Running(); }
  TTunerScan& Scan() { return *scan_; }
  // Replaces the two steps of a poll tick (PollNextTuner and the scan's
  // Step by default); each says whether it did work. For tests.
  void SetPollSteps(PollStep poll, PollStep scan);

  // ---- log ----
  void Log(std::string line) override;  // any thread
  void LogRefusedCommit(const IniWriteError& error, const std::string& line) override;
  void SetShowDebug(bool on) { show_debug_ = on; }  // the traffic trace
  // Receives the log lines on the service thread; without one they go to
  // stderr. The sink must not block.
  void SetLogSink(LogSink sink);
  void SetAlertSink(AlertSink sink);

  // ---- booking threads ----
  // Replaces the booking threads' work (tests): with a runner, each action
  // runs it on a tracked thread of the service; without one (the default)
  // the booking threads of server/booking_threads.h run.
  void SetBookingRunner(BookingRunner runner);

  // ---- tests ----
  void RunSchedulerPass();  // one pass on the service thread; waits
  // Returns once the service thread has handled everything posted before.
  void Sync();
  size_t ConnectionCount() { return connections_.Count(); }

 private:
  bool StartOnThread();
  void LiftDescriptorLimit();
  void StopOnThread();
  bool OpenIni();
  void RemoveLeftoverIniCopies();
  void LoadIni();
  void UpgradeIniLayout();
  void ReportIncompleteLoad(const LoadReport& report);
  bool BuildCommands(TcpServer& server);
  void Listen();
  void InstallHooks();
  void RemoveHooks();
  void StartBookingThread(const BookingPtr& booking, BookingAction action);
  void StopBookingThreads();
  void SchedulerTick();
  // The scheduler's removal of ended bookings; a refusal is logged.
  size_t RemoveEndedBookings(const std::vector<BookingPtr>& ended);
  // A tuner a scan found; a refusal is logged.
  void AddScannedTuner(const TunerPtr& tuner);
  void PollTick();
  void SetPollTimer(bool on);  // from any thread
  void Alert(const std::string& text);
  // client_connections.cpp
  void WireConnections(TcpServer& server);
  // "<ip>:<port><direction><line>" while the traffic trace is on.
  void LogTraffic(const TcpConnection& connection, std::string_view line, std::string_view direction);
  void WriteQueued();  // any thread
  void WakeLog();
  void DrainLog();

  const ServiceOptions options_;
  std::unique_ptr<ServiceLoop> loop_;
  std::unique_ptr<ServiceTimer> scheduler_timer_;
  std::unique_ptr<ServiceTimer> poll_timer_;

  std::atomic<bool> running_{false};
  std::atomic<uint16_t> listening_port_{0};
  std::atomic<int> port_in_force_{0};
  std::atomic<int> poll_delay_{1000};
  std::atomic<int> snmp_timeout_{1000};
  std::atomic<bool> show_debug_{false};
  double cache_tuner_data_time_ = 60.0 / 60 / 24;  // guarded by server_lock_

  RwLock server_lock_;
  CommitPath commits_{server_lock_, [this](std::string line) { Log(std::move(line)); }};
  TunerTakeIn take_ins_{server_lock_, commits_.Order()};
  std::shared_ptr<TServerIni> ini_;
  LoadReport last_load_;
  mutable std::mutex load_mutex_;
  TBookingScheduler scheduler_;
  TrackedThreads threads_;
  std::unique_ptr<TTunerScan> scan_;
  bool runner_installed_ = false;  // service thread
  std::unique_ptr<TcpServer> tcp_;
  std::map<std::string, CommandHandler, std::less<>> handlers_;

  std::mutex writer_mutex_;  // the writer and a client's greeting
  ThreadList<TcpConnectionPtr> connections_;
  ThreadList<std::shared_ptr<TString>> log_queue_;
  ThreadList<std::shared_ptr<TString>> poll_queue_;
  std::atomic<bool> log_pending_{false};

  std::mutex hooks_mutex_;  // guards the sinks, the runner and the poll steps
  LogSink log_sink_;
  AlertSink alert_sink_;
  BookingRunner booking_runner_;
  PollStep poll_step_, scan_step_;
};

}  // namespace korvane
