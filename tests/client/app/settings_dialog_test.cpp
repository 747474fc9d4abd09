// The settings dialog as operators use it: against the real tunerhub it
// shows the server's five settings and sends only what the operator
// changed; against a scripted link it names refused settings and stays
// shut without a server; the colour, font and sound choosers; the menu
// entry of the main window.
#include "client/app/settings_dialog.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFontDialog>
#include <QFontInfo>
#include <QGuiApplication>
#include <QCursor>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "client/core/client_context.h"
#include "client/core/desk_state.h"
#include "client/core/reload.h"
#include "client/app/color_panel.h"
#include "client/app/font_panel.h"
#include "client/app/main_window.h"
#include "client/app/settings_flow.h"
#include "client/core/tcp_server_link.h"
#include "platform/ini_file.h"
#include "protocol/line_format.h"
#include "protocol/vocabulary.h"
#include "support/line_client.h"
#include "support/temp_dir.h"
#include "support/tunerhub_process.h"
#include "tests/client/support/await.h"
#include "tests/client/support/qt_app_environment.h"
#include "tests/client/support/recording_link.h"
#include "tests/client/support/scripted_link.h"
#include "tests/client/support/scripted_prompts.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using test::RecordingLink;
using test::ScriptedLink;
using test::ScriptedPrompts;
using test::TempDir;
using test::TunerhubProcess;

// ---- helpers ----

template <typename T>
T& Find(QObject& root, const char* name) {
  // Throws instead of returning null, so a renamed or missing control ends the test with its name
  // in the message rather than a crash on dereference.
  T* child = root.findChild<T*>(QString::fromLatin1(name));
  if (!child) throw std::runtime_error(std::string("no control named ") + name);
  return *child;
}

// Runs the event loop until `done` holds or the bound passes.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds bound = 60s) {
  // The condition is checked before the deadline. A condition that already holds returns true even
  // with a zero bound.
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // Handles events for up to 20 ms and then sleeps 5 ms. Replies arriving on sockets and timers
    // both get a chance before the next check.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

void Click(QWidget& widget) {
  const QPointF inside(widget.width() / 2.0, widget.height() / 2.0);
  const QPointF global = widget.mapToGlobal(inside);
  // The press carries LeftButton in both button fields. The release carries NoButton as the held
  // buttons, since nothing stays pressed after it.
  QMouseEvent press(QEvent::MouseButtonPress, inside, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, inside, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  // Sent synchronously straight to the widget, bypassing the window system. A modal chooser the
  // widget opens therefore runs inside this call.
  QApplication::sendEvent(&widget, &press);
  QApplication::sendEvent(&widget, &release);
}

// Acts on the first visible window of type T once a modal loop shows it
// (colour, font and file choosers, message boxes, the dialog itself), then
// watches it close. If it does not show, or stays open, within the bound,
// every modal window still open is rejected, so a test never hangs in a
// modal loop.
template <typename T>
void WhenShown(std::function<void(T&)> act, std::chrono::milliseconds bound = 60s) {
  struct State {
    std::function<void(T&)> act;
    std::chrono::steady_clock::time_point deadline;
    QPointer<QWidget> window;
    bool acted = false;
    bool failed = false;
  };
  // Shared by the timer's lambda, so the state lives as long as the connection does, after this
  // function has returned.
  auto state = std::make_shared<State>();
  state->act = std::move(act);
  state->deadline = std::chrono::steady_clock::now() + bound;
  // Has no parent and deletes itself through `finish`. It is armed before the action that opens
  // the modal loop, and it keeps firing inside that loop.
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [timer, state] {
    auto finish = [timer] {
      timer->stop();
      timer->deleteLater();
    };
    // Acts at most once, on the first visible top-level window of type T. A QPointer then tracks
    // the window and turns null if it is deleted.
    if (!state->acted) {
      for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* found = qobject_cast<T*>(window); found && found->isVisible()) {
          state->acted = true;
          state->window = found;
          state->act(*found);
          return;
        }
      }
    } else if (!state->window || !state->window->isVisible()) {
      return finish();
    }
    // Until the deadline, a tick that neither found nor saw the window close simply waits for the
    // next tick.
    if (std::chrono::steady_clock::now() < state->deadline) return;
    // The failure is reported only once. After that, each tick rejects one modal dialog still
    // open, and the timer stops only when no modal dialog is left.
    if (!state->failed) ADD_FAILURE() << (state->acted ? "the window did not close" : "the window did not show");
    state->failed = true;
    if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget())) return modal->reject();
    finish();
  });
  // Polls every 10 ms.
  timer->start(10);
}

// One "system get" by a separate client, as the server answers it now.
std::string HubSetting(uint16_t port, std::string_view property) {
  test::LineClient client;
  // Each query uses a new connection. The first ReadLine takes the server's greeting line before
  // the request is sent.
  if (!client.Connect(port) || !client.ReadLine()) return "<no server>";
  // Builds `system get "Property=<property>"` from the shared vocabulary.
  std::optional<std::string> line = client.Request(std::string(vocab::kCmdSystemGet) + " \"" +
                                                  std::string(vocab::kKeyProperty) + "=" + std::string(property) + "\"");
  if (!line) return "<no reply>";
  std::string code;
  // The token cut into `code` is never checked. A refusal therefore shows up as an unexpected
  // Value, not as a separate failure.
  CutToken(*line, ' ', code);
  return LineToList(*line).Value(vocab::kKeyValue);
}

// The "system set" requests among those recorded: "<property>=<value>".
std::vector<std::string> SetsSent(const std::vector<RecordingLink::Request>& requests) {
  std::vector<std::string> sets;
  for (const auto& request : requests) {
    // Skips everything but sets and keeps the order in which they were sent, so tests can compare
    // exact sequences.
    if (request.command != vocab::kCmdSystemSet) continue;
    sets.push_back(request.items.Value(vocab::kKeyProperty) + "=" + request.items.Value(vocab::kKeyValue));
  }
  return sets;
}

// An operator program's link, settings and message boxes on a real
// tunerhub whose [global] carries `global_keys`.
struct ClientOnHub {
  explicit ClientOnHub(const std::string& global_keys = "")
      : hub(KORVANE_TUNERHUB, "", global_keys), link(QuickOptions()), recording(link),
        context(recording, state, settings, prompts) {
    // The link connects only while it is ticked, so each pump round calls TickNow before testing
    // the state.
    link.Start("127.0.0.1", hub.Port());
    if (!PumpUntil([this] {
          link.TickNow();
          return link.IsConnected();
        })) {
      throw std::runtime_error("the link did not come up");
    }
  }
  static TcpServerLink::Options QuickOptions() {
    TcpServerLink::Options options;
    options.reply_timeout = 60000ms;  // replies are awaited, not their deadline
    // A short connect timeout, so a refused attempt is retried quickly while the hub starts up.
    options.connect_timeout = 1000ms;
    return options;
  }
  std::unique_ptr<SettingsSession> Open() {
    // The callback is the one the dialog's sound test calls with a file name. Here it ignores the
    // call.
    return test::Await(SettingsSession::Open(nullptr, context, [](const QString&) {}));
  }

  TunerhubProcess hub;
  TcpServerLink link;
  RecordingLink recording;
  DeskState state;
  TSettings settings;
  ScriptedPrompts prompts;
  ClientContext context;
};

// ---- the server's settings against the real tunerhub ----

TEST(SettingsDialogOnServer, ShowsTheServersSettingsAndOkWithoutEditsSendsNothing) {
  // 0.0013889 days are 120 seconds.
  ClientOnHub client("Prepare_Time=0,0013889\r\nPoll_Delay=750\r\nTuner_Data_Caching_Time=30\r\nSNMP_Timeout=2500\r\n");
  std::unique_ptr<SettingsSession> session = client.Open();
  ASSERT_TRUE(session);
  TfrmSettings& dialog = session->Dialog();

  // Every request made while opening must be a system get. The properties are gathered in the
  // order they were asked.
  std::vector<std::string> asked;
  for (const auto& request : client.recording.requests) {
    EXPECT_EQ(request.command, vocab::kCmdSystemGet);
    asked.push_back(request.items.Value(vocab::kKeyProperty));
  }
  EXPECT_EQ(asked, (std::vector<std::string>{"prepare time", "tcp port", "poll delay", "tuner data caching time",
                                             "snmp timeout"}));
  // After the dialog opened, no question is still waiting for its reply.
  EXPECT_EQ(client.link.PendingCount(), 0);
  // Pushes stay held until the session is reset below, where the check turns false.
  EXPECT_TRUE(client.recording.PushesHeld());  // while the dialog is open

  EXPECT_EQ(dialog.objectName(), "frmSettings");
  EXPECT_EQ(dialog.windowTitle(), "Einstellungen");
  auto& pages = Find<QTabWidget>(dialog, "pcSettings");
  ASSERT_EQ(pages.count(), 5);
  const QStringList captions = {"Farben", "Zeiteinstellungen", "Schriften", "Systemeinstellungen", "sonstiges"};
  for (int i = 0; i < pages.count(); ++i) EXPECT_EQ(pages.tabText(i), captions[i]);
  EXPECT_EQ(pages.currentIndex(), 0);
  EXPECT_EQ(Find<QPushButton>(dialog, "btOK").text(), "&OK");
  EXPECT_TRUE(Find<QPushButton>(dialog, "btOK").isDefault());
  EXPECT_EQ(Find<QPushButton>(dialog, "btCancel").text(), "&Abbrechen");

  EXPECT_EQ(Find<QSpinBox>(dialog, "udSystemPrepareTime").value(), 120);
  // The port field shows the port the hub really listens on.
  EXPECT_EQ(Find<QLineEdit>(dialog, "edSystemPort").text(), QString::number(client.hub.Port()));
  EXPECT_EQ(Find<QLineEdit>(dialog, "edSystemPort").maxLength(), 5);
  EXPECT_EQ(Find<QSpinBox>(dialog, "udSystemPollDelay").value(), 750);
  EXPECT_FALSE(Find<QCheckBox>(dialog, "cbSystemTunerDataCacheInfinite").isChecked());
  EXPECT_EQ(Find<QSpinBox>(dialog, "udSystemTunerDataCacheTime").value(), 30);
  EXPECT_TRUE(Find<QSpinBox>(dialog, "udSystemTunerDataCacheTime").isEnabled());
  EXPECT_EQ(Find<QSpinBox>(dialog, "udSystemSnmpTimeout").value(), 2500);
  EXPECT_TRUE(Find<QWidget>(dialog, "tsSystem").toolTip().startsWith("Achtung:\nFehlerhafte Einstellungen"));
  EXPECT_EQ(Find<QLabel>(dialog, "lbSystemPortRestart").text(), "(nach Serverneustart)");
  EXPECT_EQ(Find<QLabel>(dialog, "lbSystemSnmpTimeoutRestart").text(), "(nach Serverneustart)");

  // A picture of every page.
  dialog.show();
  // File names for the screenshots, in the same order as the tab captions.
  const char* names[] = {"colors", "times", "fonts", "system", "misc"};
  for (int i = 0; i < pages.count(); ++i) {
    pages.setCurrentIndex(i);
    QCoreApplication::processEvents();
    test::SaveScreenshot(dialog, std::string("settings_") + names[i]);
  }

  // OK without edits must still finish as accepted, send no set, and raise no warning.
  Find<QPushButton>(dialog, "btOK").click();
  EXPECT_TRUE(test::Await(session->Finish()));
  session.reset();
  EXPECT_FALSE(client.recording.PushesHeld());
  EXPECT_TRUE(SetsSent(client.recording.requests).empty());
  EXPECT_TRUE(client.prompts.warnings.empty());
}

TEST(SettingsDialogOnServer, OkSendsExactlyTheSettingsTheOperatorChanged) {
  ClientOnHub client;
  std::unique_ptr<SettingsSession> session = client.Open();
  ASSERT_TRUE(session);
  TfrmSettings& dialog = session->Dialog();
  // Prepare time, poll delay and the unlimited cache are changed. Ticking the box disables the
  // cache-time field.
  Find<QSpinBox>(dialog, "udSystemPrepareTime").setValue(300);
  Find<QSpinBox>(dialog, "udSystemPollDelay").setValue(2000);
  auto& unlimited = Find<QCheckBox>(dialog, "cbSystemTunerDataCacheInfinite");
  unlimited.click();
  EXPECT_FALSE(Find<QSpinBox>(dialog, "udSystemTunerDataCacheTime").isEnabled());
  // Changed and changed back: not sent.
  Find<QSpinBox>(dialog, "udSystemSnmpTimeout").setValue(3000);
  // Set back to the value read from the hub, so it counts as unchanged.
  Find<QSpinBox>(dialog, "udSystemSnmpTimeout").setValue(1000);

  Find<QPushButton>(dialog, "btOK").click();
  EXPECT_TRUE(test::Await(session->Finish()));

  // The unlimited cache is sent as -1, and only the three real changes go out, in the dialog's
  // order.
  EXPECT_EQ(SetsSent(client.recording.requests),
            (std::vector<std::string>{"prepare time=300", "poll delay=2000", "tuner data caching time=-1"}));
  EXPECT_TRUE(client.prompts.warnings.empty());
  // A separate client reads the values back from the hub. This proves the sets took effect, and
  // that the SNMP timeout still holds its old value.
  EXPECT_EQ(HubSetting(client.hub.Port(), vocab::kSystemPrepareTime), "300");
  EXPECT_EQ(HubSetting(client.hub.Port(), vocab::kSystemPollDelay), "2000");
  EXPECT_EQ(HubSetting(client.hub.Port(), vocab::kSystemTunerDataCachingTime), "-1");
  EXPECT_EQ(HubSetting(client.hub.Port(), vocab::kSystemSnmpTimeout), "1000");
}

TEST(SettingsDialogOnServer, ServerValuesOutsideTheDialogsRangesAreNotSentUnlessEdited) {
  // 0.00001 days are about one second; the dialog offers 10 to 3600.
  ClientOnHub client("Prepare_Time=0,00001\r\nPoll_Delay=100\r\nTuner_Data_Caching_Time=-5\r\nSNMP_Timeout=20000\r\n");
  std::unique_ptr<SettingsSession> session = client.Open();
  ASSERT_TRUE(session);
  TfrmSettings& dialog = session->Dialog();
  // Each value is clamped into its field's range: about one second becomes the minimum 10, and 100
  // becomes 500. The negative cache time ticks the unlimited box, with the field showing 60 and
  // disabled. 20000 becomes 9999.
  EXPECT_EQ(Find<QSpinBox>(dialog, "udSystemPrepareTime").value(), 10);
  EXPECT_EQ(Find<QSpinBox>(dialog, "udSystemPollDelay").value(), 500);
  EXPECT_TRUE(Find<QCheckBox>(dialog, "cbSystemTunerDataCacheInfinite").isChecked());
  EXPECT_EQ(Find<QSpinBox>(dialog, "udSystemTunerDataCacheTime").value(), 60);
  EXPECT_FALSE(Find<QSpinBox>(dialog, "udSystemTunerDataCacheTime").isEnabled());
  EXPECT_EQ(Find<QSpinBox>(dialog, "udSystemSnmpTimeout").value(), 9999);

  Find<QPushButton>(dialog, "btOK").click();
  EXPECT_TRUE(test::Await(session->Finish()));

  // Clamping alone does not count as an edit. Nothing is sent, and the hub and its ini still hold
  // the out-of-range values.
  EXPECT_TRUE(SetsSent(client.recording.requests).empty());
  EXPECT_EQ(HubSetting(client.hub.Port(), vocab::kSystemPollDelay), "100");
  EXPECT_EQ(HubSetting(client.hub.Port(), vocab::kSystemPrepareTime), "1");
  EXPECT_EQ(HubSetting(client.hub.Port(), vocab::kSystemTunerDataCachingTime), "-5");
  const IniFile ini(client.hub.IniPath());
  EXPECT_EQ(ini.ReadString("global", "Poll_Delay", ""), "100");
  EXPECT_EQ(ini.ReadString("global", "SNMP_Timeout", ""), "20000");
}

TEST(SettingsDialogOnServer, APortOutsideOneTo65535KeepsTheDialogOpenAndIsNeverSent) {
  ClientOnHub client;
  std::unique_ptr<SettingsSession> session = client.Open();
  ASSERT_TRUE(session);
  TfrmSettings& dialog = session->Dialog();
  auto& port = Find<QLineEdit>(dialog, "edSystemPort");
  auto& pages = Find<QTabWidget>(dialog, "pcSettings");
  dialog.show();

  // Covers zero, values past 65535, a negative, an empty text and non-digits.
  for (const char* bad : {"0", "65536", "99999", "abc", "", "12a", "-1"}) {
    client.prompts.warnings.clear();
    // Starts on the colour page, so the jump to the system page on a refused port can be seen.
    pages.setCurrentIndex(TfrmSettings::kColorPage);
    port.setText(bad);
    Find<QPushButton>(dialog, "btOK").click();
    ASSERT_EQ(client.prompts.warnings.size(), 1u) << bad;
    EXPECT_TRUE(client.prompts.warnings[0].contains("TCP-Port")) << bad;
    EXPECT_TRUE(dialog.isVisible()) << bad;
    // The dialog stays open as not accepted, with exactly one warning naming the TCP port.
    EXPECT_EQ(dialog.result(), QDialog::Rejected) << bad;
    EXPECT_EQ(pages.currentIndex(), TfrmSettings::kSystemPage) << bad;
  }
  EXPECT_TRUE(SetsSent(client.recording.requests).empty());

  port.setText("4000");
  Find<QPushButton>(dialog, "btOK").click();
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_TRUE(test::Await(session->Finish()));
  EXPECT_EQ(SetsSent(client.recording.requests), (std::vector<std::string>{"tcp port=4000"}));
  // Stored for the server's next start; the port in use stays.
  EXPECT_EQ(IniFile(client.hub.IniPath()).ReadString("global", "TCP_Port", ""), "4000");
  EXPECT_EQ(HubSetting(client.hub.Port(), vocab::kSystemTcpPort), std::to_string(client.hub.Port()));
}

// ---- refusals and a missing server (scripted link) ----

ScriptedLink::Responder ServerWithDefaults(std::function<std::optional<Reply>(const std::string&)> on_set) {
  // Each set is passed to `on_set`. Every get is answered with a fixed value: 54321 for the TCP
  // port, 60 for prepare time and cache time, 1000 for the rest.
  return [on_set](const ScriptedLink::Request& request) -> std::optional<Reply> {
    const std::string property = request.items.Value(vocab::kKeyProperty);
    if (request.command == vocab::kCmdSystemSet) return on_set(property);
    const std::string value = property == vocab::kSystemTcpPort ? "54321"
                              : property == vocab::kSystemPrepareTime ? "60"
                              : property == vocab::kSystemTunerDataCachingTime ? "60"
                                                                               : "1000";
    return ScriptedLink::Ok(ItemList{std::string(vocab::kKeyValue) + "=" + value});
  };
}

TEST(SettingsDialogFlow, RefusedSettingsAreNamedInOneMessageWithTheServersError) {
  ScriptedLink link;
  // The port is refused with 410, the poll delay gets no reply, and every other set, prepare time
  // among them, succeeds.
  link.responder = ServerWithDefaults([](const std::string& property) -> std::optional<Reply> {
    if (property == vocab::kSystemTcpPort) return ScriptedLink::Refused(410, "could not set given system setting");
    if (property == vocab::kSystemPollDelay) return std::nullopt;  // no reply
    return ScriptedLink::Ok();
  });
  TSettings settings;
  ScriptedPrompts prompts;
  DeskState state;
  ClientContext context(link, state, settings, prompts);
  std::unique_ptr<SettingsSession> session =
      test::Await(SettingsSession::Open(nullptr, context, [](const QString&) {}));
  ASSERT_TRUE(session);
  TfrmSettings& dialog = session->Dialog();
  Find<QSpinBox>(dialog, "udSystemPrepareTime").setValue(90);
  Find<QLineEdit>(dialog, "edSystemPort").setText("4000");
  Find<QSpinBox>(dialog, "udSystemPollDelay").setValue(2000);
  Find<QSpinBox>(dialog, "udTimeTransmitDealy").setValue(5);
  Find<QPushButton>(dialog, "btOK").click();
  EXPECT_TRUE(test::Await(session->Finish()));

  // Both failures come together in a single warning. The setting that succeeded, prepare time, is
  // not named.
  ASSERT_EQ(prompts.warnings.size(), 1u);
  const QString& message = prompts.warnings[0];
  EXPECT_TRUE(message.contains("TCP-Port")) << message.toStdString();
  EXPECT_TRUE(message.contains("could not set given system setting")) << message.toStdString();
  EXPECT_TRUE(message.contains("Abfrageintervall")) << message.toStdString();
  EXPECT_TRUE(message.contains("keine Antwort vom Server")) << message.toStdString();
  EXPECT_FALSE(message.contains("Vorbereitungszeit")) << message.toStdString();
  // The operator's own settings are taken over whatever the server says.
  EXPECT_EQ(settings.FTransmitDelay, 5);
}

// The wait cursor shows while the five questions are out, and only then.
TEST(SettingsDialogFlow, TheWaitCursorShowsWhileTheServersSettingsAreRead) {
  // Runs once with every question answered and once with none answered.
  for (const bool answered : {true, false}) {
    ScriptedLink link;
    // Replies are held back until AnswerDeferred, so the cursor can be checked while questions are
    // still out.
    link.defer = true;
    link.responder = ServerWithDefaults([](const std::string&) { return ScriptedLink::Ok(); });
    // Without answers the first question stays open. The rest are never asked, no dialog opens,
    // and one warning follows.
    if (!answered) link.responder = [](const ScriptedLink::Request&) { return std::nullopt; };
    TSettings settings;
    ScriptedPrompts prompts;
    DeskState state;
    ClientContext context(link, state, settings, prompts);
    auto opening = SettingsSession::Open(nullptr, context, [](const QString&) {});
    ASSERT_TRUE(QGuiApplication::overrideCursor()) << answered;
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BusyCursor);
    while (link.Deferred() > 0) link.AnswerDeferred();
    ASSERT_TRUE(opening.isReady()) << answered;
    EXPECT_FALSE(QGuiApplication::overrideCursor()) << answered;
    std::unique_ptr<SettingsSession> session = test::Await(std::move(opening));
    EXPECT_EQ(session != nullptr, answered);
    EXPECT_EQ(link.requests.size(), answered ? 5u : 1u);
    EXPECT_EQ(prompts.warnings.size(), answered ? 0u : 1u);
  }
}

TEST(SettingsDialogFlow, WithoutAServerOrAReplyTheDialogDoesNotOpen) {
  TSettings settings;
  {
    ScriptedLink link;
    // Without a connection nothing is asked. One warning says so, and pushes were never held.
    link.connected = false;
    ScriptedPrompts prompts;
    DeskState state;
    ClientContext context(link, state, settings, prompts);
    EXPECT_FALSE(test::Await(SettingsSession::Open(nullptr, context, [](const QString&) {})));
    ASSERT_EQ(prompts.warnings.size(), 1u);
    EXPECT_TRUE(prompts.warnings[0].contains("keine Verbindung zum Server")) << prompts.warnings[0].toStdString();
    EXPECT_FALSE(link.PushesHeld());
  }
  {
    // The third question goes unanswered: the rest are not asked.
    ScriptedLink link;
    // The questions go out as prepare time, TCP port, poll delay. The poll delay's silence stops
    // the reading after three requests.
    link.responder = [](const ScriptedLink::Request& request) -> std::optional<Reply> {
      if (request.items.Value(vocab::kKeyProperty) == vocab::kSystemPollDelay) return std::nullopt;
      return ScriptedLink::Ok(ItemList{"Value=100"});
    };
    ScriptedPrompts prompts;
    DeskState state;
    ClientContext context(link, state, settings, prompts);
    EXPECT_FALSE(test::Await(SettingsSession::Open(nullptr, context, [](const QString&) {})));
    EXPECT_EQ(link.requests.size(), 3u);
    ASSERT_EQ(prompts.warnings.size(), 1u);
    EXPECT_TRUE(prompts.warnings[0].contains("Abfrageintervall")) << prompts.warnings[0].toStdString();
  }
  {
    ScriptedLink link;
    // Every question is refused with 401. The warning carries the server's own text.
    link.responder = [](const ScriptedLink::Request&) -> std::optional<Reply> {
      return ScriptedLink::Refused(401, "unknown command/subcommand");
    };
    ScriptedPrompts prompts;
    DeskState state;
    ClientContext context(link, state, settings, prompts);
    EXPECT_FALSE(test::Await(SettingsSession::Open(nullptr, context, [](const QString&) {})));
    ASSERT_EQ(prompts.warnings.size(), 1u);
    EXPECT_TRUE(prompts.warnings[0].contains("unknown command/subcommand")) << prompts.warnings[0].toStdString();
  }
  // A real link that never reached a server.
  TcpServerLink link;
  ScriptedPrompts prompts;
  DeskState state;
  ClientContext context(link, state, settings, prompts);
  EXPECT_FALSE(test::Await(SettingsSession::Open(nullptr, context, [](const QString&) {})));
  EXPECT_EQ(prompts.warnings.size(), 1u);
  // The operator's record stays at its defaults after all four refusals.
  EXPECT_EQ(settings, TSettings{});
}

// ---- the operator's own settings ----

class SettingsDialogOwnSettings : public ::testing::Test {
 protected:
  SettingsDialogOwnSettings() {
    // Every set succeeds, so only the operator's own settings are under test here.
    link.responder = ServerWithDefaults([](const std::string&) { return ScriptedLink::Ok(); });
  }
  std::unique_ptr<SettingsSession> Open() {
    return test::Await(
        SettingsSession::Open(nullptr, context, [this](const QString& file) { tested_files.push_back(file); }));
  }

  ScriptedLink link;
  TSettings settings;
  ScriptedPrompts prompts;
  DeskState state;
  // Built after the members it refers to, because members initialise in declaration order.
  ClientContext context{link, state, settings, prompts};
  std::vector<QString> tested_files;
};

TEST_F(SettingsDialogOwnSettings, TheDialogShowsTheRecord) {
  settings.FRunning = 0x0000FF;          // red
  settings.FInactiveText = 0x00FF00;     // green
  settings.FTransmitDelay = 7;
  settings.FListFont = {"DejaVu Sans", 12, true, false};
  settings.FSchupoFile = "/srv/alarm.wav";
  settings.FShowTunerPresets = true;
  settings.FOverlay = false;
  std::unique_ptr<SettingsSession> session = Open();
  ASSERT_TRUE(session);
  TfrmSettings& dialog = session->Dialog();

  EXPECT_EQ(Find<ColorPanel>(dialog, "pnlColorRunning").palette().color(QPalette::Window), QColor(255, 0, 0));
  EXPECT_EQ(Find<ColorPanel>(dialog, "pnlColorInactiveText").palette().color(QPalette::WindowText),
            QColor(0, 255, 0));
  // The preset panel shows a text of its own, not a colour name.
  EXPECT_EQ(Find<ColorPanel>(dialog, "pnlColorPresetFerolo").text(), "Ferolox");
  EXPECT_FALSE(Find<QCheckBox>(dialog, "cbColorOverlay").isChecked());
  EXPECT_EQ(Find<QCheckBox>(dialog, "cbColorOverlay").text(), "Farben überlagern");
  EXPECT_EQ(Find<QSpinBox>(dialog, "udTimeTransmitDealy").value(), 7);
  EXPECT_EQ(Find<FontPanel>(dialog, "pnlFontsListFont").font().pointSize(), 12);
  EXPECT_TRUE(Find<FontPanel>(dialog, "pnlFontsListFont").font().bold());
  EXPECT_EQ(Find<QLineEdit>(dialog, "feMiscSchupoFile").text(), "/srv/alarm.wav");
  EXPECT_TRUE(Find<QCheckBox>(dialog, "cbMiscShowTunerPresets").isChecked());
  EXPECT_EQ(Find<QCheckBox>(dialog, "cbMiscShowTunerPresets").text(), "Bearbeiten der Tunerpresets erlauben");

  struct Range {
    const char* name;
    int min, max;
  };
  // The minimum and maximum of every time and system field, as the operator can enter them.
  for (const Range& r : {Range{"udTimeDisplay", 2, 120}, Range{"udTimeRDSPart", 2, 3600},
                         Range{"udTimeFeroloPoll", 60, 3600}, Range{"udTimeRDSFull", 60, 3600},
                         Range{"udTimeTransmitDealy", 1, 10}, Range{"udTimeDefaultBooking", 1, 32767},
                         Range{"udSystemPrepareTime", 10, 3600}, Range{"udSystemPollDelay", 500, 9999},
                         Range{"udSystemTunerDataCacheTime", 0, 32767}, Range{"udSystemSnmpTimeout", 500, 9999}}) {
    EXPECT_EQ(Find<QSpinBox>(dialog, r.name).minimum(), r.min) << r.name;
    EXPECT_EQ(Find<QSpinBox>(dialog, r.name).maximum(), r.max) << r.name;
  }
}

// The font panels start with the desktop's own font and name it; a stored
// font shows by its stored name. Each panel shows its border on all four
// sides: a border line differs from the page behind it.
TEST_F(SettingsDialogOwnSettings, FontPanelsShowTheDesktopsFontWithAllTheirBorders) {
  // Only the print font is stored. The list font is left empty, so it must fall back to the
  // desktop font.
  settings.FPrintFont = {"DejaVu Serif", 11, false, true};
  std::unique_ptr<SettingsSession> session = Open();
  ASSERT_TRUE(session);
  TfrmSettings& dialog = session->Dialog();
  dialog.show();
  Find<QTabWidget>(dialog, "pcSettings").setCurrentWidget(&Find<QWidget>(dialog, "tsFonts"));
  QCoreApplication::processEvents();

  const QFontInfo desktop(QApplication::font());
  FontPanel& list = Find<FontPanel>(dialog, "pnlFontsListFont");
  EXPECT_EQ(list.font().family(), QApplication::font().family());
  EXPECT_EQ(list.font().pointSize(), QApplication::font().pointSize());
  // The panel's caption names the family and size the desktop font actually resolves to.
  EXPECT_EQ(list.text(), QStringLiteral("Listen und Tunerbaum\n%1, %2 pt").arg(desktop.family()).arg(desktop.pointSize()));
  EXPECT_FALSE(list.text().contains("MS Sans Serif"));
  EXPECT_EQ(Find<FontPanel>(dialog, "pnlFontsPrintFont").text(), "Druck\nDejaVu Serif, 11 pt");

  for (const char* name : {"pnlFontsListFont", "pnlFontsPrintFont", "pnlFontsPrintHeadFont", "pnlFontsPrintFootFont"}) {
    FontPanel& panel = Find<FontPanel>(dialog, name);
    // The page is grabbed anew for each panel. The panel's rectangle, mapped into its parent,
    // gives the edges to probe.
    const QImage page = Find<QWidget>(dialog, "tsFonts").grab().toImage();
    const QRect at = QRect(panel.mapTo(panel.parentWidget(), QPoint(0, 0)), panel.size());
    // Reference colour taken three pixels left of the panel, at mid height.
    const QColor behind = page.pixelColor(at.left() - 3, at.center().y());
    // Whether some pixel within two pixels inside the edge stands out.
    auto edge_shows = [&](QPoint from, QPoint step) {
      // Tests the edge pixel and the two pixels inside it. A lightness difference above 40 from
      // the page counts as a visible border.
      for (int i = 0; i < 3; ++i) {
        const QColor c = page.pixelColor(from + i * step);
        if (std::abs(c.lightness() - behind.lightness()) > 40) return true;
      }
      return false;
    };
    const int mid_x = at.center().x(), mid_y = at.center().y();
    EXPECT_TRUE(edge_shows({mid_x, at.top()}, {0, 1})) << name << " top";
    EXPECT_TRUE(edge_shows({at.left(), mid_y}, {1, 0})) << name << " left";
    EXPECT_TRUE(edge_shows({mid_x, at.bottom()}, {0, -1})) << name << " bottom";
    EXPECT_TRUE(edge_shows({at.right(), mid_y}, {-1, 0})) << name << " right";
  }
}

TEST_F(SettingsDialogOwnSettings, OkTakesColoursTimesFontsSoundAndFlagOver) {
  std::unique_ptr<SettingsSession> session = Open();
  ASSERT_TRUE(session);
  TfrmSettings& dialog = session->Dialog();
  dialog.show();

  // The colour chooser starts at the panel's colour; OK takes the chosen one.
  QColor started_at;
  // Armed before the click, because Click does not return until the modal chooser has closed
  // again.
  WhenShown<QColorDialog>([&](QColorDialog& chooser) {
    started_at = chooser.currentColor();
    chooser.setCurrentColor(QColor(0x12, 0x34, 0x56));
    chooser.accept();
  });
  Click(Find<ColorPanel>(dialog, "pnlColorRunning"));
  // With a default record the running panel starts green.
  EXPECT_EQ(started_at, QColor(0, 255, 0));
  // The inactive-text panel chooses its font colour.
  WhenShown<QColorDialog>([](QColorDialog& chooser) {
    chooser.setCurrentColor(QColor(0xAA, 0xBB, 0xCC));
    chooser.accept();
  });
  Click(Find<ColorPanel>(dialog, "pnlColorInactiveText"));
  // A chooser left with Cancel changes nothing.
  WhenShown<QColorDialog>([](QColorDialog& chooser) {
    chooser.setCurrentColor(QColor(1, 2, 3));
    chooser.reject();
  });
  // The low-conflict panel's chooser is cancelled, so its colour stays at its default.
  Click(Find<ColorPanel>(dialog, "pnlColorConflictLow"));

  WhenShown<QFontDialog>([](QFontDialog& chooser) {
    QFont font("DejaVu Sans", 13);
    font.setItalic(true);
    chooser.setCurrentFont(font);
    chooser.accept();
  });
  Click(Find<FontPanel>(dialog, "pnlFontsPrintHeadFont"));

  Find<QSpinBox>(dialog, "udTimeDisplay").setValue(30);
  Find<QSpinBox>(dialog, "udTimeRDSPart").setValue(20);
  Find<QSpinBox>(dialog, "udTimeFeroloPoll").setValue(120);
  Find<QSpinBox>(dialog, "udTimeRDSFull").setValue(600);
  Find<QSpinBox>(dialog, "udTimeTransmitDealy").setValue(5);
  Find<QSpinBox>(dialog, "udTimeDefaultBooking").setValue(90);
  Find<QCheckBox>(dialog, "cbColorOverlay").click();
  Find<QCheckBox>(dialog, "cbMiscShowTunerPresets").click();
  Find<QLineEdit>(dialog, "feMiscSchupoFile").setText("/srv/alarm.wav");
  Find<QPushButton>(dialog, "btOK").click();
  EXPECT_TRUE(test::Await(session->Finish()));

  // Worked through: red 0x12, green 0x34, blue 0x56 stored as blue-green-red give 0x563412.
  EXPECT_EQ(settings.FRunning, 0x563412);  // 0x00BBGGRR
  EXPECT_EQ(settings.FInactiveText, 0xCCBBAA);
  // The cancelled chooser left the default red.
  EXPECT_EQ(settings.FConflictLow, 0x0000FF);
  EXPECT_EQ(settings.FPresetFeroloHi, -13);  // untouched system colour stays a number
  EXPECT_EQ(settings.FPrintHeaderFont.FFontName, "DejaVu Sans");
  EXPECT_EQ(settings.FPrintHeaderFont.FFontSize, 13);
  EXPECT_TRUE(settings.FPrintHeaderFont.FFontItalic);
  EXPECT_EQ(settings.FListFont, TSetFont{});  // untouched: still the desktop's font
  EXPECT_EQ(settings.FDisplay, 30);
  EXPECT_EQ(settings.FRdsPart, 20);
  EXPECT_EQ(settings.FFeroloPoll, 120);
  EXPECT_EQ(settings.FRdsFull, 600);
  EXPECT_EQ(settings.FTransmitDelay, 5);
  EXPECT_EQ(settings.FDefaultBookingDuration, 90);
  EXPECT_FALSE(settings.FOverlay);
  EXPECT_TRUE(settings.FShowTunerPresets);
  EXPECT_EQ(settings.FSchupoFile, "/srv/alarm.wav");
  // No server field was touched, so no set may have gone out.
  for (const auto& request : link.requests) EXPECT_NE(request.command, vocab::kCmdSystemSet);
}

TEST_F(SettingsDialogOwnSettings, CancelTakesNothingOver) {
  const TSettings before = settings;
  std::unique_ptr<SettingsSession> session = Open();
  ASSERT_TRUE(session);
  TfrmSettings& dialog = session->Dialog();
  Find<QSpinBox>(dialog, "udTimeDisplay").setValue(30);
  Find<QSpinBox>(dialog, "udSystemPollDelay").setValue(2000);
  Find<QPushButton>(dialog, "btCancel").click();
  // Finish reports false for Cancel, and the record keeps its earlier state even for fields that
  // were edited.
  EXPECT_FALSE(test::Await(session->Finish()));
  EXPECT_EQ(settings, before);
  EXPECT_EQ(link.requests.size(), 5u);  // the five questions only
}

TEST_F(SettingsDialogOwnSettings, TheSoundChooserAndTheTestButton) {
  TempDir dir;
  const std::string first = dir.WriteFile("gong.wav", "RIFF");
  const std::string second = dir.WriteFile("glocke.wav", "RIFF");
  std::unique_ptr<SettingsSession> session = Open();
  ASSERT_TRUE(session);
  TfrmSettings& dialog = session->Dialog();
  dialog.show();
  auto& field = Find<QLineEdit>(dialog, "feMiscSchupoFile");
  auto& test_button = Find<QPushButton>(dialog, "btMiscTestSchupo");
  EXPECT_EQ(test_button.text(), "Schupo &Testen");

  // Empty: the sound shipped beside the program, and the field says which.
  const QString shipped = QCoreApplication::applicationDirPath() + "/sounds/schupo.wav";
  EXPECT_EQ(field.text(), "");
  EXPECT_EQ(field.placeholderText(), shipped);
  // With an empty field the test plays the shipped file named by the placeholder.
  test_button.click();

  // The chooser opens in the folder of the file in the field and hands
  // back the one picked there.
  field.setText(QString::fromStdString(first));
  QString title, folder;
  QStringList filters;
  WhenShown<QFileDialog>([&](QFileDialog& chooser) {
    title = chooser.windowTitle();
    filters = chooser.nameFilters();
    folder = chooser.directory().absolutePath();
    // Typed as the file name, with nothing left selected in the list (the
    // list's selection, filled as the folder loads, would win over it).
    Find<QLineEdit>(chooser, "fileNameEdit").setText(QString::fromStdString(second));
    Find<QAbstractItemView>(chooser, "listView").selectionModel()->clear();
    // Ends the chooser as accepted at the dialog level, using the name typed in.
    static_cast<QDialog&>(chooser).done(QDialog::Accepted);
  });
  Find<QToolButton>(dialog, "btMiscSchupoFileBrowse").click();
  EXPECT_EQ(title, "Schupo-Audio wählen");
  EXPECT_EQ(filters, (QStringList{"WAV-Dateien (*.wav)", "Alle Dateien (*.*)"}));
  EXPECT_EQ(folder.toStdString(), dir.Path().string());
  EXPECT_EQ(field.text().toStdString(), second);

  // The test plays the file as it stands, before OK.
  test_button.click();
  // Each test click passes the field's current text, or the shipped file when the field is empty.
  // The record keeps an empty file name, because OK was never pressed.
  EXPECT_EQ(tested_files, (std::vector<QString>{shipped, QString::fromStdString(second)}));
  EXPECT_EQ(settings.FSchupoFile, "");
}

// ---- the main window's menu entry ----

// The main window with a settings file of its own in `dir` that names the
// server on `port`; closing asks nothing.
MainWindowOptions WindowOptions(const TempDir& dir, uint16_t port) {
  MainWindowOptions options;
  // The ini names only the server's port. Everything else starts from defaults.
  options.ini_path = dir.WriteFile("Korvanegui.ini", "[global]\r\nPort=" + std::to_string(port) + "\r\n");
  options.link = ClientOnHub::QuickOptions();
  // Without this, closing the window would ask for confirmation and block the test.
  options.confirm_close = false;
  return options;
}

TEST(SettingsMenuEntry, OpensTheDialogAndTheWindowAppliesTheNewSettings) {
  TunerhubProcess hub(KORVANE_TUNERHUB);
  TempDir dir;
  const MainWindowOptions options = WindowOptions(dir, hub.Port());
  const std::string ini = options.ini_path;
  MainWindow window(options);
  window.show();
  ASSERT_TRUE(PumpUntil([&] { return window.Link().IsConnected(); }));

  auto& action = Find<QAction>(window, "mmFileSettings");
  EXPECT_TRUE(action.isEnabled());
  EXPECT_EQ(action.shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
  std::vector<TSettings> previous;
  // Each emission hands over the record as it was before the change, so an empty list means
  // nothing was taken over.
  QObject::connect(&window, &MainWindow::settingsChanged,
                   [&](const TSettings& before) { previous.push_back(before); });

  // Cancel: nothing changes.
  WhenShown<TfrmSettings>([](TfrmSettings& dialog) {
    EXPECT_EQ(dialog.windowModality(), Qt::WindowModal);
    Find<QPushButton>(dialog, "btCancel").click();
  });
  action.trigger();
  // The entry is enabled again only when the whole flow, dialog included, has ended.
  ASSERT_TRUE(PumpUntil([&] { return action.isEnabled(); })) << "the flow ends";
  EXPECT_TRUE(previous.empty());

  // OK: the record holds the new values, the tree has the list font at once.
  WhenShown<TfrmSettings>([&window](TfrmSettings& dialog) {
    EXPECT_EQ(dialog.parentWidget(), &window);
    Find<FontPanel>(dialog, "pnlFontsListFont").SetFont({"DejaVu Sans", 14, true, false});
    Find<QSpinBox>(dialog, "udTimeTransmitDealy").setValue(5);
    Find<QPushButton>(dialog, "btOK").click();
  });
  action.trigger();
  ASSERT_TRUE(PumpUntil([&] { return action.isEnabled(); })) << "the flow ends";
  ASSERT_EQ(previous.size(), 1u);
  // The record before OK still held the default transmit delay of 2. Afterwards it holds 5, and
  // the untouched display time stays 2.
  EXPECT_EQ(previous[0].FTransmitDelay, 2);
  EXPECT_EQ(window.Context().settings.FTransmitDelay, 5);
  EXPECT_EQ(window.Context().settings.FDisplay, 2);
  // The tree takes the new list font as soon as OK is pressed, without a restart.
  const QFont tree_font = Find<QTreeWidget>(window, "tvTunerList").font();
  EXPECT_EQ(tree_font.pointSize(), 14);
  EXPECT_TRUE(tree_font.bold());

  // Without the server the dialog stays shut and a message says why.
  hub.Stop();
  // Waits until the window itself has noticed the lost connection, so the next trigger takes the
  // no-server path.
  ASSERT_TRUE(PumpUntil([&] { return !window.Link().IsConnected(); }));
  QString message;
  WhenShown<QMessageBox>([&](QMessageBox& box) {
    message = box.text();
    box.accept();
  });
  action.trigger();
  ASSERT_TRUE(PumpUntil([&] { return action.isEnabled(); })) << "the flow ends";
  EXPECT_TRUE(message.contains("keine Verbindung zum Server")) << message.toStdString();
  // The failed attempt took nothing over: still one change in all.
  EXPECT_EQ(previous.size(), 1u);

  // The file gets the new settings at close.
  window.Shutdown();
  EXPECT_EQ(IniFile(ini).ReadString("timings", "transmit_delay", ""), "5");
  EXPECT_EQ(IniFile(ini).ReadString("font", "size", ""), "14");
}

// While the server's settings are awaited the window goes on: the wait
// cursor shows, the menu entry is off, and a second click starts no second
// reading; the dialog opens once when the answers come.
TEST(SettingsMenuEntry, WhileTheServersSettingsAreAwaitedTheEntryIsOffAndTheCursorBusy) {
  TunerhubProcess hub(KORVANE_TUNERHUB);
  TempDir dir;
  MainWindowOptions options = WindowOptions(dir, hub.Port());
  options.link.reply_timeout = 60s;  // the wait ends by the answer, not by the deadline
  MainWindow window(options);
  window.show();
  // Waits until the start-up reload has finished as well, so its requests cannot be mistaken for
  // the settings questions.
  ASSERT_TRUE(PumpUntil([&] { return window.Link().IsConnected() && !window.Reloader().Running(); }));
  auto& action = Find<QAction>(window, "mmFileSettings");

  // A paused hub leaves the questions unanswered, which holds the flow in its waiting state.
  hub.Pause();
  action.trigger();
  EXPECT_FALSE(action.isEnabled());
  ASSERT_TRUE(QGuiApplication::overrideCursor());
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BusyCursor);
  // A second trigger while the entry is off must send no new command. The last command id stays
  // the same.
  const int sent = window.Link().LastCommandId();
  action.trigger();
  EXPECT_EQ(window.Link().LastCommandId(), sent) << "no second reading";
  bool ticked = false;
  // A zero-delay timer fires only while the event loop runs, so its tick proves the window is not
  // blocked waiting.
  QTimer::singleShot(0, [&] { ticked = true; });
  EXPECT_TRUE(PumpUntil([&] { return ticked; })) << "the window answers meanwhile";

  int dialogs = 0;
  WhenShown<TfrmSettings>([&](TfrmSettings& dialog) {
    ++dialogs;
    // The wait cursor is gone once the dialog shows. The entry stays off until the dialog closes.
    EXPECT_FALSE(QGuiApplication::overrideCursor()) << "no wait cursor over the dialog";
    EXPECT_FALSE(action.isEnabled());
    Find<QPushButton>(dialog, "btCancel").click();
  });
  hub.Resume();
  // After resuming, the answers arrive and the dialog opens exactly once, however many triggers
  // came before.
  ASSERT_TRUE(PumpUntil([&] { return action.isEnabled(); }));
  EXPECT_EQ(dialogs, 1);
  EXPECT_FALSE(QGuiApplication::overrideCursor());
  EXPECT_FALSE(window.Link().PushesHeld());
}

// The window closes while the settings dialog is open: the dialog ends as
// cancelled, nothing is taken over or sent, and the pushes are free again.
TEST(SettingsMenuEntry, ClosingTheWindowCancelsAnOpenDialog) {
  TunerhubProcess hub(KORVANE_TUNERHUB);
  TempDir dir;
  auto window = std::make_unique<MainWindow>(WindowOptions(dir, hub.Port()));
  window->show();
  ASSERT_TRUE(PumpUntil([&] { return window->Link().IsConnected(); }));
  std::vector<TSettings> previous;
  QObject::connect(window.get(), &MainWindow::settingsChanged,
                   [&](const TSettings& before) { previous.push_back(before); });

  Find<QAction>(*window, "mmFileSettings").trigger();
  ASSERT_TRUE(PumpUntil([&] {
    auto* dialog = window->findChild<TfrmSettings*>();
    return dialog && dialog->isVisible();
  }));
  // Edits a field that would change the record if the dialog were accepted.
  Find<QSpinBox>(*window->findChild<TfrmSettings*>(), "udTimeTransmitDealy").setValue(7);
  // Closing the window must end the dialog as cancelled: it is gone, nothing is taken over, the
  // delay stays 2, and pushes are released.
  window->close();
  EXPECT_FALSE(window->findChild<TfrmSettings*>()) << "the dialog is gone";
  EXPECT_TRUE(previous.empty());
  EXPECT_EQ(window->Context().settings.FTransmitDelay, 2);
  EXPECT_FALSE(window->Link().PushesHeld());
  window.reset();
  // Runs the deletions posted during destruction before the next test starts.
  QCoreApplication::processEvents();
}

}  // namespace
}  // namespace korvane
