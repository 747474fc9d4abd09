#include "client/app/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QTime>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

#include "client/app/about_box.h"
#include "client/widgets/flow_guards.h"
#include "client/app/help_window.h"
#include "client/app/pending_bar.h"
#include "client/app/window_placement.h"
#include "client/widgets/activity_mark.h"
#include "client/app/alert_player.h"
#include "client/lists/booking_editor.h"
#include "client/core/desk_state.h"
#include "client/core/push_handler.h"
#include "client/lists/conflicts_view.h"
#include "client/lists/element_grid.h"
#include "client/lists/list_printer.h"
#include "client/lists/preset_editor.h"
#include "client/core/reload.h"
#include "client/tuner_page/save_as_preset.h"
#include "client/tree/scan_dialog.h"
#include "client/tuner_page/tuner_view.h"
#include "client/app/schupo_window.h"
#include "client/tree/tuner_tree.h"
#include "client/app/settings_flow.h"
#include "client/widgets/widget_helpers.h"
#include "client/app/version.h"
#include "model/global_lists.h"
#include "model/preset.h"
#include "platform/ini_file.h"

namespace korvane {

namespace {

// The designed height of the first window.
constexpr int kStartHeight = 705;
// Frames, margins and the vertical scroll bar around the booking list's
// columns (about 50 px with the Fusion style), with room to spare.
constexpr int kBookingListChrome = 64;

QString CloseQuestion() { return QStringLiteral("Möchten Sie Korvane wirklich beenden?"); }
QString ConnectedText() { return QStringLiteral("Verbunden"); }
QString DisconnectedText() { return QStringLiteral("Nicht verbunden!"); }

// Room beside the text of a status bar panel of fixed width.
constexpr int kPanelPadding = 12;

// Widgets that take typed text: keys typed there are never shortcuts.
bool IsTextEntry(const QWidget* widget) {
  if (!widget) return false;
  if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget) ||
      qobject_cast<const QTextEdit*>(widget) || qobject_cast<const QPlainTextEdit*>(widget)) {
    return true;
  }
  const auto* combo = qobject_cast<const QComboBox*>(widget);
  return combo && combo->isEditable();
}

}  // namespace

MainWindow::MainWindow(MainWindowOptions options) : options_(std::move(options)) {
  setObjectName("FrmMain");
  CreateLists();
  ini_ = std::make_unique<IniFile>(options_.ini_path);
  settings_file_ = LoadClientSettings(*ini_);
  link_ = std::make_unique<TcpServerLink>(options_.link);
  prompts_ = std::make_unique<MessageBoxPrompts>(this, *link_);
  state_ = std::make_unique<DeskState>();
  context_ = std::make_unique<ClientContext>(*link_, *state_, settings_file_.settings, *prompts_);
  context_->updating = true;
  context_->show_saved = [this](const TElement& element) { ShowSavedStatus(element); };
  context_->show_message = [this](const std::string& text) { ShowMessage(text); };
  reload_ = std::make_unique<Reload>(*link_, *state_);
  push_handler_ = std::make_unique<PushHandler>(*link_, *state_, *reload_, options_.pushes);
  schupo_ = std::make_unique<SchupoWindow>(
      settings_file_.settings,
      options_.alert_player ? options_.alert_player() : std::make_unique<SoundEffectPlayer>(), this);

  setWindowTitle(QStringLiteral("Korvane Tunerdesk v") + kFileVersion);
  BuildPages();
  BuildMenus();
  BuildStatusBar();
  ApplySettings();
  try {
    WriteLastStarted(*ini_);
  } catch (const std::exception&) {
    // A settings file that cannot be written costs the start time only.
  }
  qApp->installEventFilter(this);

  WireLink();
  WireState();
  OnDisconnected();
  if (options_.connect) link_->Start(settings_file_.window.host, static_cast<uint16_t>(settings_file_.window.port));
  context_->updating = false;
}

MainWindow::~MainWindow() {
  qApp->removeEventFilter(this);
  Shutdown();
}

// ---- building ----

void MainWindow::BuildPages() {
  auto* splitter = new QSplitter(this);
  splitter->setObjectName("splMain");

  tree_ = new TunerTree(*context_, splitter);
  tree_->setMinimumWidth(kTreeMinimumWidth);

  pages_ = new QTabWidget(splitter);
  pages_->setObjectName("pcViews");
  tuner_page_ = new QWidget;
  tuner_page_->setObjectName("tsTuner");
  tuner_view_ = new TunerView(*context_, tuner_page_);
  auto* tuner_layout = new QVBoxLayout(tuner_page_);
  tuner_layout->setContentsMargins(0, 0, 0, 0);
  tuner_layout->addWidget(tuner_view_);
  tuner_view_->SetActivePageTest([this] { return pages_->currentIndex() == kTunerPage; });
  // The tuner page follows the tree's selection.
  connect(tree_, &TunerTree::SelectionChanging, tuner_view_, &TunerView::TransmitPending);
  connect(tree_, &TunerTree::SelectionChanged, tuner_view_, &TunerView::SelectionChanged);
  connect(tree_, &TunerTree::ShownTunerStateChanged, tuner_view_, [this] { tuner_view_->ShownTunerStateChanged(); });
  booking_page_ = new QWidget;
  booking_page_->setObjectName("tsBookings");
  preset_page_ = new QWidget;
  preset_page_->setObjectName("tsPresets");
  pages_->addTab(tuner_page_, QStringLiteral("Tunerdesk"));
  pages_->addTab(booking_page_, QStringLiteral("Buchungsliste"));
  pages_->addTab(preset_page_, QStringLiteral("Presetliste"));
  connect(pages_, &QTabWidget::currentChanged, this, [this](int index) {
    OnFileMenuAboutToShow();
    if (!page_by_menu_) OnTabPicked(index);
  });
  // Each list page: the grid on top, the editor below it.
  booking_grid_ = new TGridView(GridKind::kBookings, *context_);
  preset_grid_ = new TGridView(GridKind::kPresets, *context_);
  for (auto [page, grid] : {std::pair{booking_page_, booking_grid_}, std::pair{preset_page_, preset_grid_}}) {
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(grid, 1);
  }
  preset_editor_ = new PresetEditor(*context_, *preset_grid_, *tuner_view_, preset_page_);
  preset_page_->layout()->addWidget(preset_editor_);
  save_as_preset_ = new SaveTunerAsPreset(*context_, *tuner_view_, this);
  booking_editor_ = new BookingEditor(*context_, *booking_grid_);
  booking_page_->layout()->addWidget(booking_editor_);
  scan_ = std::make_unique<AddressRangeScan>(*context_, this);
  connect(tree_, &TunerTree::ScanRequested, this, [this] { scan_->Run(); });
  list_printer_ = new ListPrinter(*context_, this);

  splitter->setChildrenCollapsible(false);
  splitter->setStretchFactor(0, 0);
  splitter->setStretchFactor(1, 1);
  splitter->setSizes({220, 640});
  setCentralWidget(splitter);
}

void MainWindow::BuildMenus() {
  struct Entry {
    const char* name;
    QString caption;
    QList<QKeySequence> keys;
  };
  auto add = [this](QMenu* menu, const Entry& entry) {
    auto* action = new QAction(entry.caption, this);
    action->setObjectName(entry.name);
    action->setShortcuts(entry.keys);
    action->setShortcutContext(Qt::WindowShortcut);
    menu->addAction(action);
    return action;
  };

  QMenu* file = menuBar()->addMenu(QStringLiteral("&Datei"));
  file->setObjectName("mmFile");
  QMenu* file_new = file->addMenu(QStringLiteral("&Neu"));
  file_new->setObjectName("mmFileNew");
  // Ctrl+Alt+T opens a terminal on most Linux desktops and never reaches the
  // program there: Ctrl+Shift+T does the same.
  connect(add(file_new, {"mmFileNewTunerFerolo", QStringLiteral("Ferolo Tuner"),
                         {QKeySequence(QStringLiteral("Ctrl+Alt+T")), QKeySequence(QStringLiteral("Ctrl+Shift+T"))}}),
          &QAction::triggered, this, [this] { tree_->AddTuner(TunerTree::Family::kFerolo); });
  connect(add(file_new, {"mmFileNewTunerDorvex", QStringLiteral("Dorvex Tuner"), {}}), &QAction::triggered, this,
          [this] { tree_->AddTuner(TunerTree::Family::kDorvex); });
  connect(add(file_new, {"mmFileNewBooking", QStringLiteral("Buchung"), {QKeySequence(Qt::Key_F5)}}),
          &QAction::triggered, this, [this] {
            ShowPage(kBookingPage);
            booking_editor_->NewBooking();
          });
  // A new preset opens in the editor under the preset list.
  auto new_preset = [this](std::string_view type) {
    ShowPage(kPresetPage);
    preset_editor_->NewPreset(type);
  };
  connect(add(file_new, {"mmFileNewPresetFerolo", QStringLiteral("Ferolo Preset"),
                         {QKeySequence(QStringLiteral("Ctrl+Alt+P"))}}),
          &QAction::triggered, this, [new_preset] { new_preset(kPresetTypeFerolo); });
  connect(add(file_new, {"mmFileNewPresetDorvex", QStringLiteral("Dorvex Preset"), {}}), &QAction::triggered, this,
          [new_preset] { new_preset(kPresetTypeDorvex); });
  connect(add(file, {"mmFilePageSetup", QStringLiteral("&Seite einrichten..."), {}}), &QAction::triggered, this,
          [this] { list_printer_->PageSetup(); });
  print_action_ = add(file, {"mmFilePrint", QStringLiteral("Liste &Drucken..."), {QKeySequence(QStringLiteral("Ctrl+P"))}});
  connect(print_action_, &QAction::triggered, this, &MainWindow::PrintShownList);
  settings_action_ = add(file, {"mmFileSettings", QStringLiteral("&Einstellungen..."), {QKeySequence(QStringLiteral("Ctrl+S"))}});
  connect(settings_action_, &QAction::triggered, this, [this] { RunSettings(); });
  QAction* exit = add(file, {"mmFileExit", QStringLiteral("&Beenden"), {QKeySequence(QStringLiteral("Ctrl+Q"))}});
  connect(exit, &QAction::triggered, this, &QWidget::close);
  connect(file, &QMenu::aboutToShow, this, &MainWindow::OnFileMenuAboutToShow);

  QMenu* view = menuBar()->addMenu(QStringLiteral("&Ansicht"));
  view->setObjectName("mmView");
  connect(add(view, {"mmViewTunerSettings", QStringLiteral("&Tunerdesk"), {QKeySequence(Qt::Key_F4)}}),
          &QAction::triggered, this, [this] { ShowPage(kTunerPage); });
  connect(add(view, {"mmViewBookings", QStringLiteral("&Buchungsliste"), {QKeySequence(Qt::Key_F3)}}),
          &QAction::triggered, this, [this] { ShowPage(kBookingPage); });
  connect(add(view, {"mmViewPresets", QStringLiteral("&Presetliste"), {QKeySequence(Qt::Key_F2)}}),
          &QAction::triggered, this, [this] { ShowPage(kPresetPage); });
  view->addSeparator();
  // The booking grid follows the marks through DeskState.
  new ConflictsView(*context_,
                    *add(view, {"mmViewConflicts", QStringLiteral("Buchungs&konflikte"),
                                {QKeySequence(QStringLiteral("Ctrl+K"))}}),
                    this);
  view->addSeparator();
  connect(add(view, {"mmViewRefresh", QStringLiteral("Daten &Aktualisieren"), {QKeySequence(QStringLiteral("Shift+F5"))}}),
          &QAction::triggered, this, [this] { reload_->Start(); });

  QMenu* info = menuBar()->addMenu(QStringLiteral("&Info"));
  info->setObjectName("mmHelp");
  connect(add(info, {"mmHelpHelp", QStringLiteral("&Hilfe"), {}}), &QAction::triggered, this, &MainWindow::OnHelp);
  connect(add(info, {"mmHelpAbout", QStringLiteral("&Über..."), {}}), &QAction::triggered, this, &MainWindow::OnAbout);
}

void MainWindow::BuildStatusBar() {
  QStatusBar* bar = statusBar();
  bar->setObjectName("sbStatus");
  connection_panel_ = new QLabel;
  connection_panel_->setObjectName("sbStatusConnection");
  saved_panel_ = new QLabel;
  saved_panel_->setObjectName("sbStatusSaved");
  message_panel_ = new StatusMessage;
  message_panel_->SetLifetime(options_.message_lifetime);
  // A message too long for its panel is opened whole by a click.
  connect(message_panel_, &StatusMessage::wholeTextRequested, this,
          [this](const QString& text) { context_->prompts.Inform(text); });
  for (QLabel* panel : {connection_panel_, saved_panel_}) {
    QFont font = panel->font();
    font.setBold(true);
    panel->setFont(font);
  }
  // The fixed panels take the room their texts need, and the messages all
  // the rest: the connection panel as wide as its longer text, the last
  // save as wide as it is (nothing before the first).
  const QFontMetrics connection_metrics = connection_panel_->fontMetrics();
  connection_panel_->setFixedWidth(std::max(connection_metrics.horizontalAdvance(ConnectedText()),
                                            connection_metrics.horizontalAdvance(DisconnectedText())) +
                                   kPanelPadding);
  saved_panel_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  bar->addWidget(connection_panel_);
  bar->addWidget(saved_panel_);
  bar->addWidget(message_panel_, 1);

  pending_bar_ = new PendingBar(*link_);
  activity_ = new ActivityMark;
  activity_->setObjectName("GifAnim");
  clock_ = new QLabel;
  clock_->setObjectName("rcMain");
  bar->addPermanentWidget(pending_bar_);
  bar->addPermanentWidget(activity_);
  bar->addPermanentWidget(clock_);
  clock_timer_ = new QTimer(this);
  auto tick = [this] { clock_->setText(QTime::currentTime().toString(QStringLiteral("HH:mm:ss"))); };
  connect(clock_timer_, &QTimer::timeout, this, tick);
  tick();
  clock_timer_->start(1000);

  poll_timer_ = new QTimer(this);
  poll_timer_->setObjectName("tTunerPollTimer");
  connect(poll_timer_, &QTimer::timeout, this, [this] { reload_->PollTuners(); });
  poll_timer_->start(1000);
}

void MainWindow::ApplySettings() {
  const WindowSettings& window = settings_file_.window;
  page_by_menu_ = true;
  pages_->setCurrentIndex(window.current_tab);
  page_by_menu_ = false;
  OnTabPicked(window.current_tab);
  booking_grid_->LoadHeader(window.booking_header);
  preset_grid_->LoadHeader(window.preset_header);
  // The first window's size follows the booking list's columns.
  if (WindowBoundsStored(*ini_)) {
    setGeometry(window.left, window.top, window.width, window.height);
  } else {
    PlaceAtStart();
  }
  OnFileMenuAboutToShow();
  ApplyChangedSettings();
}

// The parts take the settings the operator may change at run time: list
// font, colours, timer intervals (a timer keeps its countdown when its
// interval stays).
void MainWindow::ApplyChangedSettings() {
  const QFont list_font = ToQFont(settings_file_.settings.FListFont);
  tree_->setFont(list_font);
  booking_grid_->ApplyListFont(list_font);
  preset_grid_->ApplyListFont(list_font);
  RepaintGrid(GridKind::kBookings);
  RepaintGrid(GridKind::kPresets);
  SetTimerInterval(poll_timer_, settings_file_.settings.FFeroloPoll * 1000);
  tuner_view_->ApplyTimings();
}

void MainWindow::WireLink() {
  connect(link_.get(), &ServerLink::connected, this, &MainWindow::OnConnected);
  connect(link_.get(), &ServerLink::disconnected, this, &MainWindow::OnDisconnected);
  // Every notice of the reload and the push handler says that the lists
  // lack something of the server's; a complete reload makes it old news.
  auto core_notice = std::make_shared<QString>();
  auto show_notice = [this, core_notice](const QString& text, const QString& brief) {
    *core_notice = text;
    message_panel_->Show(text, brief);
  };
  connect(reload_.get(), &Reload::notice, this, show_notice);
  connect(push_handler_.get(), &PushHandler::notice, this, show_notice);
  connect(reload_.get(), &Reload::finished, this, [this, core_notice](bool complete) {
    if (complete) message_panel_->Withdraw(*core_notice);
  });
  // Elements that could not be read are said for as long as they are.
  connect(push_handler_.get(), &PushHandler::lagging, message_panel_, &StatusMessage::SetLasting);
}

// The alert window is a window of its own: the main window hands it the
// alerts.
void MainWindow::WireState() {
  connect(state_.get(), &DeskState::alert, this,
          [this](const QString& comment) { schupo_->Alert(comment.toStdString()); });
}

// ---- connection ----

// Both follow the link's signals, whatever runs meanwhile: an open dialog or
// message box does not hold them back.
void MainWindow::OnConnected() {
  centralWidget()->setEnabled(true);
  UpdateConnectionPanel();
  reload_->Start();
  pending_bar_->Refresh();
}

void MainWindow::OnDisconnected() {
  // Every control goes off; the window and its menus stay usable.
  centralWidget()->setEnabled(false);
  UpdateConnectionPanel();
  pending_bar_->Refresh();  // the link ended every open request
}

void MainWindow::UpdateConnectionPanel() {
  const bool up = link_->IsConnected();
  connection_panel_->setText(up ? ConnectedText() : DisconnectedText());
  QPalette palette = connection_panel_->palette();
  palette.setColor(QPalette::WindowText, up ? QApplication::palette().color(QPalette::WindowText) : QColor(Qt::red));
  connection_panel_->setPalette(palette);
  activity_->SetRunning(up);
}

void MainWindow::ShowSavedStatus(const TElement& element) {
  const std::string kind = KindWord(element);
  QString word = kind == "tuner" ? QStringLiteral("Tuner") : kind == "preset" ? QStringLiteral("Preset")
                                                                              : QStringLiteral("Buchung");
  saved_panel_->setText(word + QStringLiteral(" gespeichert (") + QString::fromStdString(element.Id()) + ")");
}

void MainWindow::ShowMessage(const std::string& text) { message_panel_->Show(QString::fromStdString(text)); }

// ---- pages, menus, keys ----

void MainWindow::ShowPage(Page page) {
  page_by_menu_ = true;
  pages_->setCurrentIndex(page);
  page_by_menu_ = false;
  // The tuner page shows the selected tuner at once, as when its tab is
  // picked; a list page loads nothing for it.
  if (page == kTunerPage) tuner_view_->ShowByMenu();
}

void MainWindow::OnTabPicked(int index) { tuner_view_->PagePicked(index == kTunerPage); }

// Printing (also by its shortcut) works on the two list pages only.
void MainWindow::OnFileMenuAboutToShow() {
  if (print_action_) print_action_->setEnabled(pages_->currentIndex() != kTunerPage);
}

void MainWindow::PrintShownList() {
  if (pages_->currentIndex() == kBookingPage) {
    list_printer_->Print(PrintJobOfGrid(*booking_grid_, QStringLiteral("Buchungsliste"), 4));
  } else if (pages_->currentIndex() == kPresetPage) {
    list_printer_->Print(PrintJobOfGrid(*preset_grid_, QStringLiteral("Presetliste"), 1));
  }
}

bool MainWindow::QuickFrequencyEntry(int digit) { return tuner_view_->QuickFrequencyEntry(digit); }

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && isActiveWindow()) {
    auto* key = static_cast<QKeyEvent*>(event);
    const bool keypad_digit = (key->modifiers() & Qt::KeypadModifier) && key->key() >= Qt::Key_0 &&
                              key->key() <= Qt::Key_9;
    auto* widget = qobject_cast<QWidget*>(watched);
    // Only the focused widget's event counts (the application sees a key
    // once per receiver on its way up), and never one typed into text.
    // A digit the quick entry takes is its alone: the focused control (a
    // drop-down that would step to the next value, the tree's search) never
    // sees it.
    if (keypad_digit && widget && widget == QApplication::focusWidget() && widget->window() == this &&
        !IsTextEntry(widget) && pages_->currentIndex() == kTunerPage &&
        QuickFrequencyEntry(key->key() - Qt::Key_0)) {
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void MainWindow::OnHelp() {
  const QString path = HelpWindow::ContentsPath();
  auto* help = findChild<HelpWindow*>("frmHelp");
  if (!help) help = new HelpWindow(this);
  if (!help->ShowPage(path)) {
    context_->prompts.Warn(QStringLiteral("Die Hilfe konnte nicht geöffnet werden:\n") + QDir::toNativeSeparators(path));
  }
}

// mmFileSettingsClick: the server's settings are read under the wait
// cursor, the dialog is shown window-modal, and OK applies what the
// operator chose. The menu entry stays off until the flow has ended, so it
// never runs twice at once.
QCoro::Task<> MainWindow::RunSettings() {
  if (shut_down_ || !settings_action_->isEnabled()) co_return;
  QPointer<MainWindow> self(this);
  DisabledWhile entry(settings_action_);
  const TSettings previous = settings_file_.settings;
  std::unique_ptr<SettingsSession> session = co_await SettingsSession::Open(
      this, *context_, [this](const QString& file) { schupo_->Test(file.toStdString()); });
  if (!self || !session || shut_down_) co_return;
  co_await session->Show();
  if (!self) co_return;
  const bool accepted = co_await session->Finish();
  if (!self || !accepted || shut_down_) co_return;
  ApplyChangedSettings();
  emit settingsChanged(previous);
}

void MainWindow::OnAbout() {
  auto hold = link_->HoldPushes();
  AboutBox box(this);
  box.exec();
}

// ---- showing and closing ----

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (!placed_) {
    placed_ = true;
    FitOnScreen();
  }
}

// The first start: big enough for the tree and every column of the booking
// list, as far as the screen takes it.
void MainWindow::PlaceAtStart() {
  QScreen* screen = this->screen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  setGeometry(StartGeometry(PreferredSize(), screen->availableGeometry()));
}

QSize MainWindow::PreferredSize() const {
  const auto* splitter = static_cast<const QSplitter*>(centralWidget());
  const auto* columns = booking_grid_->findChild<const QHeaderView*>("hcBookings");
  const int list_width = (columns ? columns->length() : 0) + kBookingListChrome;
  const int width = kTreeMinimumWidth + splitter->handleWidth() + list_width;
  return QSize(width, kStartHeight).expandedTo(minimumSizeHint());
}

// The window lies wholly on its monitor.
void MainWindow::FitOnScreen() {
  QScreen* screen = QGuiApplication::screenAt(frameGeometry().center());
  if (!screen) screen = this->screen();
  if (!screen) return;
  move(korvane::FitOnScreen(frameGeometry(), screen->availableGeometry()).topLeft());
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (options_.confirm_close && !shut_down_ &&
      context_->prompts.AskYesNo(CloseQuestion()) != PromptAnswer::kYes) {
    event->ignore();
    return;
  }
  Shutdown();
  event->accept();
}

void MainWindow::Shutdown() {
  if (shut_down_) return;
  shut_down_ = true;
  clock_timer_->stop();
  poll_timer_->stop();
  tuner_view_->StopTimers();
  context_->closing = true;
  prompts_->Silence();
  schupo_->hide();  // a window of its own would outlive the main window
  // An open settings dialog ends as cancelled.
  for (auto* dialog : findChildren<TfrmSettings*>(Qt::FindDirectChildrenOnly)) dialog->reject();
  link_->Close();  // stops the connection timer, sends "quit", ends open requests
  // The flows that waited for replies or for the dialog end now, while every
  // view is still there; none shows a box any more.
  QCoreApplication::processEvents();
  StoreWindowSettings();
  try {
    SaveClientSettings(*ini_, settings_file_);
  } catch (const std::exception& error) {
    qWarning("tunerdesk: settings not saved: %s", error.what());
  }
  ClearAllLists();
}

void MainWindow::StoreWindowSettings() {
  WindowSettings& window = settings_file_.window;
  const QRect normal = normalGeometry().isValid() ? normalGeometry() : geometry();
  window.top = normal.top();
  window.left = normal.left();
  window.width = normal.width();
  window.height = normal.height();
  window.current_tab = pages_->currentIndex();
  booking_grid_->StoreHeader(window.booking_header);
  preset_grid_->StoreHeader(window.preset_header);
}

void MainWindow::ClearAllLists() {
  tree_->Clear();
  context_->selected_tuners.clear();
  state_->Clear();
  booking_grid_->FilterList();
  preset_grid_->FilterList();
}

// ---- the two grids ----

TGridView& MainWindow::Grid(GridKind grid) const { return grid == GridKind::kBookings ? *booking_grid_ : *preset_grid_; }
void MainWindow::RepaintGrid(GridKind grid) { Grid(grid).Repaint(); }

}  // namespace korvane
