#pragma once
// The widget-free core of an operator program for tests: a real link, the
// client's copies of the elements, the full reload after every connect and
// the push handling, as the main window wires them. PushRecorder instead
// takes a link's pushes as they come, for a second client that only
// watches.
#include <QObject>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "client/core/desk_state.h"
#include "client/core/push_handler.h"
#include "client/core/reload.h"
#include "client/core/tcp_server_link.h"
#include "protocol/vocabulary.h"

namespace korvane::test {

// A link's options for a test that awaits the server's replies: a minute,
// not the program's deadline, which a reply may miss on a machine whose
// every core is busy. A test of the deadline gives its own.
inline TcpServerLink::Options AwaitingReplies() {
  TcpServerLink::Options options;
  options.reply_timeout = std::chrono::seconds(60);
  return options;
}

struct DeskCore {
  explicit DeskCore(TcpServerLink::Options options = AwaitingReplies(), PushHandler::Options push_options = {},
                    Reload::Options reload_options = {})
      : link(options), reload(link, state, reload_options), pushes(link, state, reload, push_options) {
    QObject::connect(&link, &ServerLink::connected, &reload, [this] { reload.Start(); });
  }

  TcpServerLink link;
  DeskState state;
  Reload reload;
  PushHandler pushes;
};

// Writes down each push of the link as "<Info> <ObjectId>" and keeps it.
class PushRecorder {
 public:
  explicit PushRecorder(ServerLink& link) : link_(link) {
    QObject::connect(&link_, &ServerLink::pushesWaiting, &link_, [this] { Drain(); });
  }
  void Drain() {
    while (std::optional<ItemList> push = link_.TakePush()) {
      texts.push_back(push->Value(vocab::kKeyInfo) + " " + push->Value(vocab::kKeyObjectId));
      pushes.push_back(std::move(*push));
    }
  }

  std::vector<std::string> texts;
  std::vector<ItemList> pushes;

 private:
  ServerLink& link_;
};

}  // namespace korvane::test
