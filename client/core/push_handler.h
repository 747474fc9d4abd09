#pragma once
// PushHandler: applies the server's pushes to DeskState, in arrival order,
// in slices: each slice takes pushes for at most a time budget (about 20 ms)
// and then returns to the event loop, so a flood of pushes never freezes
// the window.
//  - "added" and "changed" of an element the client lacks, or holds with
//    another stamp, ask for a read (ElementReads: one read per element at
//    a time, a window of reads in flight, failed reads tried again for that
//    element alone). A push names the element's kind; a tuner or preset
//    push without a Type is read too, and its reply tells the family. Only
//    a Type of no family makes nothing.
//  - "deleted", "tunerstate", "bookingstate", "conflicts" and "schupo" are
//    applied at once; a tuner's or booking's state that arrives while the
//    element is still being read is applied when it has come.
//  - Pushes wait while a full reload runs (it brings the truth), and an
//    overflowed queue (the link dropped it) starts a full reload. What the
//    reload could not read is read again one element at a time.
//  - `lagging` says which elements the window misses or shows in an old
//    state, for as long as that lasts.
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <string>

#include "client/core/element_kind.h"
#include "client/core/element_reads.h"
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
    ElementReads::Options reads;
  };

  PushHandler(ServerLink& link, DeskState& state, Reload& reload);
  PushHandler(ServerLink& link, DeskState& state, Reload& reload, Options options);

  // One slice: applies queued pushes for at most the budget; a next slice
  // follows from the event loop while more are waiting.
  void Work();
  // Element reads waiting to go or under way (not those waiting out the
  // pause before a retry).
  size_t ReadsOutstanding() const { return reads_.Outstanding(); }
  // Elements whose reads failed and are tried again.
  size_t ReadsRetrying() const { return reads_.Retrying(); }
  // The lasting notice as it stands now.
  QString LaggingText() const { return reads_.LaggingText(); }

 signals:
  // A text for the status bar, and its gist in a few words.
  void notice(const QString& text, const QString& brief);
  // A notice that stays while the window misses elements or shows old
  // states of them because their reads failed, and its gist; empty once
  // all are read.
  void lagging(const QString& text, const QString& brief);

 private:
  void ScheduleSlice();
  void Apply(const ItemList& push);
  void ApplyElementPush(const std::string& info, const ItemList& push);
  void ApplyState(ElementKind kind, const std::string& id, int state);
  void Made(ElementKind kind);

  ServerLink& link_;
  DeskState& state_;
  Reload& reload_;
  Options options_;
  ElementReads reads_;
  QTimer slice_timer_;
  QTimer tick_timer_;
  // The last conflict list pushed: bookings that arrive later take their
  // marks from it.
  ItemList last_conflicts_;
};

}  // namespace korvane
