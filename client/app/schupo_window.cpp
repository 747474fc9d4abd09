#include "client/app/schupo_window.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvane {

namespace {

constexpr int kTextPixels = 24;

}  // namespace

QString DefaultSchupoSound() { return QCoreApplication::applicationDirPath() + QStringLiteral("/sounds/schupo.wav"); }

SchupoWindow::SchupoWindow(const TSettings& settings, std::unique_ptr<AlertPlayer> player, QWidget* center_on,
                           QString default_sound)
    : QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      settings_(settings),
      player_(std::move(player)),
      center_on_(center_on),
      default_sound_(std::move(default_sound)) {
  setObjectName("FrmSchupo");
  setWindowTitle(QStringLiteral("Schupo"));

  memo_ = new QPlainTextEdit;
  memo_->setObjectName("mSchupoMsg");
  memo_->setReadOnly(true);
  // A scroll bar only once the lines fill the window: an empty one looks
  // like a fault.
  memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  memo_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  memo_->setFrameShape(QFrame::NoFrame);
  QFont font = memo_->font();
  font.setPixelSize(kTextPixels);
  font.setBold(true);
  memo_->setFont(font);
  QPalette palette = memo_->palette();
  palette.setColor(QPalette::Base, palette.color(QPalette::Window));
  palette.setColor(QPalette::Text, Qt::red);
  memo_->setPalette(palette);

  ok_ = new QPushButton(QStringLiteral("Schließen"));
  ok_->setObjectName("btOK");
  connect(ok_, &QPushButton::clicked, this, [this] {
    Acknowledge(true);
    hide();
  });

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(memo_, 1);
  layout->addWidget(ok_, 0, Qt::AlignHCenter);
  setFixedSize(480, 240);

  // Keys reach the window before its controls; clicks into the text count.
  for (QObject* control : {static_cast<QObject*>(this), static_cast<QObject*>(memo_),
                           static_cast<QObject*>(memo_->viewport()), static_cast<QObject*>(ok_)}) {
    control->installEventFilter(this);
  }
  connect(player_.get(), &AlertPlayer::Finished, this, &SchupoWindow::OnPlaybackFinished);
  connect(player_.get(), &AlertPlayer::Failed, this, [this] { playing_ = false; });
}

SchupoWindow::~SchupoWindow() = default;

// ---- alerts ----

void SchupoWindow::Alert(const std::string& comment) {
  const QString file = settings_.FSchupoFile.empty() ? default_sound_ : QString::fromStdString(settings_.FSchupoFile);
  // A file that is gone leaves the player with the sound it had.
  if (QFileInfo::exists(file)) player_->Open(file);
  if (isHidden()) memo_->clear();
  AddLine(QString::fromStdString(comment));
  Present();
}

void SchupoWindow::Test(const std::string& sound_file) {
  player_->Open(QString::fromStdString(sound_file));
  if (isHidden()) memo_->clear();
  AddLine(QStringLiteral("Schupo-Test"));
  Present();
}

void SchupoWindow::AddLine(const QString& line) {
  memo_->appendPlainText(line);  // plain text: never read as markup
  QTextCursor cursor = memo_->textCursor();
  cursor.movePosition(QTextCursor::Start);
  memo_->setTextCursor(cursor);
}

// A hidden window comes up and starts the sound; a shown one only comes to
// the front.
void SchupoWindow::Present() {
  const bool coming_up = isHidden();
  if (coming_up) {
    CenterOnOwner();
    show();
  }
  raise();
  activateWindow();
  if (coming_up) StartSound();
}

void SchupoWindow::StartSound() { playing_ = player_->Play(); }

void SchupoWindow::OnPlaybackFinished() {
  if (playing_ && !player_->Play()) playing_ = false;
}

void SchupoWindow::CenterOnOwner() {
  if (!center_on_) return;
  move(center_on_->frameGeometry().center() - QPoint(width() / 2, height() / 2));
}

// ---- acknowledging ----

void SchupoWindow::Acknowledge(bool on_window) {
  if (playing_) {
    playing_ = false;
    player_->Stop();
  } else if (on_window) {
    hide();
  }
}

void SchupoWindow::mouseReleaseEvent(QMouseEvent* event) {
  QWidget::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton) Acknowledge(true);
}

bool SchupoWindow::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyRelease:
      if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) Acknowledge(true);
      return true;  // every released key ends here
    case QEvent::KeyPress: {
      // The button would wait for the release of its key, which never
      // reaches it.
      const int key = static_cast<QKeyEvent*>(event)->key();
      return watched == ok_ && (key == Qt::Key_Space || key == Qt::Key_Select);
    }
    case QEvent::MouseButtonRelease:
      if (watched == memo_->viewport() && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        Acknowledge(false);
      }
      return false;
    default:
      return QWidget::eventFilter(watched, event);
  }
}

}  // namespace korvane
