/*
 * Builds the five-page settings dialog from the client's TSettings and the server's
 * ServerSettings, and keeps a member pointer to every editing widget. The constructor fills each
 * widget from the given values, clamping numbers into their ranges. It then records the server
 * settings as first shown in shown_. TakeOver copies the client-side choices back into a
 * TSettings, and EditedServerSettings reads the system page into a ServerSettings; neither is
 * called here. accept refuses to close while the TCP port text is not a whole number inside
 * kTcpPortRange.
 */
#include "client/app/settings_dialog.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "client/app/color_panel.h"
#include "client/app/font_panel.h"
#include "client/core/user_prompts.h"
#include "model/text_helpers.h"

namespace korvane {

namespace {

// Shown beside the port and SNMP timeout fields on the system page.
const QString kAfterRestart = QStringLiteral("(nach Serverneustart)");
// Used twice: as the whole system page's tooltip and as the bold label under its form.
const QString kSystemHint = QStringLiteral(
    "Achtung:\nFehlerhafte Einstellungen können nach\neinem Serverneustart nur durch Änderung\n"
    "in der Ini-Datei der Serveranwendung\nkorrigiert werden!");

// Keeps a stored value inside a spin box's range before it is set; for example, 0 with the range
// {1, 60} becomes 1 and 90 becomes 60.
int Clamp(int value, IntRange range) { return std::clamp(value, range.min, range.max); }

// Builds a form label from the field's label by pointer and length, then appends a colon.
QString Label(const ServerSettingField& field) {
  return QString::fromUtf8(field.label.data(), static_cast<qsizetype>(field.label.size())) + ":";
}

// The folder handed to SchupoSoundFile together with the field's text, both for the placeholder
// and for the file to play.
QString ProgramDir() { return QCoreApplication::applicationDirPath(); }

// A row of widgets side by side, the rest of the row left free.
QWidget* Row(std::initializer_list<QWidget*> widgets) {
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  for (QWidget* widget : widgets) layout->addWidget(widget);
  // The trailing stretch keeps the widgets at their own width, pushed to the left.
  layout->addStretch(1);
  return row;
}

}  // namespace

TfrmSettings::TfrmSettings(const TSettings& settings, const ServerSettings& server, UserPrompts& prompts,
                           SchupoTest test_schupo, QWidget* parent)
    : QDialog(parent), prompts_(prompts), test_schupo_(std::move(test_schupo)) {
  setObjectName("frmSettings");
  setWindowTitle(QStringLiteral("Einstellungen"));
  // Window-modal, so it blocks only the window of its parent, not every window of the program.
  setWindowModality(Qt::WindowModal);

  pages_ = new QTabWidget(this);
  pages_->setObjectName("pcSettings");
  pages_->setUsesScrollButtons(false);  // all five tabs in sight
  // In the order of the Page numbers.
  pages_->addTab(BuildColorPage(settings), QStringLiteral("Farben"));
  pages_->addTab(BuildTimePage(settings), QStringLiteral("Zeiteinstellungen"));
  pages_->addTab(BuildFontPage(settings), QStringLiteral("Schriften"));
  // accept brings this tab forward with kSystemPage, so the order of these addTab calls must match
  // the Page numbers.
  pages_->addTab(BuildSystemPage(server), QStringLiteral("Systemeinstellungen"));
  pages_->addTab(BuildMiscPage(settings), QStringLiteral("sonstiges"));
  pages_->setCurrentIndex(0);

  auto* ok = new QPushButton(QStringLiteral("&OK"));
  ok->setObjectName("btOK");
  // Enter triggers OK, which still goes through the port check in accept.
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  auto* cancel = new QPushButton(QStringLiteral("&Abbrechen"));
  cancel->setObjectName("btCancel");
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pages_);
  layout->addLayout(buttons);

  // Taken only after every page is built, because EditedServerSettings reads the system page's
  // widgets, which are null before BuildSystemPage runs.
  shown_ = EditedServerSettings();
}

// ---- pages ----

ColorPanel* TfrmSettings::AddColorPanel(const char* name, const QString& caption, WinColor color) {
  // Every panel made here shows its colour as a background; only the inactive-text panel shows a
  // text colour.
  auto* panel = new ColorPanel(caption, ColorPanel::Shows::kBackground);
  panel->setObjectName(name);
  panel->SetColor(color);
  return panel;
}

QWidget* TfrmSettings::BuildColorPage(const TSettings& s) {
  auto* page = new QWidget;
  page->setObjectName("tsColors");
  auto* grid = new QGridLayout(page);
  // Row 0 is the header, with labels over columns 1 and 2 only; column 0 holds the row labels
  // below.
  grid->addWidget(new QLabel(QStringLiteral("normal")), 0, 1, Qt::AlignHCenter);
  grid->addWidget(new QLabel(QStringLiteral("ausgewählt")), 0, 2, Qt::AlignHCenter);

  running_ = AddColorPanel("pnlColorRunning", QString(), s.FRunning);
  running_hi_ = AddColorPanel("pnlColorRunningHi", QString(), s.FRunningHi);
  conflict_high_ = AddColorPanel("pnlColorConflictHigh", QString(), s.FConflictHigh);
  conflict_high_hi_ = AddColorPanel("pnlColorConflictHighHi", QString(), s.FConflictHighHi);
  conflict_low_ = AddColorPanel("pnlColorConflictLow", QString(), s.FConflictLow);
  conflict_low_hi_ = AddColorPanel("pnlColorConflictLowHi", QString(), s.FConflictLowHi);
  // Only the preset panels carry a caption; the others are built with an empty caption.
  preset_ferolo_ = AddColorPanel("pnlColorPresetFerolo", QStringLiteral("Ferolox"), s.FPresetFerolo);
  preset_ferolo_hi_ = AddColorPanel("pnlColorPresetFeroloHi", QStringLiteral("Ferolox"), s.FPresetFeroloHi);
  preset_dorvex_ = AddColorPanel("pnlColorPresetDorvex", QStringLiteral("Dorvex"), s.FPresetDorvex);
  preset_dorvex_hi_ = AddColorPanel("pnlColorPresetDorvexHi", QStringLiteral("Dorvex"), s.FPresetDorvexHi);
  inactive_text_ = new ColorPanel(QStringLiteral("inaktive Buchung"), ColorPanel::Shows::kText);
  inactive_text_->setObjectName("pnlColorInactiveText");
  inactive_text_->SetColor(s.FInactiveText);

  struct Line {
    QString label;
    QWidget* normal;
    QWidget* selected;
  };
  const Line lines[] = {
      {QStringLiteral("Buchung läuft:"), running_, running_hi_},
      {QStringLiteral("Konflikt, wird ausgeführt:"), conflict_high_, conflict_high_hi_},
      {QStringLiteral("Konflikt, wird nicht ausgeführt:"), conflict_low_, conflict_low_hi_},
      {QStringLiteral("Ferolo-Presets:"), preset_ferolo_, preset_ferolo_hi_},
      {QStringLiteral("Dorvex-Presets:"), preset_dorvex_, preset_dorvex_hi_},
      {QStringLiteral("Schrift inaktiver Buchungen:"), inactive_text_, nullptr},
  };
  // Lines start at row 1, under the header. With the six lines, they fill rows 1 to 6, the overlay
  // box takes row 7, and row 8 gets the stretch.
  int row = 1;
  for (const Line& line : lines) {
    grid->addWidget(new QLabel(line.label), row, 0);
    grid->addWidget(line.normal, row, 1);
    // A null selected panel, as on the inactive-text line, leaves column 2 of that row empty.
    if (line.selected) grid->addWidget(line.selected, row, 2);
    ++row;
  }
  overlay_ = new QCheckBox(QStringLiteral("Farben überlagern"));
  overlay_->setObjectName("cbColorOverlay");
  overlay_->setChecked(s.FOverlay);
  // The check box spans all three columns. The stretch on the row after it takes the spare height,
  // so the rows stay at the top.
  grid->addWidget(overlay_, row++, 0, 1, 3);
  grid->setRowStretch(row, 1);
  return page;
}

QSpinBox* TfrmSettings::AddSpin(const char* name, IntRange range, int value, const QString& suffix) {
  auto* spin = new QSpinBox;
  spin->setObjectName(name);
  spin->setRange(range.min, range.max);
  // The range is set before the value, so the clamped value is kept as it is.
  spin->setValue(Clamp(value, range));
  spin->setSuffix(suffix);
  spin->setMinimumWidth(110);
  return spin;
}

QWidget* TfrmSettings::BuildTimePage(const TSettings& s) {
  auto* page = new QWidget;
  page->setObjectName("tsTimes");
  auto* form = new QFormLayout(page);
  // Fields keep their size hint instead of widening with the dialog.
  form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
  const QString seconds = QStringLiteral(" s");
  display_ = AddSpin("udTimeDisplay", kDisplayRange, s.FDisplay, seconds);
  rds_part_ = AddSpin("udTimeRDSPart", kRdsPartRange, s.FRdsPart, seconds);
  ferolo_poll_ = AddSpin("udTimeFeroloPoll", kFeroloPollRange, s.FFeroloPoll, seconds);
  rds_full_ = AddSpin("udTimeRDSFull", kRdsFullRange, s.FRdsFull, seconds);
  transmit_delay_ = AddSpin("udTimeTransmitDealy", kTransmitDelayRange, s.FTransmitDelay, seconds);
  // The only time field counted in minutes; the others are in seconds.
  default_booking_ = AddSpin("udTimeDefaultBooking", kDefaultBookingRange, s.FDefaultBookingDuration,
                             QStringLiteral(" min"));
  form->addRow(QStringLiteral("Live-Anzeige aktualisieren alle:"), display_);
  form->addRow(QStringLiteral("Höchstalter der schnellen RDS-Werte:"), rds_part_);
  form->addRow(QStringLiteral("Tuner vom Server prüfen lassen alle:"), ferolo_poll_);
  form->addRow(QStringLiteral("Höchstalter der langsamen RDS-Werte:"), rds_full_);
  form->addRow(QStringLiteral("Änderungen am Tuner senden nach:"), transmit_delay_);
  form->addRow(QStringLiteral("Dauer einer neuen Buchung:"), default_booking_);
  return page;
}

QWidget* TfrmSettings::BuildFontPage(const TSettings& s) {
  auto* page = new QWidget;
  page->setObjectName("tsFonts");
  auto* layout = new QVBoxLayout(page);
  // Each call appends its panel to the vertical layout, so the panels stand in the order of the
  // calls below.
  auto add = [layout](const char* name, const QString& caption, const TSetFont& font) {
    auto* panel = new FontPanel(caption);
    panel->setObjectName(name);
    panel->SetFont(font);
    layout->addWidget(panel);
    return panel;
  };
  list_font_ = add("pnlFontsListFont", QStringLiteral("Listen und Tunerbaum"), s.FListFont);
  print_font_ = add("pnlFontsPrintFont", QStringLiteral("Druck"), s.FPrintFont);
  print_header_font_ = add("pnlFontsPrintHeadFont", QStringLiteral("Druck-Kopfzeile"), s.FPrintHeaderFont);
  print_footer_font_ = add("pnlFontsPrintFootFont", QStringLiteral("Druck-Fußzeile"), s.FPrintFooterFont);
  layout->addStretch(1);
  return page;
}

QWidget* TfrmSettings::BuildSystemPage(const ServerSettings& server) {
  auto* page = new QWidget;
  page->setObjectName("tsSystem");
  page->setToolTip(kSystemHint);
  auto* layout = new QVBoxLayout(page);
  auto* form = new QFormLayout;
  form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
  layout->addLayout(form);

  prepare_time_ = AddSpin("udSystemPrepareTime", kPrepareTimeRange, server.prepare_time, QStringLiteral(" s"));
  // A line edit rather than a spin box, so any text up to five characters can be typed;
  // PortIsValid checks it when OK is pressed.
  port_ = new QLineEdit(QString::number(server.tcp_port));
  port_->setObjectName("edSystemPort");
  port_->setMaxLength(5);
  port_->setMaximumWidth(110);
  poll_delay_ = AddSpin("udSystemPollDelay", kPollDelayRange, server.poll_delay, QStringLiteral(" ms"));
  caching_unlimited_ = new QCheckBox(QStringLiteral("unbegrenzt"));
  caching_unlimited_->setObjectName("cbSystemTunerDataCacheInfinite");
  // A negative caching time stands for unlimited. The spin box then shows
  // kCachingTimeShownWhenUnlimited and starts disabled.
  const bool unlimited = server.tuner_data_caching_time < 0;
  caching_time_ = AddSpin("udSystemTunerDataCacheTime", kCachingTimeRange,
                          unlimited ? kCachingTimeShownWhenUnlimited : server.tuner_data_caching_time,
                          QStringLiteral(" min"));
  caching_unlimited_->setChecked(unlimited);
  caching_time_->setEnabled(!unlimited);
  // cbSystemTunerDataCacheInfiniteClick
  connect(caching_unlimited_, &QCheckBox::toggled, caching_time_, [this](bool on) { caching_time_->setEnabled(!on); });
  snmp_timeout_ = AddSpin("udSystemSnmpTimeout", kSnmpTimeoutRange, server.snmp_timeout, QStringLiteral(" ms"));

  auto after_restart = [](const char* name) {
    auto* label = new QLabel(kAfterRestart);
    label->setObjectName(name);
    return label;
  };
  // The five labels come from kServerSettingFields by index. This code places them as prepare
  // time, port, poll delay, caching time and SNMP timeout.
  form->addRow(Label(kServerSettingFields[0]), prepare_time_);
  form->addRow(Label(kServerSettingFields[1]), Row({port_, after_restart("lbSystemPortRestart")}));
  form->addRow(Label(kServerSettingFields[2]), poll_delay_);
  form->addRow(Label(kServerSettingFields[3]), Row({caching_time_, caching_unlimited_}));
  form->addRow(Label(kServerSettingFields[4]),
               Row({snmp_timeout_, after_restart("lbSystemSnmpTimeoutRestart")}));

  auto* hint = new QLabel(kSystemHint);
  hint->setObjectName("lbSystemHint");
  QFont bold = hint->font();
  bold.setBold(true);
  hint->setFont(bold);
  layout->addSpacing(12);
  layout->addWidget(hint);
  layout->addStretch(1);
  return page;
}

QWidget* TfrmSettings::BuildMiscPage(const TSettings& s) {
  auto* page = new QWidget;
  page->setObjectName("tsMisc");
  auto* layout = new QVBoxLayout(page);

  layout->addWidget(new QLabel(QStringLiteral("Schupo-Audio:")));
  sound_file_ = new QLineEdit(QString::fromStdString(s.FSchupoFile));
  sound_file_->setObjectName("feMiscSchupoFile");
  // An empty field plays the sound shipped with the program: say which.
  const QString shipped = QDir::toNativeSeparators(QString::fromStdString(SchupoSoundFile("", ProgramDir().toStdString())));
  sound_file_->setPlaceholderText(shipped);
  sound_file_->setToolTip(QStringLiteral("Leer: mitgelieferter Klang (") + shipped + ")");
  sound_file_->setClearButtonEnabled(true);
  auto* browse = new QToolButton;
  browse->setObjectName("btMiscSchupoFileBrowse");
  browse->setText(QStringLiteral("..."));
  browse->setToolTip(QStringLiteral("Schupo-Audio wählen"));
  connect(browse, &QToolButton::clicked, this, &TfrmSettings::ChooseSoundFile);
  auto* file_row = new QHBoxLayout;
  file_row->addWidget(sound_file_, 1);
  file_row->addWidget(browse);
  layout->addLayout(file_row);
  auto* shipped_note = new QLabel(QStringLiteral("Leer lassen für den mitgelieferten Klang."));
  shipped_note->setObjectName("lbMiscSchupoDefault");
  layout->addWidget(shipped_note);

  auto* test = new QPushButton(QStringLiteral("Schupo &Testen"));
  test->setObjectName("btMiscTestSchupo");
  // btMiscTestSchupoClick: the file as it stands in the field, even before OK.
  connect(test, &QPushButton::clicked, this, [this] {
    // With no test callback, the button does nothing.
    if (test_schupo_) test_schupo_(SoundFileToPlay());
  });
  layout->addWidget(Row({test}));

  layout->addSpacing(12);
  show_tuner_presets_ = new QCheckBox(QStringLiteral("Bearbeiten der Tunerpresets erlauben"));
  show_tuner_presets_->setObjectName("cbMiscShowTunerPresets");
  show_tuner_presets_->setChecked(s.FShowTunerPresets);
  layout->addWidget(show_tuner_presets_);
  layout->addStretch(1);
  return page;
}

// ---- the sound file ----

void TfrmSettings::ChooseSoundFile() {
  QFileDialog dialog(this, QStringLiteral("Schupo-Audio wählen"));
  dialog.setObjectName("dlgSchupoFile");
  dialog.setWindowModality(Qt::WindowModal);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setNameFilters({QStringLiteral("WAV-Dateien (*.wav)"), QStringLiteral("Alle Dateien (*.*)")});
  // The dialog starts in the folder of the file that would be played, so an empty field starts it
  // at the shipped sound's folder.
  dialog.setDirectory(QFileInfo(SoundFileToPlay()).absolutePath());  // the folder of the file in the field
  // A cancelled dialog, or one with no selection, leaves the field as it was.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  sound_file_->setText(dialog.selectedFiles().constFirst());
}

QString TfrmSettings::SoundFileToPlay() const {
  // Trimmed first, so a field of blanks counts as empty and is resolved by SchupoSoundFile like an
  // empty one.
  return QString::fromStdString(
      SchupoSoundFile(sound_file_->text().trimmed().toStdString(), ProgramDir().toStdString()));
}

// ---- taking the choices back ----

bool TfrmSettings::PortIsValid() const {
  const QString text = port_->text().trimmed();
  // The digit test rejects text that toInt would still accept. For example, "+80" parses as 80 but
  // fails here, and so does an empty field.
  const bool digits_only =
      !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= '0' && c <= '9'; });
  bool number = false;
  const int port = text.toInt(&number);
  return digits_only && number && port >= kTcpPortRange.min && port <= kTcpPortRange.max;
}

ServerSettings TfrmSettings::EditedServerSettings() const {
  ServerSettings edited;
  edited.prepare_time = prepare_time_->value();
  // The port text is not checked here. Text that PortIsValid would reject is kept from an accepted
  // dialog only by accept.
  edited.tcp_port = TextToInt(port_->text().trimmed().toStdString(), 0);
  edited.poll_delay = poll_delay_->value();
  // -1 stands for unlimited, the same sign that BuildSystemPage reads with its "< 0" test.
  edited.tuner_data_caching_time = caching_unlimited_->isChecked() ? -1 : caching_time_->value();
  edited.snmp_timeout = snmp_timeout_->value();
  return edited;
}

// Writes only the client-side fields. Server settings are not touched, and members of s not listed
// here keep their values.
void TfrmSettings::TakeOver(TSettings& s) const {
  s.FRunning = running_->Color();
  s.FRunningHi = running_hi_->Color();
  s.FConflictHigh = conflict_high_->Color();
  s.FConflictHighHi = conflict_high_hi_->Color();
  s.FConflictLow = conflict_low_->Color();
  s.FConflictLowHi = conflict_low_hi_->Color();
  s.FPresetFerolo = preset_ferolo_->Color();
  s.FPresetFeroloHi = preset_ferolo_hi_->Color();
  s.FPresetDorvex = preset_dorvex_->Color();
  s.FPresetDorvexHi = preset_dorvex_hi_->Color();
  s.FInactiveText = inactive_text_->Color();
  s.FOverlay = overlay_->isChecked();

  s.FDisplay = display_->value();
  s.FRdsFull = rds_full_->value();
  s.FRdsPart = rds_part_->value();
  s.FFeroloPoll = ferolo_poll_->value();
  s.FTransmitDelay = transmit_delay_->value();
  s.FDefaultBookingDuration = default_booking_->value();

  s.FListFont = list_font_->Font();
  s.FPrintFont = print_font_->Font();
  s.FPrintHeaderFont = print_header_font_->Font();
  s.FPrintFooterFont = print_footer_font_->Font();

  // Stored trimmed; an empty name means the shipped sound.
  s.FSchupoFile = sound_file_->text().trimmed().toStdString();
  s.FShowTunerPresets = show_tuner_presets_->isChecked();
}

void TfrmSettings::accept() {
  // With an invalid port, the system page comes forward, a warning is shown, and the port text is
  // focused and selected. The dialog then stays open, since QDialog::accept is not reached.
  if (!PortIsValid()) {
    pages_->setCurrentIndex(kSystemPage);
    prompts_.Warn(QStringLiteral("Der TCP-Port muss eine Zahl von %1 bis %2 sein.")
                      .arg(kTcpPortRange.min)
                      .arg(kTcpPortRange.max));
    port_->setFocus();
    port_->selectAll();
    return;
  }
  QDialog::accept();
}

}  // namespace korvane
