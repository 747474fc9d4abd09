#pragma once
// TFrmMain: the operator program's one window: the tuner tree on the left,
// the three pages ("Tunerdesk", "Buchungsliste", "Presetliste") on the
// right, the main menu and the status bar (connection, last save, a
// message, the pending requests, an activity mark and a clock).
//
// The window owns the parts and wires them together; each part does its
// own work (the link, the reload, the tree, the grids, the tuner view, the
// editors, the dialogs) and gets the shared ClientContext.
#include <QMainWindow>
#include <QPointer>

#include <chrono>
#include <memory>
#include <string>

#include "client/client_context.h"
#include "client/client_settings.h"
#include "client/tcp_server_link.h"
#include "client/user_prompts.h"

class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class QTabWidget;
class QTimer;
class QTreeWidget;

namespace korvane {

class ActivityMark;
class IniFile;

struct MainWindowOptions {
  std::string ini_path;  // the settings file (Korvanegui.ini)
  TcpServerLink::Options link;
  bool connect = true;   // make the first connect attempt at start
  // Ask before closing (tests of everything but the close question turn it off).
  bool confirm_close = true;
};

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  enum Page { kTunerPage = 0, kBookingPage = 1, kPresetPage = 2 };

  explicit MainWindow(MainWindowOptions options);
  ~MainWindow() override;

  ClientContext& Context() { return *context_; }
  TcpServerLink& Link() { return *link_; }
  const ClientSettingsFile& SettingsFile() const { return settings_file_; }

  // The view menu's page switch: the page's content becomes visible, but
  // the page change handling of a tab pick does not run.
  void ShowPage(Page page);
  // Shutdown as the closing window runs it, without the question.
  void Shutdown();

 signals:
  // The operator took new settings over in the settings dialog; the
  // context's settings hold them, `previous` the ones before. The window
  // has already given the tree its list font; the parts connect here for
  // the rest: the grids (list font, row colours, repaint), the tuner view's
  // display and delayed-transmit timers (display, transmit_delay) and the
  // poll timer (ferolo_poll). A timer whose interval did not change keeps
  // running as it was.
  void settingsChanged(const korvane::TSettings& previous);

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildPages();
  void BuildMenus();
  void BuildStatusBar();
  void ApplySettings();
  void StoreWindowSettings();
  void WireLink();

  void OnConnected();
  void OnDisconnected();
  void OnPendingChanged(int count);
  void UpdateConnectionPanel();
  void ShowSavedStatus(const TElement& element);
  void ShowMessage(const std::string& text);

  void OnTabPicked(int index);  // pcViewsChange
  void OnFileMenuAboutToShow();
  void OnHelp();
  void OnSettings();
  void OnAbout();
  bool QuickFrequencyEntry(int digit);
  void FitOnScreen();
  void ClearAllLists();

  MainWindowOptions options_;
  std::unique_ptr<IniFile> ini_;
  ClientSettingsFile settings_file_;
  std::unique_ptr<TcpServerLink> link_;
  std::unique_ptr<MessageBoxPrompts> prompts_;
  std::unique_ptr<ClientContext> context_;

  QTreeWidget* tree_ = nullptr;  // tvTunerList
  QTabWidget* pages_ = nullptr;  // pcViews
  QWidget* tuner_page_ = nullptr;
  QWidget* booking_page_ = nullptr;
  QWidget* preset_page_ = nullptr;

  QLabel* connection_panel_ = nullptr;
  QLabel* saved_panel_ = nullptr;
  QLabel* message_panel_ = nullptr;
  QProgressBar* pending_bar_ = nullptr;  // pbCommandQueue
  ActivityMark* activity_ = nullptr;     // GifAnim
  QLabel* clock_ = nullptr;              // rcMain
  QTimer* clock_timer_ = nullptr;

  QAction* print_action_ = nullptr;
  bool page_by_menu_ = false;
  bool shut_down_ = false;
  bool placed_ = false;
};

}  // namespace korvane
