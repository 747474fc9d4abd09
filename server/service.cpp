#include "server/service.h"

#include <fstream>
#include <iostream>

#include "access/access_log.h"
#include "access/bus_controls.h"
#include "access/interface_access.h"
#include "access/snmp_access.h"
#include "model/global_lists.h"
#include "platform/descriptor_limit.h"
#include "platform/ini_temp_files.h"
#include "protocol/result_codes.h"
#include "protocol/vocabulary.h"
#include "server/booking_threads.h"
#include "server/command_request.h"
#include "server/command_table.h"
#include "server/commands.h"
#include "server/ini_convert.h"
#include "server/list_changes.h"
#include "server/tcp_message.h"
#include "server/tuner_poll.h"

namespace korvane {
namespace {

constexpr int kSchedulerInterval = 1000;  // ms

}  // namespace

TSrvMain::TSrvMain(ServiceOptions options, std::unique_ptr<ServiceLoop> loop)
    : options_(std::move(options)), loop_(std::move(loop)) {
  scheduler_timer_ = loop_->CreateTimer([this] { SchedulerTick(); });
  poll_timer_ = loop_->CreateTimer([this] { PollTick(); });
  TTunerScan::Hooks scan_hooks;
  scan_hooks.log = [this](std::string line) { Log(std::move(line)); };
  scan_hooks.add_found_tuner = [this](const TunerPtr& tuner) { AddScannedTuner(tuner); };
  scan_ = std::make_unique<TTunerScan>(std::move(scan_hooks), take_ins_);
  // Every interface the model creates from now on can talk to a tuner.
  InstallInterfaceAccess();
  RegisterCommands(*this);
}

TSrvMain::~TSrvMain() {
  StopServer();
  // A worker that outlived the stop's bounded wait still logs through this
  // object and its thread: wait for it before they go.
  while (threads_.WaitAll(options_.stop_timeout) > 0) {
  }
  loop_->Invoke([this] { DrainLog(); });
  scan_.reset();
  scheduler_timer_.reset();
  poll_timer_.reset();
  loop_.reset();
}

// ---- start ----------------------------------------------------------------

bool TSrvMain::StartServer() {
  bool started = false;
  loop_->Invoke([&] { started = StartOnThread(); });
  return started;
}

bool TSrvMain::StartOnThread() {
  if (running_) return true;
  LiftDescriptorLimit();
  CreateListsWithBusControls();
  poll_queue_.Clear();
  threads_.Accept();
  if (!OpenIni()) {
    FreeListsWithBusControls();
    return false;
  }
  running_ = true;
  InstallHooks();
  LoadIni();
  scheduler_.InitBookings();
  commits_.Open(ini_);
  if (options_.scheduler_timer) scheduler_timer_->Start(kSchedulerInterval);
  QueueAllTunersForPoll();
  TcpServer::Options tcp_options;
  tcp_options.greeting.clear();  // sent by the connect handler, before any other line
  tcp_options.unknown_reply = UnknownCommandLine();
  tcp_options.thread_starter = options_.client_thread_starter;
  auto server = std::make_unique<TcpServer>(tcp_options);
  if (!BuildCommands(*server)) {
    Log(std::string(kForgottenCommandText));
    Alert(std::string(kForgottenCommandText));
    StopOnThread();
    return false;
  }
  WireConnections(*server);
  tcp_ = std::move(server);
  WriteQueued();  // the pushes of the start-up reach nobody: no client is connected yet
  Listen();
  return true;
}

// Every client takes descriptors: the server may use as many as the system
// lets it (it keeps a reserve of them for its own work, tcp_server.h).
void TSrvMain::LiftDescriptorLimit() {
  const auto before = RaiseDescriptorLimit();
  const auto now = GetDescriptorLimit();
  if (before && now) {
    Log("File descriptor limit raised from " + std::to_string(before->soft) + " to " + std::to_string(now->soft));
  }
}

bool TSrvMain::OpenIni() {
  RemoveLeftoverIniCopies();
  try {
    ini_ = std::make_shared<TServerIni>(std::make_shared<IniFile>(options_.ini_path));
    return true;
  } catch (const std::exception& error) {
    Log("Ini file " + options_.ini_path + " could not be read: " + error.what());
    Alert(std::string(kIniReadErrorText));
    return false;
  }
}

// A writer killed during a replace leaves its temporary copy of the ini
// file behind; those of writers that are gone are removed, each logged.
void TSrvMain::RemoveLeftoverIniCopies() {
  const IniLeftovers leftovers = korvane::RemoveIniLeftovers(options_.ini_path);
  for (const IniTempFile& file : leftovers.removed) {
    Log("Removed " + file.path + ", a copy of the ini file left by process " + std::to_string(file.writer) +
        ", which no longer writes it");
  }
  for (const std::string& error : leftovers.errors) Log("Could not remove a leftover copy of the ini file " + error);
}

void TSrvMain::LoadIni() {
  UpgradeIniLayout();
  const ServerSettings settings = ServerSettings::Read(Ini());
  LoadReport report;
  {
    ReadGuard read(server_lock_);
    scheduler_.SetPrepareTime(settings.prepare_time);
    SetPollDelay(settings.poll_delay > 0 ? settings.poll_delay : ServerSettings{}.poll_delay);
    SetCacheTunerDataTime(settings.CacheTunerDataTime());
    snmp_timeout_ = settings.snmp_timeout;
    SetSnmpTimeout(settings.snmp_timeout);
    report = ini_->LoadElements();
  }
  Log("Loaded " + std::to_string(report.tuners) + " tuners, " + std::to_string(report.bookings) +
      " bookings, " + std::to_string(report.presets) + " presets from " + options_.ini_path);
  if (!report.Complete()) ReportIncompleteLoad(report);
  std::lock_guard guard(load_mutex_);
  last_load_ = std::move(report);
}

// An older layout is brought up to the current one (after a backup copy);
// a file of a layout the chain does not know is read as it stands.
void TSrvMain::UpgradeIniLayout() {
  const UpgradeResult result = UpgradeIni(Ini());
  if (result.status == UpgradeResult::Status::kCurrent) return;
  if (!result.message.empty()) Log(result.message);
  for (const std::string& note : result.notes) Log(note);
  if (result.status == UpgradeResult::Status::kFailed || result.status == UpgradeResult::Status::kUnknownVersion) {
    Alert(result.message.empty() ? std::string(kIniReadErrorText) : result.message);
  }
}

// The elements that could not be read stay listed in the ini (TServerIni
// keeps their ids); a copy of the file as it was read is kept beside it.
void TSrvMain::ReportIncompleteLoad(const LoadReport& report) {
  Log(std::string(kIniReadErrorText));
  for (const std::string& error : report.errors) Log("Not loaded: " + error);
  const std::string backup = options_.ini_path + ".bak";
  std::ofstream out(backup, std::ios::binary | std::ios::trunc);
  out << Ini().Serialize();
  if (out.good()) Log("A copy of the ini file as read is kept in " + backup);
  Alert(std::string(kIniReadErrorText));
}

bool TSrvMain::BuildCommands(TcpServer& server) {
  for (const auto& [text, handler] : handlers_) {
    if (!IsCommandWord(text)) return false;
  }
  for (const std::string_view word : kCommandTable) {
    TcpServer::Command command;
    command.text = std::string(word);
    if (word == vocab::kCmdPing || word == vocab::kCmdQuit) {
      command.fixed_reply = OkLine();
      command.close_after = word == vocab::kCmdQuit;
    } else if (auto it = handlers_.find(word); it != handlers_.end() && it->second) {
      command.handler = it->second;
    } else {
      command.handler = [](const TcpConnectionPtr& connection, const std::string& params) {
        CommandRequest(connection->Serial(), params).Answer(kCodeUnknownCommand);
      };
    }
    server.AddCommand(std::move(command));
  }
  return true;
}

// A port that cannot be opened leaves the service running without clients;
// the operator is told, so the server does not look reachable when it is not.
void TSrvMain::Listen() {
  const int port = options_.port.value_or(ServerSettings::Read(Ini()).tcp_port);
  port_in_force_ = port;
  const bool from_ini = !options_.port.has_value();
  std::string error;
  if (port < (from_ini ? 1 : 0) || port > 65535) {
    error = "no valid port number";
  } else if (tcp_->Listen(static_cast<uint16_t>(port), &error, options_.listen_address)) {
    listening_port_ = tcp_->Port();
    Log("Server started, listening on TCP port " + std::to_string(tcp_->Port()));
    return;
  }
  const std::string text = "TCP port " + std::to_string(port) + " could not be opened: " + error;
  Log(text);
  Alert(text);
}

void TSrvMain::InstallHooks() {
  SetQueueWakeup([this] { WriteQueued(); });
  SetAccessLogSink([this](std::string_view line) { Log(std::string(line)); });
  {
    std::lock_guard guard(hooks_mutex_);
    runner_installed_ = static_cast<bool>(booking_runner_);
  }
  if (runner_installed_) {
    SetBookingThreadStarter(
        [this](const BookingPtr& booking, BookingAction action) { StartBookingThread(booking, action); });
  } else {
    InstallBookingThreads(take_ins_);
  }
  CheckIcmpPermission();
}

void TSrvMain::RemoveHooks() {
  SetAccessLogSink(nullptr);
  SetQueueWakeup(nullptr);
}

// No new booking thread starts from here on; the running ones end first.
void TSrvMain::StopBookingThreads() {
  if (runner_installed_) {
    SetBookingThreadStarter(nullptr);
  } else {
    WaitForBookingThreads();
  }
}

// Called with the booking's Running flag set; the flag is cleared when the
// action ends. Throwing tells the booking that no thread was started.
void TSrvMain::StartBookingThread(const BookingPtr& booking, BookingAction action) {
  BookingRunner runner;
  {
    std::lock_guard guard(hooks_mutex_);
    runner = booking_runner_;
  }
  const bool started = threads_.Run([booking, action, runner] {
    struct ClearRunning {
      const BookingPtr& booking;
      ~ClearRunning() { booking->UnlockRunning(); }
    } clear{booking};
    if (runner) runner(booking, action);
  });
  if (!started) throw std::runtime_error("the service is stopping");
}

// ---- stop ------------------------------------------------------------------

void TSrvMain::StopServer() {
  loop_->Invoke([this] { StopOnThread(); });
}

// New work is refused first; connection, worker and booking threads end
// before the lists, queues and ini they use are let go.
void TSrvMain::StopOnThread() {
  if (!running_) return;
  scheduler_timer_->Stop();
  poll_timer_->Stop();
  threads_.Refuse();
  // The connections end first: a "scan tuner" still in its handler would
  // otherwise start a scan after the stop that outlives the service.
  if (tcp_) tcp_->Stop();
  scan_->Stop();
  connections_.Clear();
  StopBookingThreads();
  const size_t left = threads_.WaitAll(options_.stop_timeout);
  if (left > 0) Log(std::to_string(left) + " worker threads were still running at stop");
  running_ = false;
  RemoveHooks();
  OutQueue.Clear();
  poll_queue_.Clear();
  tcp_.reset();
  listening_port_ = 0;
  commits_.Close();
  FreeListsWithBusControls();
  ini_.reset();
  Log("Server stopped");
  DrainLog();
}

LoadReport TSrvMain::LastLoad() const {
  std::lock_guard guard(load_mutex_);
  return last_load_;
}

void TSrvMain::SetHandler(std::string_view command_word, CommandHandler handler) {
  handlers_[std::string(command_word)] = std::move(handler);
}

// ---- settings in force -----------------------------------------------------

double TSrvMain::CacheTunerDataTime() {
  ReadGuard read(server_lock_);
  return cache_tuner_data_time_;
}

void TSrvMain::SetCacheTunerDataTime(double days) {
  WriteGuard write(server_lock_);
  cache_tuner_data_time_ = days;
}

bool TSrvMain::StoreSetting(const std::function<void(IniFile& ini)>& write, std::function<void()> take) {
  try {
    CommitPath::FollowUp in_force;
    if (take) in_force = [take = std::move(take)](Outbox&) { take(); };
    commits_.Commit([&](CommitPath::Draft& draft) { draft.Stage([&] { write(draft.Ini()); }, in_force); });
    return true;
  } catch (const IniWriteError& error) {
    LogRefusedCommit(error, std::string("Setting not stored: ") + error.what());
    return false;
  }
}

void TSrvMain::SetPollDelay(int milliseconds) {
  poll_delay_ = milliseconds;
  poll_timer_->SetInterval(milliseconds);
}

// ---- scheduler and polling -------------------------------------------------

void TSrvMain::SchedulerTick() {
  if (!running_) return;
  try {
    scheduler_.Pass([this](const std::vector<BookingPtr>& ended) { return RemoveEndedBookings(ended); });
  } catch (const std::exception& error) {
    Log(std::string("Scheduler: ") + error.what());
  }
}

size_t TSrvMain::RemoveEndedBookings(const std::vector<BookingPtr>& ended) {
  try {
    return korvane::RemoveEndedBookings(commits_, ended);
  } catch (const IniWriteError& error) {
    LogRefusedCommit(error, std::string("Ended bookings not removed: ") + error.what());
    return 0;
  }
}

void TSrvMain::AddScannedTuner(const TunerPtr& tuner) {
  try {
    AddFoundTuner(commits_, tuner);
  } catch (const IniWriteError& error) {
    LogRefusedCommit(error, "Tuner " + tuner->Id() + " could not be saved: " + error.what());
  }
}

void TSrvMain::RunSchedulerPass() {
  loop_->Invoke([this] { SchedulerTick(); });
}

void TSrvMain::Sync() {
  loop_->Invoke([] {});
}

void TSrvMain::QueueAllTunersForPoll() {
  {
    auto tuners = Tuners.LockView();
    auto queue = poll_queue_.Lock();
    queue->clear();
    for (const ElementPtr& tuner : *tuners) queue->push_back(std::make_shared<TString>(tuner->Id()));
  }
  SetPollTimer(true);
}

int TSrvMain::StartScan(const ItemList& range) {
  const int code = scan_->Start(range);
  if (code == kCodeOk) SetPollTimer(true);
  return code;
}

// Switching on leaves a running timer's countdown alone: requests that come
// faster than Poll_Delay would otherwise hold the steps back for good.
void TSrvMain::SetPollTimer(bool on) {
  if (on) {
    poll_timer_->SwitchOn(poll_delay_);
  } else {
    poll_timer_->Stop();
  }
}

void TSrvMain::SetPollSteps(PollStep poll, PollStep scan) {
  std::lock_guard guard(hooks_mutex_);
  poll_step_ = std::move(poll);
  scan_step_ = std::move(scan);
}

void TSrvMain::PollTick() {
  poll_timer_->Stop();
  if (!running_) return;
  PollStep poll, scan;
  {
    std::lock_guard guard(hooks_mutex_);
    poll = poll_step_;
    scan = scan_step_;
  }
  bool worked = false;
  try {
    worked = poll ? poll() : PollNextTuner(poll_queue_, take_ins_, [this](std::string line) { Log(std::move(line)); });
    if (scan ? scan() : scan_->Step()) worked = true;
  } catch (const std::exception& error) {
    Log(std::string("Poll: ") + error.what());
  }
  if (worked) poll_timer_->Start(poll_delay_);
}

// ---- hooks -----------------------------------------------------------------

void TSrvMain::SetLogSink(LogSink sink) {
  std::lock_guard guard(hooks_mutex_);
  log_sink_ = std::move(sink);
}

void TSrvMain::SetAlertSink(AlertSink sink) {
  std::lock_guard guard(hooks_mutex_);
  alert_sink_ = std::move(sink);
}

void TSrvMain::SetBookingRunner(BookingRunner runner) {
  std::lock_guard guard(hooks_mutex_);
  booking_runner_ = std::move(runner);
}

void TSrvMain::Alert(const std::string& text) {
  std::lock_guard guard(hooks_mutex_);
  if (alert_sink_) alert_sink_(text);
}

}  // namespace korvane
