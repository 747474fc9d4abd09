#pragma once
// StatusMessage (sbStatusMessage): the status bar's panel for short messages
// (a refused change, a reload that failed and is tried again, a scan's
// result). A message clears itself after a while, so an old one is never
// taken for news; a new message starts the time again.
//
// A lasting notice (the window misses elements or shows old states of them)
// stays for as long as what it says holds: a message shows over it for its
// time, and then the notice shows again.
//
// The panel gets what the status bar's other panels leave, often less than
// a whole sentence. What it shows is always read whole: the whole text where
// it fits; else the text's brief (its gist in a few words, where the sender
// gives one) followed by " …"; else the brief, or the text, cut after the
// last word that fits, followed by " …". Whatever is shown, the text()
// stays the whole text, and so does the tooltip; a click on a shortened
// text asks for the whole one (wholeTextRequested), which the window opens
// in a box. The panel never widens the status bar or the window.
//
// The connection state and the last save have panels of their own, which
// stay.
#include <QLabel>
#include <QTimer>

#include <chrono>

namespace korvane {

class StatusMessage : public QLabel {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kDefaultLifetime{20000};

  explicit StatusMessage(QWidget* parent = nullptr);

  // How long a message stays.
  void SetLifetime(std::chrono::milliseconds lifetime);
  // Shows the text (empty: the message goes now); `brief` says its gist
  // in a few words, for when the whole text does not fit.
  void Show(const QString& text, const QString& brief = {});
  // Clears the panel now when it still shows this text (what it says is
  // over); another message stays.
  void Withdraw(const QString& text);
  // The lasting notice and its brief (empty: none any more).
  void SetLasting(const QString& text, const QString& brief = {});

  // What the panel shows now in the room it has.
  QString ShownText() const;

 signals:
  // The operator clicked a shortened text: it wants the whole one.
  void wholeTextRequested(const QString& text);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void Clear();
  void ShowText(const QString& text, const QString& brief);
  void FollowRoom();

  QTimer* clear_timer_;  // tStatusMessage
  QString brief_;        // of the text shown
  QString lasting_;
  QString lasting_brief_;
};

}  // namespace korvane
