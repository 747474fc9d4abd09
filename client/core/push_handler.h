#pragma once
// PushHandler: applies the server's pushes to DeskState, in arrival order,
// in slices: each slice takes pushes for at most a time budget (about 20 ms)
// and then returns to the event loop, so a flood of pushes never freezes
// the window.
//  - "added" and "changed" of an element whose stamp differs from the
//    client's copy ask for a read; reads run in flight up to a window, and
//    repeated pushes for one element that wait for their read become one.
//    A read that fails (no reply, a reply naming another element, values
//    that do not convert) is tried once more; then a new element is left
//    out (never shown without its data), a known one keeps what it had,
//    and the status bar says so. When the connection goes, the reads that
//    wait are dropped: the reload after the reconnect brings their
//    elements, and later pushes ask for reads anew.
//  - "deleted", "tunerstate", "bookingstate", "conflicts" and "schupo" are
//    applied at once; a tuner's or booking's state that arrives while the
//    element is still being read is applied when it has come.
//  - Pushes wait while a full reload runs (it brings the truth), and an
//    overflowed queue (the link dropped it) starts a full reload.
#include <QObject>
#include <QString>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <deque>
#include <map>
#include <optional>
#include <string>

#include "client/core/element_kind.h"
#include "platform/item_list.h"

namespace korvane {

class DeskState;
class Reload;
class ServerLink;

class PushHandler : public QObject {
  Q_OBJECT

 public:
  struct Options {
    std::chrono::milliseconds budget{20};
    size_t read_window = 16;  // element reads in flight at once
  };

  PushHandler(ServerLink& link, DeskState& state, Reload& reload);
  PushHandler(ServerLink& link, DeskState& state, Reload& reload, Options options);

  // One slice: applies queued pushes for at most the budget; a next slice
  // follows from the event loop while more are waiting.
  void Work();
  // Element reads asked for and not yet done.
  size_t ReadsOutstanding() const { return reads_.size(); }

 signals:
  // A text for the status bar.
  void notice(const QString& text);

 private:
  struct ReadKey {
    ElementKind kind;
    std::string id;
    auto operator<=>(const ReadKey&) const = default;
  };
  // One element waiting to be read (or being read).
  struct PendingRead {
    bool in_flight = false;
    bool again = false;       // a push came while the read was in flight
    bool cancelled = false;   // deleted meanwhile
    int attempts = 0;
    std::string stamp;         // of the newest push for the element
    std::optional<int> state;  // tunerstate/bookingstate that came meanwhile
  };

  void ScheduleSlice();
  void DropWaitingReads();
  void Apply(const ItemList& push);
  void ApplyElementPush(const std::string& info, const ItemList& push);
  void ApplyState(ElementKind kind, const std::string& id, int state);
  void AskRead(ElementKind kind, std::string id, std::string stamp);
  void StartReads();
  QCoro::Task<> ReadWorker();
  void ReadDone(const ReadKey& key, const std::optional<ItemList>& reply);

  ServerLink& link_;
  DeskState& state_;
  Reload& reload_;
  Options options_;
  QTimer slice_timer_;
  QTimer tick_timer_;
  std::map<ReadKey, PendingRead> reads_;
  std::deque<ReadKey> read_queue_;  // in the order they were asked for
  size_t workers_ = 0;
  // The last conflict list pushed: bookings that arrive later take their
  // marks from it.
  ItemList last_conflicts_;
};

}  // namespace korvane
