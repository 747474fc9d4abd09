#pragma once
// ElementReads: reads single elements ("read") and takes each reply into
// DeskState: for the pushes that name an element the client lacks or holds
// in an older state, and for the elements a full reload could not read.
//  - One read per element at a time: asks that come while its read waits
//    to go are that one read; an ask while it is under way gives one more
//    afterwards when the read brought an older stamp than the newest asked
//    for. Up to a window of reads are in flight at once.
//  - A read that fails (no reply, a refusal, a reply that names another
//    element or whose values do not convert) is tried once more at once,
//    then again after a pause that doubles from a few seconds up to a
//    minute, for that element alone, until it is read. A new ask (a push)
//    reads it at once. The retries end when the element is read, when it is
//    deleted (a "deleted" push, or the server answers 404) and when a full
//    reload runs: the reload reads every element itself, and hands back
//    what it could not read (RetryLater).
//  - Meanwhile the window misses the element or shows an old state of it:
//    `lagging` says so, in whole and in brief, and says nothing (an empty
//    text) as soon as every such element has been read.
//  - When the connection goes, every read that is not under way goes: the
//    reload after the reconnect brings their elements.
#include <QObject>
#include <QString>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "client/core/element_kind.h"
#include "client/core/reply.h"

namespace korvane {

class DeskState;
class ServerLink;

class ElementReads : public QObject {
  Q_OBJECT

 public:
  using Clock = std::chrono::steady_clock;

  struct Options {
    size_t window = 16;  // reads in flight at once
    std::chrono::milliseconds first_pause{2000};
    std::chrono::milliseconds longest_pause{60000};
  };

  ElementReads(ServerLink& link, DeskState& state, Options options);

  // The element is to be read; `stamp` is the newest the server told of it
  // (empty: none told).
  void Ask(ElementKind kind, std::string id, std::string stamp);
  // The element could not be read by someone else (the full reload): it is
  // read again after a pause, unless a read of it is asked for already.
  void RetryLater(ElementKind kind, std::string id);
  // The element was deleted: no read of it is taken any more.
  void Cancel(ElementKind kind, const std::string& id);
  // A tuner's or booking's state that came while the element is still to be
  // read: applied once the read made it. False when no read is asked for.
  bool HoldState(ElementKind kind, const std::string& id, int state);

  // The connection went: every read not under way goes.
  void DropWaiting();
  // A full reload began: the retries stop (it reads the elements anew); a
  // retry it hands back afterwards goes on with a longer pause.
  void ReloadStarted();
  // The reload ended: a retry it did not hand back is over.
  void ReloadFinished();

  // Reads waiting to go or under way (not those waiting out a pause).
  size_t Outstanding() const;
  // Elements whose reads failed and are tried again.
  size_t Retrying() const;
  // The notice as it stands now (`lagging` says it within a turn of the
  // event loop).
  QString LaggingText() const { return Describe().text; }

 signals:
  // A new element was read and listed.
  void made(korvane::ElementKind kind, const korvane::ElementPtr& element);
  // Which elements the window misses or shows in an old state, as a notice
  // for the status bar, and its gist in a few words; empty when none.
  void lagging(const QString& text, const QString& brief);

 private:
  struct Key {
    ElementKind kind;
    std::string id;
    auto operator<=>(const Key&) const = default;
  };
  enum class Step {
    kWaiting,    // in the queue, to go when the window has room
    kInFlight,   // its request awaits the reply
    kPaused,     // failed: waits out its pause
    kReloading,  // failed, and a full reload reads it meanwhile
  };
  struct PendingRead {
    Step step = Step::kWaiting;
    bool again = false;      // an ask came while the read was under way
    bool cancelled = false;  // deleted while the read was under way
    int failures = 0;
    Clock::time_point due;   // while paused
    std::string stamp;       // of the newest ask
    std::optional<int> state;
  };
  using Entry = std::map<Key, PendingRead>::iterator;

  void Queue(Entry entry);
  void StartReads();
  QCoro::Task<> ReadWorker();
  void ReadDone(const Key& key, const std::optional<Reply>& reply);
  void Failed(Entry entry);
  void Pause(Entry entry);
  void Unpause(Entry entry);
  void Erase(Entry entry);
  void RetryDue();
  void ArmRetryTimer();
  std::chrono::milliseconds PauseAfter(int failures) const;
  static bool Lagging(const PendingRead& read) { return read.failures >= 2 && !read.cancelled; }
  void AnnounceLater();
  struct Notice {
    QString text;
    QString brief;
  };
  Notice Describe() const;

  ServerLink& link_;
  DeskState& state_;
  Options options_;
  std::map<Key, PendingRead> reads_;
  std::deque<Key> queue_;  // in the order they were asked for
  std::set<std::pair<Clock::time_point, Key>> due_;
  size_t workers_ = 0;
  QTimer retry_timer_;
  QTimer announce_timer_;
  QString announced_;  // the notice's text as `lagging` said it last
};

}  // namespace korvane
