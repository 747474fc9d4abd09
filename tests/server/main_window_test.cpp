// The log window on the offscreen platform: it shows the service's log,
// trims it to its line limit, saves it, and the close question decides
// whether the service stops.
#include "server/app/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QImage>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include <thread>

#include "server/app/qt_service_loop.h"
#include "server/service.h"
#include "support/temp_dir.h"
#include "tests/server/qt_environment.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;

// Every test in this binary builds widgets, which need a QApplication; the environment registered
// here supplies one for the whole run, and the variable exists only so that the registration runs
// during static initialisation.
[[maybe_unused]] auto* const qt_environment =
    ::testing::AddGlobalTestEnvironment(new test::QtEnvironment<QApplication>);

// Builds the lines "Zeile from" up to "Zeile to", both ends included, so Numbered(22, 31) gives
// ten lines and a from greater than to gives none.
std::vector<std::string> Numbered(int from, int to) {
  std::vector<std::string> lines;
  for (int i = from; i <= to; ++i) lines.push_back("Zeile " + std::to_string(i));
  return lines;
}

// Each test gets its own service over an ini file in a fresh temporary directory, on a port the
// system picks (0), on loopback, with the scheduler timer off, and a window built over that
// service.
class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ServiceOptions options;
    options.ini_path = dir_.File("Korvane.ini");
    options.port = 0;
    options.listen_address = "127.0.0.1";
    options.scheduler_timer = false;
    service_ = std::make_unique<TSrvMain>(options, std::make_unique<QtServiceLoop>());
    window_ = std::make_unique<MainWindow>(*service_);
  }
  void TearDown() override {
    // The window goes before the service it was built over, the reverse of their construction.
    window_.reset();
    service_.reset();
  }
  // Lets the window take the log lines the service has queued for it.
  void Settle() {
    // A fixed five rounds: each one hands the service's queued lines on with Sync and lets Qt
    // deliver the events that carry them into the memo.
    for (int i = 0; i < 5; ++i) {
      service_->Sync();
      QCoreApplication::processEvents();
    }
  }

  test::TempDir dir_;
  std::unique_ptr<TSrvMain> service_;
  std::unique_ptr<MainWindow> window_;
};

TEST_F(MainWindowTest, StartsTheServiceAndShowsItsLog) {
  EXPECT_TRUE(window_->ServiceRunning());
  Settle();
  bool started = false;
  for (const QString& line : window_->MemoLines()) started |= line.startsWith("Server started, listening");
  EXPECT_TRUE(started) << window_->MemoLines().join('\n').toStdString();
  // Without a system tray the window stays available, minimised.
  EXPECT_FALSE(window_->TrayAvailable());
  EXPECT_TRUE(window_->isMinimized());
}

TEST_F(MainWindowTest, TrimsTheLogToTheLimitLessTen) {
  window_->SetMaxMemoLines(20);
  // An empty append plus an event round takes in whatever the service has logged so far, so before
  // counts those lines and the numbered ones fill the memo to exactly 20.
  window_->AppendLogLines({});
  QCoreApplication::processEvents();
  const int before = window_->MemoLineCount();
  window_->AppendLogLines(Numbered(before + 1, 20));
  EXPECT_EQ(window_->MemoLineCount(), 20);
  // The 21st line passes the limit, so the memo keeps only the last limit less ten, 10 lines:
  // Zeile 12 to Zeile 21.
  window_->AppendLogLines({"Zeile 21"});
  EXPECT_EQ(window_->MemoLineCount(), 10);
  EXPECT_EQ(window_->MemoLines().front(), "Zeile 12");
  EXPECT_EQ(window_->MemoLines().back(), "Zeile 21");

  // A limit below 20 counts as 20.
  window_->SetMaxMemoLines(5);
  // Ten new lines on top of the ten left make 20 with no trimming, which a limit of 5 would
  // already have trimmed; the 21st then cuts back to 10.
  window_->AppendLogLines(Numbered(22, 31));
  EXPECT_EQ(window_->MemoLineCount(), 20);
  window_->AppendLogLines({"Zeile 32"});
  EXPECT_EQ(window_->MemoLineCount(), 10);
}

TEST_F(MainWindowTest, ScreenshotShowsTheLogLines) {
  window_->showNormal();
  window_->AppendLogLines(Numbered(1, 30));
  QCoreApplication::processEvents();
  const QImage shot = window_->grab().toImage();
  ASSERT_FALSE(shot.isNull());
  EXPECT_GT(shot.width(), 300);
  shot.save(QString::fromStdString(dir_.File("log_window.png")));
  // The log area holds drawn text: more than one colour below the controls.
  auto* memo = window_->findChild<QPlainTextEdit*>();
  ASSERT_NE(memo, nullptr);
  const QImage area = memo->viewport()->grab().toImage();
  // The bottom-right pixel is taken as the background colour, and every pixel that differs from it
  // counts as drawn text.
  const QRgb background = area.pixel(area.width() - 1, area.height() - 1);
  int text_pixels = 0;
  for (int y = 0; y < area.height(); ++y) {
    for (int x = 0; x < area.width(); ++x) text_pixels += area.pixel(x, y) != background;
  }
  EXPECT_GT(text_pixels, 100);
}

TEST_F(MainWindowTest, SavesTheLogAsPlainText) {
  window_->AppendLogLines({"eins", "zwei"});
  const std::string path = dir_.File("log.txt");
  // The memo also holds the service's own log lines, so the check looks for the two lines, each
  // ended by a newline, anywhere in the saved file.
  ASSERT_TRUE(window_->SaveMemoTo(QString::fromStdString(path)));
  const std::string text = test::TempDir::ReadFile(path);
  EXPECT_NE(text.find("eins\nzwei\n"), std::string::npos);
}

TEST_F(MainWindowTest, CloseQuestionDecidesWhetherTheServiceStops) {
  int asked = 0;
  window_->SetConfirmClose([&] {
    ++asked;
    return false;
  });
  QCloseEvent refused;
  // sendEvent delivers the close event at once; the question returning false leaves the event
  // ignored and the service running.
  QCoreApplication::sendEvent(window_.get(), &refused);
  EXPECT_FALSE(refused.isAccepted());
  EXPECT_TRUE(window_->ServiceRunning());

  window_->SetConfirmClose([&] {
    ++asked;
    return true;
  });
  QCloseEvent accepted;
  QCoreApplication::sendEvent(window_.get(), &accepted);
  EXPECT_TRUE(accepted.isAccepted());
  EXPECT_FALSE(window_->ServiceRunning());
  // Two means the question was asked on each close, the refused one included.
  EXPECT_EQ(asked, 2);
}

TEST_F(MainWindowTest, StopAndStartButtons) {
  // The button slots are called directly, and each stop and start has taken effect by the time the
  // call returns.
  window_->btStopClick();
  EXPECT_FALSE(window_->ServiceRunning());
  window_->btStartClick();
  EXPECT_TRUE(window_->ServiceRunning());
}

}  // namespace
}  // namespace korvane
