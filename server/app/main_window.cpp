/*
 * The server's window owns no service state: it drives a TSrvMain passed in by reference. It
 * starts that service as soon as it is built, and moves to the tray if there is one. Log lines and
 * alerts can come from any service thread; they are handed to the window's thread as queued calls.
 * The memo is trimmed to a user-set limit, and closing the window asks first, stops the service
 * and then ends the application. RunServerWindow sets up the application, the service and the
 * window in an order that keeps the service alive longer than the window.
 */
#include "server/app/main_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QSystemTrayIcon>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>

#include "server/app/qt_service_loop.h"
#include "server/service.h"

namespace korvane {
namespace {

const char* const kCaption = "Korvane-Server";
const char* const kTrayTip = "Korvane (Server)";
const char* const kCloseQuestion = "Serverprogramm wirklich beenden?";

// The program's icon, drawn so that no resource file is needed.
QIcon ServerIcon() {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(QColor(0x1f, 0x5f, 0x9f));
  painter.setPen(Qt::NoPen);
  painter.drawEllipse(1, 1, 30, 30);
  painter.setPen(Qt::white);
  QFont font = painter.font();
  font.setBold(true);
  font.setPixelSize(20);
  painter.setFont(font);
  painter.drawText(pixmap.rect(), Qt::AlignCenter, "K");
  return QIcon(pixmap);
}

}  // namespace

// Controls are built before the sinks are set, because the sink calls use Memo_. FormCreate runs
// last because it starts the service, which may log at once.
MainWindow::MainWindow(TSrvMain& service, QWidget* parent) : QWidget(parent), service_(service) {
  setWindowTitle(kCaption);
  setWindowIcon(ServerIcon());
  resize(720, 480);
  BuildControls();
  service_.SetLogSink([this](const std::vector<std::string>& lines) {
    // The lines are copied into the queued call, so the caller's vector can go away before the
    // call runs on the window's thread.
    QMetaObject::invokeMethod(this, [this, lines] { AppendLogLines(lines); }, Qt::QueuedConnection);
  });
  service_.SetAlertSink([this](const std::string& text) {
    QMetaObject::invokeMethod(this, [this, text] { ShowAlert(QString::fromStdString(text)); }, Qt::QueuedConnection);
  });
  FormCreate();
}

MainWindow::~MainWindow() {
  // After these return no sink call runs or starts, so no call reaches a
  // window that is gone.
  service_.SetLogSink(nullptr);
  service_.SetAlertSink(nullptr);
  // The tray icon is a child of this window and is hidden here, before the child widgets are
  // destroyed.
  if (tray_) tray_->hide();
}

void MainWindow::BuildControls() {
  btStart_ = new QPushButton("Start Server", this);
  btStop_ = new QPushButton("Stop Server", this);
  btStop_->setEnabled(false);
  cbShowDebug_ = new QCheckBox("Debugmeldungen anzeigen", this);
  lblMaxMemoLines_ = new QLabel("max. Zeilenzahl:", this);
  udMaxMemoLines_ = new QSpinBox(this);
  // Ten lines per step, starting at 200; the lower bound keeps MemoChange from trimming to almost
  // nothing.
  udMaxMemoLines_->setRange(kMinMemoLines, 32767);
  udMaxMemoLines_->setSingleStep(10);
  udMaxMemoLines_->setValue(200);
  btSaveMemo_ = new QPushButton("Ausgabe in Datei speichern...", this);
  Memo_ = new QPlainTextEdit(this);
  Memo_->setReadOnly(true);
  Memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
  QFont font("Courier New");
  font.setStyleHint(QFont::Monospace);
  font.setBold(true);
  Memo_->setFont(font);

  auto* controls = new QHBoxLayout;
  controls->addWidget(btStart_);
  controls->addWidget(btStop_);
  controls->addWidget(cbShowDebug_);
  controls->addWidget(lblMaxMemoLines_);
  controls->addWidget(udMaxMemoLines_);
  controls->addStretch();
  controls->addWidget(btSaveMemo_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(controls);
  layout->addWidget(Memo_, 1);

  connect(btStart_, &QPushButton::clicked, this, [this] { btStartClick(); });
  connect(btStop_, &QPushButton::clicked, this, [this] { btStopClick(); });
  connect(cbShowDebug_, &QCheckBox::toggled, this, [this] { cbShowDebugClick(); });
  connect(btSaveMemo_, &QPushButton::clicked, this, [this] { btSaveMemoClick(); });
  // Lowering the limit trims the memo at once rather than waiting for the next log lines.
  connect(udMaxMemoLines_, &QSpinBox::valueChanged, this, [this] { MemoChange(); });
}

// The service starts at once; then the tray icon, and the window goes to
// the tray. Without a tray the window stays reachable, minimised.
void MainWindow::FormCreate() {
  // Starting clears the memo first, so the window opens with only this run's log.
  btStartClick();
  CreateTrayIcon();
  if (tray_) {
    HideApplication();
  } else {
    showMinimized();
  }
  // Passes the check box's current state to the service, because toggled does not fire for the
  // state it starts in.
  cbShowDebugClick();
}

void MainWindow::CreateTrayIcon() {
  // Without a tray, tray_ and pmSysTray_ stay null, and every other use checks tray_ first.
  if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
  pmSysTray_ = new QMenu(this);
  QAction* open = pmSysTray_->addAction("Ö&ffnen", this, [this] { pmSysTrayOpenClick(); });
  pmSysTray_->setDefaultAction(open);
  pmSysTray_->addAction("&Beenden", this, [this] { pmSysTrayCloseClick(); });
  tray_ = new QSystemTrayIcon(windowIcon(), this);
  tray_->setToolTip(kTrayTip);
  tray_->setContextMenu(pmSysTray_);
  connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::DoubleClick) pmSysTrayOpenClick();
  });
  tray_->show();
}

void MainWindow::btStartClick() {
  // Disabled while starting, so a second click cannot start the service again; afterwards exactly
  // one of the two buttons is enabled, depending on the result.
  btStart_->setEnabled(false);
  Memo_->clear();
  const bool started = service_.StartServer();
  btStop_->setEnabled(started);
  btStart_->setEnabled(!started);
}

void MainWindow::btStopClick() {
  // Stop is disabled before stopping, and Start is enabled only once StopServer has returned.
  btStop_->setEnabled(false);
  service_.StopServer();
  btStart_->setEnabled(true);
}

bool MainWindow::ServiceRunning() const { return service_.Running(); }

void MainWindow::cbShowDebugClick() {
  const bool on = cbShowDebug_->isChecked();
  service_.SetShowDebug(on);
  // The limit controls are enabled only while debug output is on, but MemoChange uses the limit
  // whether debug is on or off.
  lblMaxMemoLines_->setEnabled(on);
  udMaxMemoLines_->setEnabled(on);
}

void MainWindow::SetShowDebug(bool on) { cbShowDebug_->setChecked(on); }

void MainWindow::btSaveMemoClick() {
  const QString path = QFileDialog::getSaveFileName(this, "Ausgabe in Datei speichern", QString(),
                                                    "Textdateien (*.txt);;Alle Dateien (*)");
  if (path.isEmpty()) return;
  if (!SaveMemoTo(path)) QMessageBox::warning(this, kCaption, "Die Datei konnte nicht geschrieben werden.");
}

bool MainWindow::SaveMemoTo(const QString& path) const {
  QFile file(path);
  // In text mode line ends are written the way the platform expects them.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) return false;
  for (const QString& line : MemoLines()) {
    file.write(line.toUtf8());
    file.write("\n");
  }
  // False also when a write failed part way through, because the error stays on the file.
  return file.error() == QFileDevice::NoError;
}

void MainWindow::HideApplication() { hide(); }

void MainWindow::pmSysTrayOpenClick() {
  showNormal();
  raise();
  activateWindow();
}

void MainWindow::pmSysTrayCloseClick() { close(); }

void MainWindow::AppendLogLines(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) Memo_->appendPlainText(QString::fromStdString(line));
  MemoChange();
}

void MainWindow::SetMaxMemoLines(int lines) { udMaxMemoLines_->setValue(lines); }

int MainWindow::MemoLineCount() const {
  // An empty document still has one block, so it is checked separately to report 0 lines.
  return Memo_->document()->isEmpty() ? 0 : Memo_->document()->blockCount();
}

QStringList MainWindow::MemoLines() const {
  if (Memo_->document()->isEmpty()) return {};
  // toPlainText joins the blocks with '\n', so splitting gives one entry per memo line.
  return Memo_->toPlainText().split('\n');
}

// Past the limit the oldest lines go until limit - 10 are left, and the
// newest line shows.
void MainWindow::MemoChange() {
  const int limit = std::max(udMaxMemoLines_->value(), kMinMemoLines);
  const int count = MemoLineCount();
  if (count <= limit) return;
  // Updates are turned off so that the removal and the scroll are drawn once.
  Memo_->setUpdatesEnabled(false);
  QTextCursor cursor(Memo_->document());
  cursor.movePosition(QTextCursor::Start);
  cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, count - (limit - 10));
  cursor.removeSelectedText();
  Memo_->moveCursor(QTextCursor::End);
  Memo_->ensureCursorVisible();
  Memo_->setUpdatesEnabled(true);
}

void MainWindow::ShowAlert(const QString& text) {
  // The balloon appears only while the tray icon shows. The box is non-modal and deletes itself
  // when closed, so an alert never blocks the event loop, and several alerts can be open at once.
  if (tray_ && tray_->isVisible()) tray_->showMessage(kCaption, text, QSystemTrayIcon::Warning);
  auto* box = new QMessageBox(QMessageBox::Warning, kCaption, text, QMessageBox::Ok, this);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setModal(false);
  box->show();
}

bool MainWindow::AskClose() {
  // When confirm_close_ is set it decides in place of the dialog, whose default answer is No.
  if (confirm_close_) return confirm_close_();
  return QMessageBox::question(this, kCaption, kCloseQuestion, QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::No) == QMessageBox::Yes;
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (!AskClose()) {
    event->ignore();
    return;
  }
  // The service is stopped only if it is running, which is when Stop is enabled.
  if (btStop_->isEnabled()) btStopClick();
  event->accept();
  // The quit waits until the close event has been handled, and it is needed because closing the
  // last window does not end the application here.
  QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
}

void MainWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange && isMinimized() && tray_) {
    // Hiding waits for the next turn of the event loop, after the state change has been handled;
    // without a tray the window stays minimised.
    QTimer::singleShot(0, this, [this] { HideApplication(); });
  }
}

int RunServerWindow(int argc, char** argv, const std::function<ServiceOptions()>& options, bool debug) {
  QApplication app(argc, argv);
  app.setApplicationName(kCaption);
  app.setQuitOnLastWindowClosed(false);  // the window hides to the tray
  // The service is declared before the window, so it is destroyed after it, once the window's
  // destructor has cleared the sinks.
  TSrvMain service(options(), std::make_unique<QtServiceLoop>());
  MainWindow window(service);
  window.SetShowDebug(debug);
  return app.exec();
}

}  // namespace korvane
