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

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "client/app/message_box_prompts.h"
#include "client/app/status_message.h"
#include "client/core/client_context.h"
#include "client/core/client_settings.h"
#include "client/core/element_kind.h"
#include "client/core/push_handler.h"
#include "client/core/tcp_server_link.h"
#include "client/lists/element_grid.h"
#include "model/tuner.h"

class QAction;
class QLabel;
class QMenu;
class QTabWidget;
class QTimer;

namespace korvane {

class ActivityMark;
class AddressRangeScan;
class AlertPlayer;
class PendingBar;
class BookingEditor;
class IniFile;
class ListPrinter;
class PresetEditor;
class SaveTunerAsPreset;
class DeskState;
class Reload;
class TunerView;
class SchupoWindow;
class TunerTree;
class TGridView;

struct MainWindowOptions {
  std::string ini_path;  // the settings file (Korvanegui.ini)
  TcpServerLink::Options link;
  bool connect = true;   // make the first connect attempt at start
  // Ask before closing (tests of everything but the close question turn it off).
  bool confirm_close = true;
  // The alert window's player (tests give a fake); none: the real one.
  std::function<std::unique_ptr<AlertPlayer>()> alert_player;
  // How long a status bar message stays.
  std::chrono::milliseconds message_lifetime = StatusMessage::kDefaultLifetime;
  // The push handling's reads (the pauses before a failed read is retried).
  PushHandler::Options pushes;
};

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  enum Page { kTunerPage = 0, kBookingPage = 1, kPresetPage = 2 };

  explicit MainWindow(MainWindowOptions options);
  ~MainWindow() override;

  ClientContext& Context() { return *context_; }
  DeskState& State() { return *state_; }
  Reload& Reloader() { return *reload_; }
  TcpServerLink& Link() { return *link_; }
  TunerView& TunerPage() { return *tuner_view_; }
  const ClientSettingsFile& SettingsFile() const { return settings_file_; }
  TunerTree& Tree() { return *tree_; }
  SchupoWindow& Schupo() { return *schupo_; }
  BookingEditor& BookingPage() { return *booking_editor_; }
  AddressRangeScan& Scan() { return *scan_; }

  // The view menu's page switch: the page's content becomes visible, but
  // the page change handling of a tab pick does not run.
  void ShowPage(Page page);
  // Shutdown as the closing window runs it, without the question.
  void Shutdown();

  TGridView& Grid(GridKind grid) const;

  // The tree never gets narrower than this, however narrow the window.
  static constexpr int kTreeMinimumWidth = 180;
  // The size that shows the tree and every column of the booking list.
  QSize PreferredSize() const;

 signals:
  // The operator took new settings over in the settings dialog; the
  // context's settings hold them, `previous` the ones before. The window
  // has already applied them to its parts (list font, colours, the poll,
  // display and delayed-transmit timers; a timer whose interval did not
  // change keeps running as it was).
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
  void ApplyChangedSettings();
  void StoreWindowSettings();
  void WireLink();
  void WireState();
  void RepaintGrid(GridKind grid);

  void OnConnected();
  void OnDisconnected();
  void UpdateConnectionPanel();
  void ShowSavedStatus(const TElement& element);
  void ShowMessage(const std::string& text);

  void OnTabPicked(int index);  // pcViewsChange
  void OnFileMenuAboutToShow();
  void PrintShownList();
  void OnHelp();
  QCoro::Task<> RunSettings();
  void OnAbout();
  bool QuickFrequencyEntry(int digit);
  void PlaceAtStart();
  void FitOnScreen();
  void ClearAllLists();

  MainWindowOptions options_;
  std::unique_ptr<IniFile> ini_;
  ClientSettingsFile settings_file_;
  std::unique_ptr<TcpServerLink> link_;
  std::unique_ptr<MessageBoxPrompts> prompts_;
  std::unique_ptr<DeskState> state_;
  std::unique_ptr<ClientContext> context_;
  std::unique_ptr<Reload> reload_;
  std::unique_ptr<PushHandler> push_handler_;
  std::unique_ptr<SchupoWindow> schupo_;  // TFrmSchupo, a window of its own

  TunerTree* tree_ = nullptr;  // tvTunerList
  QTabWidget* pages_ = nullptr;  // pcViews
  QWidget* tuner_page_ = nullptr;
  TunerView* tuner_view_ = nullptr;
  QWidget* booking_page_ = nullptr;
  QWidget* preset_page_ = nullptr;
  TGridView* booking_grid_ = nullptr;  // sgBookings
  TGridView* preset_grid_ = nullptr;   // sgPresets
  PresetEditor* preset_editor_ = nullptr;      // pnlPresetSettings, under sgPresets
  SaveTunerAsPreset* save_as_preset_ = nullptr;  // TfrmSaveAsPreset
  ListPrinter* list_printer_ = nullptr;
  BookingEditor* booking_editor_ = nullptr;  // pnlBookingSettings
  std::unique_ptr<AddressRangeScan> scan_;

  QLabel* connection_panel_ = nullptr;
  QLabel* saved_panel_ = nullptr;
  StatusMessage* message_panel_ = nullptr;
  PendingBar* pending_bar_ = nullptr;  // pbCommandQueue
  ActivityMark* activity_ = nullptr;   // GifAnim
  QLabel* clock_ = nullptr;            // rcMain
  QTimer* clock_timer_ = nullptr;
  QTimer* poll_timer_ = nullptr;  // tTunerPollTimer: "poll tuner"

  QAction* print_action_ = nullptr;
  QAction* settings_action_ = nullptr;
  bool page_by_menu_ = false;
  bool shut_down_ = false;
  bool placed_ = false;
};

}  // namespace korvane
