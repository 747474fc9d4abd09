#pragma once
// What the service gives its command handlers, each through a small
// interface of its own, so a handler sees only what it uses (TSrvMain,
// service.h, implements them all):
//  - CommandRegistry: where a command family sets its handlers;
//  - ElementStore: the server lock, the commit path through which every
//    change of the stored lists and settings goes (commit_path.h) and the
//    take-in of what tuner exchanges learnt (tuner_take_in.h);
//  - ServiceLog: the log window (stderr when headless), which tells a spell
//    of changes the disk refuses once (commit_refusals.h);
//  - PollControl: the poll queue and the address scan;
//  - TSystemSettings (system_properties.h): the settings in force.
// The answer and the pushes of a request go through CommandRequest
// (command_request.h).
#include <string>
#include <string_view>

#include "model/element.h"
#include "platform/ini_file.h"
#include "platform/item_list.h"
#include "platform/rw_lock.h"
#include "platform/tcp_server.h"
#include "server/commit_path.h"
#include "server/tuner_take_in.h"

namespace korvane {

class CommandRegistry {
 public:
  using CommandHandler = TcpServer::CommandHandler;
  virtual ~CommandRegistry() = default;
  // Sets the handler of a command word of the table (command_table.h);
  // an empty handler answers 401.
  virtual void SetHandler(std::string_view command_word, CommandHandler handler) = 0;
};

class ElementStore {
 public:
  virtual ~ElementStore() = default;
  // The live lists change under its write side (the commit path takes
  // it); readers take its read side, tuner property requests to find their
  // tuner, never across an exchange with it.
  virtual RwLock& ServerLock() = 0;
  // The one way the stored lists and settings change.
  virtual CommitPath& Commits() = 0;
  // The one way what a tuner exchange learnt goes into the tuner.
  virtual TunerTakeIn& TakeIns() = 0;
};

class ServiceLog {
 public:
  virtual ~ServiceLog() = default;
  virtual void Log(std::string line) = 0;  // any thread
  // A change the disk refused with `error`; `line` says which and why. Only
  // the first of a spell is logged. Any thread.
  virtual void LogRefusedCommit(const IniWriteError& error, const std::string& line) = 0;
};

class PollControl {
 public:
  virtual ~PollControl() = default;
  // Queues every tuner for a poll (a cycle under way starts again).
  virtual void QueueAllTunersForPoll() = 0;
  // Starts an address scan over the request's range (a running one ends
  // first): 200 when it runs, 400 for a range that is not valid.
  virtual int StartScan(const ItemList& range) = 0;
  virtual bool ScanRunning() = 0;
};

}  // namespace korvane
