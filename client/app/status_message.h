#pragma once
// StatusMessage (sbStatusMessage): the status bar's panel for short messages
// (a refused change, a reload that failed and is tried again, a scan's
// result). A message clears itself after a while, so an old one is never
// taken for news; a new message starts the time again. The whole text is
// also the panel's tooltip, for when the panel cuts it.
//
// A lasting notice (the window misses elements or shows old states of them)
// stays for as long as what it says holds: a message shows over it for its
// time, and then the notice shows again.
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
  // Shows the text (empty: the message goes now).
  void Show(const QString& text);
  // Clears the panel now when it still shows this text (what it says is
  // over); another message stays.
  void Withdraw(const QString& text);
  // The lasting notice (empty: none any more).
  void SetLasting(const QString& text);

 private:
  void Clear();
  void ShowText(const QString& text);

  QTimer* clear_timer_;  // tStatusMessage
  QString lasting_;
};

}  // namespace korvane
