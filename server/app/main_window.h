#pragma once
// The server's window "Korvane-Server": start and stop buttons, the traffic
// trace switch, the log with its line limit, saving the log to a file, and
// the tray icon with its menu. The window starts hidden when a system tray
// exists (only the icon shows) and goes back to the tray when minimised;
// without a tray it stays available as a minimised window. Closing asks
// first and then stops the service and ends the program.
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QSystemTrayIcon;

namespace korvane {

class TSrvMain;
struct ServiceOptions;

// The program with its window: creates the application, then the service
// from `options` (called once the application exists) and the window, and
// runs until the window is closed.
int RunServerWindow(int argc, char** argv, const std::function<ServiceOptions()>& options, bool debug);

class MainWindow : public QWidget {
 public:
  static constexpr int kMinMemoLines = 20;

  // Starts the service at once (FormCreate).
  explicit MainWindow(TSrvMain& service, QWidget* parent = nullptr);
  ~MainWindow() override;

  void btStartClick();
  void btStopClick();
  void cbShowDebugClick();
  void btSaveMemoClick();
  void HideApplication();
  void pmSysTrayOpenClick();
  void pmSysTrayCloseClick();

  // Appends log lines, then applies the line limit (MemoChange).
  void SetShowDebug(bool on);
  void AppendLogLines(const std::vector<std::string>& lines);
  void SetMaxMemoLines(int lines);
  int MemoLineCount() const;
  QStringList MemoLines() const;
  bool SaveMemoTo(const QString& path) const;

  bool ServiceRunning() const;
  bool TrayAvailable() const { return tray_ != nullptr; }
  // The close question; tests answer it themselves.
  void SetConfirmClose(std::function<bool()> confirm) { confirm_close_ = std::move(confirm); }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void FormCreate();
  void BuildControls();
  void CreateTrayIcon();
  void MemoChange();
  void ShowAlert(const QString& text);
  bool AskClose();

  TSrvMain& service_;
  QPushButton* btStart_ = nullptr;
  QPushButton* btStop_ = nullptr;
  QCheckBox* cbShowDebug_ = nullptr;
  QLabel* lblMaxMemoLines_ = nullptr;
  QSpinBox* udMaxMemoLines_ = nullptr;
  QPushButton* btSaveMemo_ = nullptr;
  QPlainTextEdit* Memo_ = nullptr;
  QSystemTrayIcon* tray_ = nullptr;
  QMenu* pmSysTray_ = nullptr;
  std::function<bool()> confirm_close_;
};

}  // namespace korvane
