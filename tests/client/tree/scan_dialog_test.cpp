// The address-range scan of the operator program: the dialog's checks as a
// table, the requests it leads to against a scripted server (the question
// about a scan that runs already, the From/To keys of both address kinds, a
// refusal in the status bar), and a scan over a range of the bus simulator
// against the real tunerhub, whose new tuners reach the trees of two
// operator programs: this one and a second process of this test program
// that runs as a plain operator (its element lists are its own).
#include "tests/client/support/await.h"
#include "tests/client/support/plant.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "client/app/main_window.h"
#include "client/core/desk_state.h"
#include "client/tree/scan_dialog.h"
#include "client/tree/tuner_tree.h"
#include "client/widgets/value_text_combo.h"
#include "model/global_lists.h"
#include "protocol/vocabulary.h"
#include "support/server_ini_fixture.h"
#include "support/temp_dir.h"
#include "tests/client/support/box_answerer.h"
#include "tests/client/support/qt_app_environment.h"
#include "tests/client/support/scripted_link.h"
#include "tests/client/support/scripted_prompts.h"
#include "tests/client/support/tuner_tree_client.h"
#include "tests/client/support/widget_driver.h"
#include "tests/client/support/window_on_server.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using test::PumpUntil;
using test::ScriptedLink;

// A bound against hangs only; under the thread sanitizer everything is slow.
constexpr auto kBound = 90s;

// ---- the dialog's fields ----

struct Range {
  // Defaults match what a fresh dialog shows: the bus page, COM port value "1", the whole bus
  // 1..126 and the zero-padded empty network address, so a case only names the fields it changes.
  int page = ScanDialog::kPageVEK;
  const char* com_port = "1";
  int bus_from = 1, bus_to = 126;
  const char* ip_from = "000.000.000.000";
  const char* ip_to = "000.000.000.000";
};

// Looks the control up by its object name; a missing one fails the check with that name and the
// null pointer is still handed back to the caller.
template <typename T>
T* Control(QWidget& dialog, const char* name) {
  T* control = dialog.findChild<T*>(name);
  EXPECT_NE(control, nullptr) << name;
  return control;
}

// Selecting all first makes insert() replace the whole text, as typing over a selection does,
// instead of adding to the text already there.
void TypeIp(QWidget& dialog, const char* name, const char* text) {
  auto* edit = Control<QLineEdit>(dialog, name);
  edit->selectAll();
  edit->insert(QString::fromLatin1(text));
}

// Sets the fields of both pages whatever page is chosen; which page is current decides which range
// the dialog checks, so the bus values of a network case are ignored.
void Fill(ScanDialog& dialog, const Range& range) {
  // The page is chosen first; the remaining setters fill every field either way.
  Control<QTabWidget>(dialog, "pcAddressRanges")->setCurrentIndex(range.page);
  Control<ValueTextCombo>(dialog, "cbAddressVEKComPort")->SelectValue(range.com_port);
  Control<QSpinBox>(dialog, "edAddressVEKAddressFrom")->setValue(range.bus_from);
  Control<QSpinBox>(dialog, "edAddressVEKAddressTo")->setValue(range.bus_to);
  TypeIp(dialog, "edAddressSNMPIPFrom", range.ip_from);
  TypeIp(dialog, "edAddressSNMPIPTo", range.ip_to);
}

// ---- the checks ----

TEST(ScanDialogTest, OpensOnTheBusPageWithTheWholeBus) {
  test::ScriptedPrompts prompts;
  ScanDialog dialog(prompts);
  EXPECT_EQ(dialog.windowTitle().toStdString(), "Zu scannender Adressbereich");
  EXPECT_EQ(Control<QTabWidget>(dialog, "pcAddressRanges")->currentIndex(), ScanDialog::kPageVEK);
  auto* port = Control<ValueTextCombo>(dialog, "cbAddressVEKComPort");
  // Together with the next line: 255 entries, and the default value "1" is shown as the text
  // "COM1".
  EXPECT_EQ(port->count(), 255);
  EXPECT_EQ(port->Text(), "COM1");
  EXPECT_EQ(Control<QSpinBox>(dialog, "edAddressVEKAddressFrom")->value(), 1);
  EXPECT_EQ(Control<QSpinBox>(dialog, "edAddressVEKAddressTo")->value(), 126);
  EXPECT_EQ(Control<QLineEdit>(dialog, "edAddressSNMPIPFrom")->text().toStdString(), "000.000.000.000");
  // 127 lies above the spin box's maximum, so QSpinBox clamps it to 126; the next check proves the
  // bound.
  Control<QSpinBox>(dialog, "edAddressVEKAddressTo")->setValue(127);
  EXPECT_EQ(Control<QSpinBox>(dialog, "edAddressVEKAddressTo")->value(), 126) << "bus addresses 1..126";
  dialog.show();
  test::SaveScreenshot(dialog, "scan_dialog");
}

// OK closes the dialog only for a range the server can step through; a
// refused one keeps it open with a message.
TEST(ScanDialogTest, OkChecksTheRange) {
  // ScriptedPrompts records a warning with a "warn: " prefix and a question with "ask: ", so shown
  // texts tell both kinds apart.
  const char* const kReversed = "warn: Die Von-Adresse ist größer als die Bis-Adresse!";
  const char* const kBadFrom = "warn: Die Von-Adresse ist keine gültige IP-Adresse!";
  const char* const kBadTo = "warn: Die Bis-Adresse ist keine gültige IP-Adresse!";
  // The question appears only above 1,024 addresses: the 1,024-address case below goes through
  // without it.
  const std::string kLarge = "ask: Der Bereich umfasst 1025 Adressen; der Server prüft eine Adresse pro "
                             "Abfragetakt.\nSoll dieser Bereich wirklich gescannt werden?";
  constexpr int kVEK = ScanDialog::kPageVEK, kSNMP = ScanDialog::kPageSNMP;
  struct Case {
    const char* what;
    Range range;
    std::vector<PromptAnswer> answers;
    std::vector<std::string> shown;
    bool accepted;
    // Only checked when accepted; 0 stands for a refused range.
    uint64_t count;  // addresses of an accepted range
  };
  // Counts are numeric: 192.168.001.003..020 gives 20 - 3 + 1 = 18; 10.0.0.254..10.0.1.1 runs 254,
  // 255, then 1.0, 1.1, so 4; 10.0.0.1..10.0.4.0 spans 4 * 256 = 1024 and starting at .0 adds one,
  // 1025. ".20" to ".3" would ascend as text but is reversed as numbers.
  const Case cases[] = {
      {"first above last", {kVEK, "2", 9, 3}, {}, {kReversed}, false, 0},
      {"one address", {kVEK, "2", 7, 7}, {}, {}, true, 1},
      {"COM port 9 as entered", {kVEK, "9", 1, 126}, {}, {}, true, 126},
      {"numeric order, not text order", {kSNMP, "1", 1, 1, "192.168.1.20", "192.168.1.3"}, {}, {kReversed}, false, 0},
      {"padded groups", {kSNMP, "1", 1, 1, "192.168.001.003", "192.168.001.020"}, {}, {}, true, 18},
      {"across a group", {kSNMP, "1", 1, 1, "10.0.0.254", "10.0.1.1"}, {}, {}, true, 4},
      {"group above 255", {kSNMP, "1", 1, 1, "192.168.1.3", "192.168.1.300"}, {}, {kBadTo}, false, 0},
      {"group above 255 at the start", {kSNMP, "1", 1, 1, "192.168.256.1", "192.168.1.30"}, {}, {kBadFrom}, false, 0},
      {"0.0.0.0 as start", {kSNMP, "1", 1, 1, "0.0.0.0", "10.0.0.1"}, {}, {kBadFrom}, false, 0},
      {"nothing entered", {kSNMP}, {}, {kBadFrom}, false, 0},
      {"a group left empty", {kSNMP, "1", 1, 1, "10.0..1", "10.0.0.9"}, {}, {kBadFrom}, false, 0},
      {"1,024 addresses", {kSNMP, "1", 1, 1, "10.0.0.1", "10.0.4.0"}, {}, {}, true, 1024},
      {"1,025 addresses, not confirmed", {kSNMP, "1", 1, 1, "10.0.0.0", "10.0.4.0"}, {PromptAnswer::kNo}, {kLarge},
       false, 0},
      {"1,025 addresses, confirmed", {kSNMP, "1", 1, 1, "10.0.0.0", "10.0.4.0"}, {PromptAnswer::kYes}, {kLarge},
       true, 1025},
  };
  for (const Case& c : cases) {
    test::ScriptedPrompts prompts;
    // The answers go to the questions the dialog asks, in order; cases without a question give
    // none.
    prompts.answers.assign(c.answers.begin(), c.answers.end());
    ScanDialog dialog(prompts);
    dialog.show();
    Fill(dialog, c.range);
    // Setting Rejected before the click means an Accepted result afterwards can only come from OK.
    dialog.setResult(QDialog::Rejected);
    Control<QPushButton>(dialog, "btOk")->click();
    EXPECT_EQ(prompts.shown, c.shown) << c.what;
    EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted) << c.what;
    // An accepted dialog is hidden by accept(); a refused range must leave it on screen.
    EXPECT_EQ(dialog.isVisible(), !c.accepted) << c.what << ": a refused range keeps the dialog open";
    if (c.accepted) {
      EXPECT_EQ(dialog.AddressCount(), c.count) << c.what;
    }
  }
}

// ---- the requests ----

class ScanRequestTest : public ::testing::Test {
 protected:
  ScanRequestTest() {
    context.updating = false;
    context.show_message = [this](const std::string& text) { messages.push_back(text); };
    // "scan running" gets running_reply and every other command scan_reply; an empty optional
    // stands for no reply at all, which the tests use to stop the flow.
    link.responder = [this](const ScriptedLink::Request& request) -> std::optional<Reply> {
      if (request.command == vocab::kCmdScanRunning) return running_reply;
      return scan_reply;
    };
  }
  // Runs the scan with the dialog filled as given and OK (or cancelled).
  void RunWith(const Range& range, bool ok = true) {
    // The runner replaces the modal run of the dialog: it fills the fields and returns whether OK
    // or Cancel was pressed.
    scan.SetDialogRunner([&, ok](ScanDialog& dialog) {
      Fill(dialog, range);
      return ok;
    });
    scan.Run();
  }
  // The items of the first "scan tuner" request, or an empty list when none was sent.
  std::vector<std::string> ScanItems() const {
    for (const ScriptedLink::Request& request : link.requests) {
      if (request.command == vocab::kCmdScanTuner) {
        return request.items.Items();
      }
    }
    return {};
  }

  ScriptedLink link;
  TSettings settings;
  test::ScriptedPrompts prompts;
  DeskState state;
  // Members are built in declaration order, so link, settings, prompts and state exist before the
  // context that refers to them, and the context before the scan.
  ClientContext context{link, state, settings, prompts};
  QWidget window;
  AddressRangeScan scan{context, &window};
  // "Value=0" answers that no scan runs, so the flow goes on without asking the operator.
  std::optional<Reply> running_reply = ScriptedLink::Ok(ItemList{"Value=0"});
  std::optional<Reply> scan_reply = ScriptedLink::Ok();
  std::vector<std::string> messages;
};

TEST_F(ScanRequestTest, ABusRangeGoesOutWithTheFromAndToKeys) {
  RunWith({ScanDialog::kPageVEK, "3", 2, 8});
  // Ids take the form vek_<port>_<address>, as the status message below shows for port 3.
  EXPECT_EQ(link.Commands(), (std::vector<std::string>{"scan running", "scan tuner"}));
  EXPECT_EQ(ScanItems(), (std::vector<std::string>{"FromComType=vek", "FromComPort=3", "FromAddress=2",
                                                   "ToComType=vek", "ToComPort=3", "ToAddress=8"}));
  EXPECT_TRUE(prompts.shown.empty());
  EXPECT_EQ(messages, (std::vector<std::string>{"Scan von vek_3_2 bis vek_3_8 gestartet"}));
  // No request is left waiting for a reply.
  EXPECT_EQ(link.PendingCount(), 0);
}

TEST_F(ScanRequestTest, ANetworkRangeGoesOutWithPlainHostsAndTheDefaultCommunities) {
  RunWith({ScanDialog::kPageSNMP, "1", 1, 1, "010.000.000.254", "010.000.001.001"});
  // Zero-padded groups are sent without padding; port 161 and the two communities are the
  // defaults, since the dialog offers no fields for them.
  EXPECT_EQ(ScanItems(),
            (std::vector<std::string>{"FromComType=snmp", "FromHost=10.0.0.254", "FromPort=161",
                                      "FromreadCommunity=tarvil", "FromwriteCommunity=gosmerk", "ToComType=snmp",
                                      "ToHost=10.0.1.1", "ToPort=161", "ToreadCommunity=tarvil",
                                      "TowriteCommunity=gosmerk"}));
}

TEST_F(ScanRequestTest, ARunningScanIsReplacedOnlyWhenTheOperatorSaysSo) {
  // "Value=1" makes the flow ask whether to end the running scan before sending a new one.
  running_reply = ScriptedLink::Ok(ItemList{"Value=1"});
  prompts.answers = {PromptAnswer::kNo};
  RunWith({ScanDialog::kPageVEK, "1", 1, 5});
  EXPECT_EQ(link.Commands(), (std::vector<std::string>{"scan running"}));
  EXPECT_EQ(prompts.shown, (std::vector<std::string>{
                               "ask: Es läuft bereits ein anderer Scan.\nSoll der laufende Scan beendet werden?"}));

  // Clearing the log makes Commands() show only the second run.
  link.requests.clear();
  prompts.answers = {PromptAnswer::kYes};
  RunWith({ScanDialog::kPageVEK, "1", 1, 5});
  EXPECT_EQ(link.Commands(), (std::vector<std::string>{"scan running", "scan tuner"}));
}

TEST_F(ScanRequestTest, NothingIsSentWithoutOkOrWithoutAnAnswerToTheQuestionForARunningScan) {
  // Cancel stops the flow before even the question about a running scan is sent.
  RunWith({ScanDialog::kPageVEK, "1", 1, 5}, false);
  EXPECT_TRUE(link.requests.empty()) << "cancelled";

  // With no reply to "scan running" the flow ends there: no question, no scan request and no
  // status message.
  running_reply.reset();
  RunWith({ScanDialog::kPageVEK, "1", 1, 5});
  EXPECT_EQ(link.Commands(), (std::vector<std::string>{"scan running"}));
  EXPECT_TRUE(messages.empty());
  EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(ScanRequestTest, ARefusedScanShowsTheServersReasonInTheStatusBar) {
  scan_reply = ScriptedLink::Refused(400, "bad value");
  RunWith({ScanDialog::kPageVEK, "1", 1, 5});
  // The status message is the fixed prefix followed by the reason text of the refusal.
  EXPECT_EQ(messages, (std::vector<std::string>{"Scan abgelehnt: bad value"}));
}

// The second run's dialog opens with what the first run left in it, page, port, bus start and
// network end alike.
TEST_F(ScanRequestTest, TheDialogKeepsTheRangeLastEntered) {
  RunWith({ScanDialog::kPageSNMP, "4", 3, 9, "10.1.2.3", "10.1.2.40"});
  std::string port, from, ip;
  int page = -1;
  scan.SetDialogRunner([&](ScanDialog& dialog) {
    page = Control<QTabWidget>(dialog, "pcAddressRanges")->currentIndex();
    port = Control<ValueTextCombo>(dialog, "cbAddressVEKComPort")->Value();
    from = std::to_string(Control<QSpinBox>(dialog, "edAddressVEKAddressFrom")->value());
    ip = Control<QLineEdit>(dialog, "edAddressSNMPIPTo")->text().toStdString();
    // Cancelling keeps the second run from sending anything.
    return false;
  });
  scan.Run();
  EXPECT_EQ(page, ScanDialog::kPageSNMP);
  EXPECT_EQ(port, "4");
  EXPECT_EQ(from, "3");
  EXPECT_EQ(ip, "10.1.2.40");
}

// ---- end to end ----

// The ids of the tuner nodes of a tree, sorted.
std::vector<std::string> TreeIds(const TunerTree& tree) {
  // Top-level items are the families and their children the tuner nodes; children that carry no
  // tuner are skipped.
  std::vector<std::string> ids;
  for (int root = 0; root < tree.topLevelItemCount(); ++root) {
    const QTreeWidgetItem* family = tree.topLevelItem(root);
    for (int i = 0; i < family->childCount(); ++i) {
      if (TunerPtr tuner = TunerTree::TunerOf(family->child(i))) ids.push_back(tuner->Id());
    }
  }
  // Sorting makes the result independent of the tree's order, so it compares with a fixed expected
  // string.
  std::sort(ids.begin(), ids.end());
  return ids;
}

// Whether every family's nodes are in name order (case aside).
bool SortedByName(const TunerTree& tree) {
  // Compares neighbours only; a family with zero or one node passes, and any pair whose first text
  // sorts after the second, ignoring case, fails.
  for (int root = 0; root < tree.topLevelItemCount(); ++root) {
    const QTreeWidgetItem* family = tree.topLevelItem(root);
    for (int i = 1; i < family->childCount(); ++i) {
      if (family->child(i - 1)->text(0).compare(family->child(i)->text(0), Qt::CaseInsensitive) > 0) return false;
    }
  }
  return true;
}

// Space-separated with no leading space: {"vek_1_3", "vek_1_5"} gives "vek_1_3 vek_1_5", and an
// empty list gives "".
std::string Joined(const std::vector<std::string>& ids) {
  std::string text;
  for (const std::string& id : ids) text += (text.empty() ? "" : " ") + id;
  return text;
}

// The second operator: this program started again with
// KORVANE_SCAN_SECOND_CLIENT=<port> and KORVANE_SCAN_EXPECT=<ids>. It
// connects, says READY, waits until its tree shows the expected tuners and
// the server's scan is over, and prints its tree's ids ("NODES ...").
int RunSecondClient(uint16_t port, const std::string& expected) {
  // One deadline serves both waits below, so the whole role ends within kBound.
  test::TreeClient client(port);
  const auto deadline = std::chrono::steady_clock::now() + kBound;
  auto pump_until = [&](auto done) {
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      // The link is ticked each turn so its replies and pushes reach the tree.
      client.link.TickNow();
      std::this_thread::sleep_for(5ms);
    }
    return true;
  };
  // Ready means connected and the tree holding the tuner the server already knows.
  bool ok = pump_until([&] { return client.link.IsConnected() && !TreeIds(client.tree).empty(); });
  // READY is printed even after a failed wait, so the parent never waits for it in vain; the flush
  // matters because stdout goes to a file and is buffered.
  std::printf("READY\n");
  std::fflush(stdout);
  ok = ok && pump_until([&] {
         if (Joined(TreeIds(client.tree)) != expected) return false;
         // The server is asked only once the tree already matches, so a match seen before the scan
         // has finished is not taken as the end.
         const std::optional<ItemList> running = test::Await(client.link.SendAndWait(std::string(vocab::kCmdScanRunning), {}));
         return running && running->Value(vocab::kKeyValue) == "0";
       });
  // Settle runs first, so it runs even when an earlier wait failed.
  ok = client.Settle() && ok;  // a tuner outside the range would come with the pushes
  std::printf("NODES %s\n", Joined(TreeIds(client.tree)).c_str());
  std::fflush(stdout);
  return ok ? 0 : 1;
}

class SecondClientRole : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* port = std::getenv("KORVANE_SCAN_SECOND_CLIENT");
    if (!port) return;
    const char* expected = std::getenv("KORVANE_SCAN_EXPECT");
    // A missing expected list is taken as the empty string.
    const int code = RunSecondClient(static_cast<uint16_t>(std::atoi(port)), expected ? expected : "");
    std::fflush(stdout);
    // _Exit ends the process before any test runs; stdout is flushed first since _Exit need not
    // flush it.
    std::_Exit(code);
  }
};
// Registered during static initialisation, so the role check precedes every test; Google Test owns
// the environment.
const ::testing::Environment* const kSecondClientRole = ::testing::AddGlobalTestEnvironment(new SecondClientRole);

// This test program started again as the second operator (posix_spawn:
// a forking QProcess is not allowed in a threaded program under the thread
// sanitizer). Its output goes to a file.
class SecondOperator {
 public:
  SecondOperator(uint16_t port, const std::string& expected, std::string log) : log_(std::move(log)) {
    std::vector<std::string> environment;
    // The child gets this process's whole environment plus the two role variables.
    for (char** entry = environ; *entry; ++entry) environment.emplace_back(*entry);
    environment.push_back("KORVANE_SCAN_SECOND_CLIENT=" + std::to_string(port));
    environment.push_back("KORVANE_SCAN_EXPECT=" + expected);
    std::vector<char*> envp;
    // The pointers point into the strings of `environment`, which live until the constructor
    // returns, after the spawn.
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    // The child is this test program itself, started with no arguments.
    std::string program = QCoreApplication::applicationFilePath().toStdString();
    std::vector<char*> argv{program.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // Standard output goes to the log, truncated, and the next action makes standard error the
    // same file, so Output() sees both.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    // A failed spawn leaves pid_ at -1, which Running() and the destructor treat as no child.
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~SecondOperator() {
    // Only a child not yet reaped is killed and waited for, so no zombie remains.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  SecondOperator(const SecondOperator&) = delete;
  SecondOperator& operator=(const SecondOperator&) = delete;

  // Reads the whole log anew on each call; callers poll it for a word.
  std::string Output() const { return test::TempDir::ReadFile(log_); }
  bool Running() {
    if (pid_ <= 0) return false;
    // WNOHANG returns at once; only the child's own pid means it has ended, and then its status is
    // kept for WaitForExit.
    if (::waitpid(pid_, &status_, WNOHANG) != pid_) return true;
    pid_ = -1;
    return false;
  }
  // The exit code; -1 when it did not end in time or was killed.
  int WaitForExit(std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (Running()) {
      if (std::chrono::steady_clock::now() > deadline) return -1;
      std::this_thread::sleep_for(20ms);
    }
    // A child ended by a signal has no exit code and reports -1.
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  }

 private:
  std::string log_;
  pid_t pid_ = -1;
  int status_ = 0;
};

TEST(ScanEndToEndTest, AScanAddsExactlyTheTunersOfItsRangeToEveryOperatorsTree) {
  // Devices at 3, 5 and 7 inside the range 2..8 (5 is known already), one
  // at 20 outside it.
  test::Plant plant({.devices = {{SimFamily::kFerolo, 3},
                                 {SimFamily::kFerolo, 5},
                                 {SimFamily::kDorvex, 7},
                                 {SimFamily::kFerolo, 20}},
                     .ini = test::ServerIniBuilder().Tuner(1, 5).Text()});
  // Devices 3, 5 and 7 lie in 2..8; 20 lies outside and must not show.
  const std::string expected = "vek_1_3 vek_1_5 vek_1_7";

  test::TempDir dir;
  // The second operator starts before the window, so both trees exist when the scan runs.
  SecondOperator second(plant.hub().Port(), expected, dir.File("second.log"));
  auto read_until = [&](const std::string& word) {
    // Stops waiting early when the child has ended, then checks the word itself, so an exit
    // without it fails at once.
    return PumpUntil([&] { return second.Output().find(word) != std::string::npos || !second.Running(); }, kBound) &&
           second.Output().find(word) != std::string::npos;
  };
  ASSERT_TRUE(read_until("READY")) << second.Output();

  std::unique_ptr<MainWindow> opened = test::OpenWindowOn(plant.hub().Port(), dir, "");
  MainWindow& window = *opened;
  // Before the scan the tree holds only the tuner from the server's settings.
  ASSERT_TRUE(PumpUntil([&] { return Joined(TreeIds(window.Tree())) == "vek_1_5"; }, kBound));

  // The real dialog, modal to the window: a reversed range first, whose
  // message box is answered, then the range.
  test::BoxAnswerer answerer;
  bool dialog_seen = false;
  // trigger() below runs the modal dialog in its own event loop, so this timer fires while the
  // dialog is open.
  QTimer::singleShot(100, [&] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<ScanDialog*>(widget);
      if (!dialog || !dialog->isVisible()) continue;
      dialog_seen = dialog->windowModality() == Qt::WindowModal;
      // The reversed range 8..2 is refused with a message box, which the answerer closes; the
      // dialog stays open for the second fill.
      Fill(*dialog, {ScanDialog::kPageVEK, "1", 8, 2});
      Control<QPushButton>(*dialog, "btOk")->click();
      EXPECT_TRUE(dialog->isVisible()) << "a reversed range keeps the dialog open";
      Fill(*dialog, {ScanDialog::kPageVEK, "1", 2, 8});
      Control<QPushButton>(*dialog, "btOk")->click();
    }
  });
  window.findChild<QAction*>("pmTunerFunctionScan")->trigger();
  EXPECT_TRUE(dialog_seen);
  // The real box shows the warning text without the "warn: " prefix of the scripted prompts.
  EXPECT_EQ(answerer.texts, (std::vector<std::string>{"Die Von-Adresse ist größer als die Bis-Adresse!"}));
  ASSERT_TRUE(PumpUntil([&] { return Joined(TreeIds(window.Tree())) == expected; }, kBound)) << plant.hub().Log();
  // vek_1_7 is the one device of the other family and must also reach the element list.
  EXPECT_TRUE(FindElement("vek_1_7", Tuners)) << "the satellite tuner";
  EXPECT_TRUE(SortedByName(window.Tree())) << "the tuners found take their places in the name order";

  ASSERT_TRUE(read_until("NODES")) << second.Output();
  EXPECT_EQ(second.WaitForExit(kBound), 0) << second.Output();
  // The trailing newline makes the match exact, so an extra id after the expected ones would fail.
  EXPECT_NE(second.Output().find("NODES " + expected + "\n"), std::string::npos) << second.Output();
  // Checked after the second operator has finished, so a late push for the tuner at 20 would
  // already have arrived.
  EXPECT_EQ(Joined(TreeIds(window.Tree())), expected) << "nothing outside the range";
}

}  // namespace
}  // namespace korvane
