#pragma once
// Reload: brings the client's copies of the server's tuners, presets and
// bookings (DeskState) to the server's state in full. It runs after every
// connect, on "Daten Aktualisieren" (Shift+F5) and after the push queue
// overflowed.
//  - "get ids" of every kind, then the elements of all kinds in flight up
//    to a window at once: a known element is asked for its stamp ("get
//    timestamp") and read only when the stamp differs, a new one is read
//    (and made as its reply comes, while the server answers the others).
//  - The replies are merged in the server's order once every kind is in,
//    in slices that let the event loop turn; each list changes in one step
//    (one signal), and the conflicts follow.
//  - A reload that fails (no reply, a refusal, the link lost) changes no
//    list it could not read whole, says so and is tried again later; it
//    never takes a missing answer for an empty list.
//  - An element it could not read (no reply, a refusal, a read that names
//    another element or does not convert) keeps what it had, or, new, is
//    left out; the reload hands it on (unread) to be read again on its
//    own, and is not repeated for it. An element the server answers 404
//    for was deleted meanwhile: it goes.
//  - Pushes wait while a reload runs (Running()).
// PollTuners asks the server to check every tuner ("poll tuner"); the state
// changes come back as pushes.
#include <QObject>
#include <QString>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "client/core/element_kind.h"
#include "model/element.h"
#include "platform/item_list.h"

namespace korvane {

class DeskState;
class ServerLink;

class Reload : public QObject {
  Q_OBJECT

 public:
  struct Options {
    size_t window = 64;  // requests in flight at once
    std::chrono::milliseconds retry_delay{5000};
    // The longest the merge holds the event loop at a time.
    std::chrono::milliseconds slice{8};
  };

  Reload(ServerLink& link, DeskState& state);
  Reload(ServerLink& link, DeskState& state, Options options);

  // Starts a full reload; while one runs, another follows it.
  void Start();
  // The full reload; true when every list and the conflicts were read (the
  // elements it could not read are handed on by `unread`).
  QCoro::Task<bool> FullReload();
  bool Running() const { return running_; }

  void PollTuners();

 signals:
  void started();
  // An element of a list read whole could not be read: a known one keeps
  // what it had, a new one is left out. Sent before `finished`.
  void unread(korvane::ElementKind kind, const std::string& id);
  // `complete`: every list and the conflicts were read; otherwise the
  // reload is tried again later.
  void finished(bool complete);
  // A text for the status bar, and its gist in a few words.
  void notice(const QString& text, const QString& brief);

 private:
  // What the server said of one id.
  struct Fetched {
    bool answered = false;               // stamp or a read to take came
    bool gone = false;                   // the server answered 404
    std::optional<ItemList> read;        // the read's items, when one was needed and came
    // An element the client did not know, made from the read as it came
    // (while the server answers the other reads in flight); its read is
    // then dropped.
    ElementPtr made;
  };
  struct KindResult {
    ElementKind kind;
    bool read_whole = false;
    std::vector<std::string> ids;
    std::vector<Fetched> fetched;
  };

  // The next id to fetch: its kind's place in the results, its place in
  // that kind's ids.
  struct FetchCursor {
    size_t kind = 0;
    size_t index = 0;
  };

  QCoro::Task<std::vector<KindResult>> FetchAll();
  static void TakeIds(const ItemList& reply, KindResult& result);
  QCoro::Task<> FetchWorker(std::vector<KindResult>& results, FetchCursor& next);
  QCoro::Task<Fetched> FetchOne(ElementKind kind, std::string id);
  // Applies a kind read whole, in slices, and hands on the elements that
  // could not be read; false when the kind's ids were not read.
  QCoro::Task<bool> Apply(const KindResult& result);
  static bool Take(ElementKind kind, const std::string& id, const ItemList& read, ElementPtr& element);
  void ScheduleRetry();

  ServerLink& link_;
  DeskState& state_;
  Options options_;
  QTimer retry_timer_;
  bool running_ = false;
  bool again_ = false;
  bool polling_ = false;
};

}  // namespace korvane
