/*
 * Runs the editor panel for one booking beside the bookings grid. The grid's open, edit and new
 * actions lead to ShowFromServer, which asks about unsaved edits, reads the booking from the
 * server and fills the controls from a private copy. While filling_ is raised, the change handlers
 * stay quiet. Operator edits set edited_, keep the end in step with the start, and show or clear
 * the tuner/preset type warning. Apply checks the controls with CheckBeforeSave, sends "add" or
 * "write", and updates DeskState and the grid. Openings, saves and deletes take busy_ through a
 * FlowGuard, so one cannot start while another runs. After each await, a QPointer checks that the
 * editor still exists.
 */
#include "client/lists/booking_editor.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QScopedValueRollback>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>

#include "client/core/client_context.h"
#include "client/core/desk_state.h"
#include "client/core/element_refresh.h"
#include "client/core/display_helpers.h"
#include "client/lists/element_grid.h"
#include "client/widgets/flow_guards.h"
#include "client/core/reply_ids.h"
#include "client/widgets/panel_title.h"
#include "client/core/server_link.h"
#include "client/core/user_prompts.h"
#include "client/widgets/value_text_combo.h"
#include "client/widgets/widget_helpers.h"
#include "model/booking.h"
#include "platform/date_time.h"
#include "protocol/result_codes.h"
#include "protocol/vocabulary.h"

namespace korvane {

namespace {

// Given in the order FromWinColor expects; it colours the type-mismatch label.
constexpr WinColor kMismatchColour = 0x0066FF;  // orange
constexpr int kMaxBookingId = 10000;            // new ids are 0..9999

// Day counts in the model are days since this date: DayOfDate(1899-12-31) is 1, and dates before
// it give negative counts.
const QDate kDayZero(1899, 12, 30);

QString ToQ(const std::string& text) { return QString::fromStdString(text); }
std::string FromQ(const QString& text) { return text.toStdString(); }

// The model's day counts and day fractions and the Qt date and time values.
QDate DateOfDay(int32_t day) { return kDayZero.addDays(day); }
int32_t DayOfDate(const QDate& date) { return static_cast<int32_t>(kDayZero.daysTo(date)); }
QTime TimeOfFraction(double fraction) {
  return QTime::fromMSecsSinceStartOfDay(static_cast<int>(std::llround(TimeOf(fraction) * kMillisecondsPerDay)));
}
double FractionOfTime(const QTime& time) { return time.msecsSinceStartOfDay() / kMillisecondsPerDay; }

// Every refusal CheckBeforeSave makes about dates, times or the repeat rule starts with this
// headline.
QString NeverRuns(const QString& why) { return QStringLiteral("Diese Buchung würde nie ausgeführt!\n") + why; }

// Shown after any failed save that is not a change conflict, and also when the changed booking
// cannot be read back.
const QString kSaveFailed = QStringLiteral("Ein neue Buchung konnte nicht erstellt werden!");
// Shown only once the booking as it now is has replaced the operator's values on screen.
const QString kChangedMeanwhile = QStringLiteral(
    "Die Buchung wurde inzwischen von einem anderen Bediener geändert.\n"
    "Ihre Änderungen wurden nicht gespeichert; angezeigt wird jetzt der aktuelle Stand.");

// A booking with the same values and stamp.
std::shared_ptr<TBooking> CopyOf(const TBooking& booking) {
  // The copy is built from the original's property list into a fresh TBooking. Pushes that later
  // change the listed booking therefore leave unchanged what Save writes from.
  auto copy = std::make_shared<TBooking>();
  const ItemList values = booking.GetPropertyList();
  copy->SetPropertyList(&values, true);
  return copy;
}

// A value|text combo that tells its owner when it is about to drop down,
// so the owner can refill it first.
class DropDownCombo : public ValueTextCombo {
 public:
  using ValueTextCombo::ValueTextCombo;
  // A no-op by default, so showPopup can call it without a check.
  std::function<void()> before_drop_down = [] {};

  // The hook runs before the list opens, so a refill done in it is what the operator sees.
  void showPopup() override {
    before_drop_down();
    ValueTextCombo::showPopup();
  }
};

QCheckBox* NewCheckBox(const QString& text, const char* name, const QString& hint) {
  auto* box = new QCheckBox(text);
  box->setObjectName(name);
  box->setToolTip(hint);
  return box;
}

QSpinBox* NewSpin(const char* name, int min, int max) {
  auto* spin = new QSpinBox;
  spin->setObjectName(name);
  spin->setRange(min, max);
  return spin;
}

}  // namespace

// An empty type_word keeps every element; otherwise only elements of that type word stay. The sort
// is case-insensitive and stable, so names that differ only in case keep their input order:
// "beta", "Alpha", "alpha" come out as "Alpha", "alpha", "beta". Each entry is MakeEntry's
// value|text form of the id and the name.
std::vector<std::string> ElementComboEntries(const std::vector<ElementPtr>& all, const std::string& type_word) {
  std::vector<ElementPtr> elements = all;
  if (!type_word.empty()) {
    std::erase_if(elements, [&](const ElementPtr& element) { return TypeWord(*element) != type_word; });
  }
  // The QString name is kept beside each entry only to compare names with Qt's case-insensitive
  // Unicode comparison.
  std::vector<std::pair<QString, std::string>> named;
  for (const ElementPtr& element : elements) {
    named.emplace_back(ToQ(element->GetText(TElement::kName)), MakeEntry(element->Id(), element->GetText(TElement::kName)));
  }
  std::stable_sort(named.begin(), named.end(), [](const auto& a, const auto& b) {
    return a.first.compare(b.first, Qt::CaseInsensitive) < 0;
  });
  std::vector<std::string> entries;
  for (auto& [name, entry] : named) entries.push_back(std::move(entry));
  return entries;
}

BookingEditor::BookingEditor(ClientContext& context, TGridView& grid, QWidget* parent)
    : QWidget(parent), context_(context), grid_(grid) {
  setObjectName("pnlBookingSettings");
  // The controls must exist before WireEdits and WireGrid connect to their pointers.
  BuildControls();
  WireEdits();
  WireGrid();
  FollowState();
  // The panel stays hidden until a booking is opened or a new one is started.
  hide();
}

// The tuner and preset choices are refilled when they are next shown or
// dropped down after their lists changed.
void BookingEditor::FollowState() {
  // Only tuner and preset changes matter here. Each marks its combo stale, and the combo is
  // refilled on its next fill or drop-down instead of at every push.
  auto mark = [this](ElementKind kind) {
    if (kind == ElementKind::kTuner) tuners_stale_ = true;
    if (kind == ElementKind::kPreset) presets_stale_ = true;
  };
  DeskState& state = context_.state;
  connect(&state, &DeskState::added, this, mark);
  connect(&state, &DeskState::removed, this, mark);
  connect(&state, &DeskState::changed, this, mark);
  connect(&state, &DeskState::listReloaded, this, [this, mark](ElementKind kind) {
    mark(kind);
    if (kind == ElementKind::kBooking) ResetEdited();  // the full reload is through
  });
}

// ---- building ----

void BookingEditor::BuildControls() {
  // Names and link choices sit above the dates, in a left column. The repeat tabs span both rows
  // on the right, and the columns share the width 3:2.
  auto* body = new QGridLayout;
  body->addWidget(BuildTexts(), 0, 0);
  body->addWidget(BuildTimes(), 1, 0);
  body->addWidget(BuildRulePages(), 0, 1, 2, 1);
  body->setColumnStretch(0, 3);
  body->setColumnStretch(1, 2);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 4, 0, 0);
  layout->addWidget(new PanelTitle(QStringLiteral("  Buchung"), this));
  layout->addLayout(body);
  layout->addWidget(BuildButtons());
}

QWidget* BookingEditor::BuildTexts() {
  auto* box = new QWidget;
  name_ = new QLineEdit;
  name_->setObjectName("edBookingName");
  name_->setToolTip(QStringLiteral("Name der Buchung"));
  active_ = NewCheckBox(QStringLiteral("Aktiv"), "cbBookingActive", QStringLiteral("Buchung aktivieren"));

  auto* tuner = new DropDownCombo;
  // The lambda uses tuner_, which is set on the next line. This works because it only runs when
  // the list drops down, long after construction; the same holds for the preset combo.
  tuner->before_drop_down = [this] { OnDropDown(*tuner_); };
  tuner_ = tuner;
  tuner_->setObjectName("cbBookingTuner");
  tuner_->setToolTip(QStringLiteral("betroffener Tuner"));
  tuner_->SetKeySearch(true);
  auto* preset = new DropDownCombo;
  preset->before_drop_down = [this] { OnDropDown(*preset_); };
  preset_ = preset;
  preset_->setObjectName("cbBookingPreset");
  preset_->setToolTip(QStringLiteral("zu ladendes Preset"));
  preset_->SetKeySearch(true);
  // Entries of the other family than the chosen counterpart are grey; the
  // pseudo tuner never is, every preset is while it is chosen.
  tuner_->SetUnfitTest([this](const std::string& entry) {
    // Schupo and ids without a listed tuner find no tuner, so their type stays empty and they are
    // never grey.
    const ElementPtr tuner = context_.state.Tuner(EntryValue(entry));
    const std::string type = tuner ? TypeWord(*tuner) : std::string();
    return !type.empty() && type != preset_type_;
  });
  preset_->SetUnfitTest([this](const std::string& entry) {
    const ElementPtr preset = context_.state.Preset(EntryValue(entry));
    const std::string type = preset ? TypeWord(*preset) : std::string();
    // With no real tuner chosen, tuner_type_ is empty and every preset is grey. A preset that is
    // not listed has an empty type, so it counts as unfit against any known tuner type.
    return tuner_type_.empty() || type != tuner_type_;
  });

  comment_ = new QLineEdit;
  comment_->setObjectName("edBookingComment");
  comment_->setToolTip(QStringLiteral("Kommentar zur Buchung"));

  auto* grid = new QGridLayout(box);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->addWidget(new QLabel(QStringLiteral("Name")), 0, 0);
  grid->addWidget(name_, 0, 1, 1, 3);
  grid->addWidget(active_, 0, 4);
  grid->addWidget(new QLabel(QStringLiteral("Tuner")), 1, 0);
  grid->addWidget(tuner_, 1, 1);
  grid->addWidget(new QLabel(QStringLiteral("Preset")), 1, 2);
  grid->addWidget(preset_, 1, 3, 1, 2);
  grid->addWidget(new QLabel(QStringLiteral("Bemerkung")), 2, 0);
  grid->addWidget(comment_, 2, 1, 1, 4);
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(3, 1);
  return box;
}

QWidget* BookingEditor::BuildTimes() {
  auto* box = new QWidget;
  auto date_edit = [](const char* name) {
    auto* edit = new QDateEdit;
    edit->setObjectName(name);
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    return edit;
  };
  auto time_edit = [](const char* name, const QString& hint) {
    auto* edit = new QTimeEdit;
    edit->setObjectName(name);
    edit->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    edit->setToolTip(hint);
    return edit;
  };
  start_date_ = date_edit("dtBookingStartDate");
  end_date_ = date_edit("dtBookingEndDate");
  start_time_ = time_edit("dtBookingStartTime", QStringLiteral("Beginn eines Buchungslaufes"));
  end_time_ = time_edit("dtBookingEndTime", QStringLiteral("Ende des Buchungslaufes"));
  unlimited_ = NewCheckBox(QStringLiteral("unbefristet"), "cbBookingUnlimited", QStringLiteral("Buchung läuft nie ab"));
  delete_expired_ = NewCheckBox(QStringLiteral("nach Ablauf löschen"), "cbBookingDeleteExpired", QString());

  auto* grid = new QGridLayout(box);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->addWidget(new QLabel(QStringLiteral("Startdatum")), 0, 0);
  grid->addWidget(start_date_, 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("Startzeit")), 0, 2);
  grid->addWidget(start_time_, 0, 3);
  grid->addWidget(new QLabel(QStringLiteral("Enddatum")), 1, 0);
  grid->addWidget(end_date_, 1, 1);
  grid->addWidget(new QLabel(QStringLiteral("Endzeit")), 1, 2);
  grid->addWidget(end_time_, 1, 3);
  grid->addWidget(unlimited_, 2, 1);
  grid->addWidget(delete_expired_, 2, 3);
  grid->setColumnStretch(4, 1);
  return box;
}

// The tab index is stored as rule.type by StoreInto and read back by ShowBooking. The order once,
// daily, weekly, monthly must therefore stay the order of the rule types.
QWidget* BookingEditor::BuildRulePages() {
  pages_ = new QTabWidget;
  pages_->setObjectName("pcBooking");

  auto* once = new QWidget;
  once->setObjectName("tsBookingOnce");
  pages_->addTab(once, QStringLiteral("einmalig"));

  auto* daily = new QWidget;
  daily->setObjectName("tsBookingDaily");
  every_day_ = NewSpin("seBookingDaily", 1, 365);
  auto* daily_row = new QHBoxLayout(daily);
  daily_row->addWidget(new QLabel(QStringLiteral("jeden")));
  daily_row->addWidget(every_day_);
  daily_row->addWidget(new QLabel(QStringLiteral(". Tag")));
  daily_row->addStretch(1);
  pages_->addTab(daily, QStringLiteral("täglich"));

  auto* weekly = new QWidget;
  weekly->setObjectName("tsBookingWeekly");
  every_week_ = NewSpin("seBookingWeekly", 1, 52);
  auto* weekly_layout = new QVBoxLayout(weekly);
  auto* week_row = new QHBoxLayout;
  week_row->addWidget(new QLabel(QStringLiteral("jede")));
  week_row->addWidget(every_week_);
  week_row->addWidget(new QLabel(QStringLiteral(". Woche")));
  week_row->addStretch(1);
  weekly_layout->addLayout(week_row);
  auto* days_row = new QHBoxLayout;
  const char* const day_names[] = {"cbBookingWeeklyMo", "cbBookingWeeklyTu", "cbBookingWeeklyWe", "cbBookingWeeklyTh",
                                   "cbBookingWeeklyFr", "cbBookingWeeklySa", "cbBookingWeeklySu"};
  const char* const day_texts[] = {"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"};
  // Box i stands for bit i of rule.wdays, from Monday at bit 0 to Sunday at bit 6. For example,
  // Monday and Friday give 0b10001, which is 17.
  for (int i = 0; i < 7; ++i) {
    weekdays_.push_back(NewCheckBox(QString::fromLatin1(day_texts[i]), day_names[i],
                                    QStringLiteral("Buchung an diesem Tag ausführen")));
    days_row->addWidget(weekdays_.back());
  }
  days_row->addStretch(1);
  weekly_layout->addLayout(days_row);
  weekly_layout->addStretch(1);
  pages_->addTab(weekly, QStringLiteral("wöchentlich"));

  pages_->addTab(BuildMonthlyPage(), QStringLiteral("monatlich"));
  return pages_;
}

QWidget* BookingEditor::BuildMonthlyPage() {
  auto* monthly = new QWidget;
  monthly->setObjectName("tsBookingMonthly");
  auto* layout = new QVBoxLayout(monthly);

  auto* month_grid = new QGridLayout;
  const char* const names[] = {"cbBookingMonthlyJan", "cbBookingMonthlyFeb", "cbBookingMonthlyMar",
                               "cbBookingMonthlyApr", "cbBookingMonthlyMay", "cbBookingMonthlyJun",
                               "cbBookingMonthlyJul", "cbBookingMonthlyAug", "cbBookingMonthlySep",
                               "cbBookingMonthlyOct", "cbBookingMonthlyNov", "cbBookingMonthlyDec"};
  const QString texts[] = {QStringLiteral("Jan."), QStringLiteral("Feb."), QStringLiteral("März"),
                           QStringLiteral("April"), QStringLiteral("Mai"), QStringLiteral("Juni"),
                           QStringLiteral("Juli"), QStringLiteral("Aug."), QStringLiteral("Sep."),
                           QStringLiteral("Okt."), QStringLiteral("Nov."), QStringLiteral("Dez.")};
  // Box i stands for bit i of rule.months. Six boxes fill a row: January is bit 0 at row 0, column
  // 0, and December is bit 11 at row 1, column 5.
  for (int i = 0; i < 12; ++i) {
    months_.push_back(NewCheckBox(texts[i], names[i], QStringLiteral("Buchung in diesem Monat ausführen")));
    month_grid->addWidget(months_.back(), i / 6, i % 6);
  }
  layout->addLayout(month_grid);

  monthly_day_ = new QRadioButton(QStringLiteral("am"));
  monthly_day_->setObjectName("rbBookingMonthlyDay");
  monthly_wday_ = new QRadioButton(QStringLiteral("am"));
  monthly_wday_->setObjectName("rbBookingMonthlyWDay");
  // The group makes the two "am" buttons exclusive; it belongs to the monthly page.
  auto* radios = new QButtonGroup(monthly);
  radios->addButton(monthly_day_);
  radios->addButton(monthly_wday_);
  day_ = NewSpin("seBookingMonthlyDay", 1, 31);
  which_week_ = new ValueTextCombo;
  which_week_->setObjectName("cbBookingMonthlyWhichWeek");
  // Values 1 to 4 pick the nth week and 0 the last one. StoreInto writes the value into
  // rule.which_week with stoi, and ShowBooking shows any negative value as 0.
  which_week_->SetEntries({"1|ersten", "2|zweiten", "3|dritten", "4|vierten", "0|letzten"});
  which_week_->SetKeySearch(true);
  wday_ = new ValueTextCombo;
  wday_->setObjectName("cbBookingMonthlyWDay");
  // Values 1 (Monday) to 7 (Sunday) go into rule.wday unchanged.
  wday_->SetEntries({"1|Montag", "2|Dienstag", "3|Mittwoch", "4|Donnerstag", "5|Freitag", "6|Sonnabend", "7|Sonntag"});
  wday_->SetKeySearch(true);

  auto* day_row = new QHBoxLayout;
  day_row->addWidget(monthly_day_);
  day_row->addWidget(day_);
  day_row->addWidget(new QLabel(QStringLiteral(". Tag  oder")));
  day_row->addStretch(1);
  auto* wday_row = new QHBoxLayout;
  wday_row->addWidget(monthly_wday_);
  wday_row->addWidget(which_week_);
  wday_row->addWidget(wday_);
  wday_row->addStretch(1);
  layout->addLayout(day_row);
  layout->addLayout(wday_row);
  layout->addStretch(1);
  return monthly;
}

QWidget* BookingEditor::BuildButtons() {
  auto* box = new QWidget;
  mismatch_ = new QLabel(QStringLiteral("Achtung! Tuner und Preset sind unterschiedlichen Typs"));
  mismatch_->setObjectName("lblBookingWarnTypeMismatch");
  mismatch_->setWordWrap(true);
  QFont bold = mismatch_->font();
  bold.setBold(true);
  mismatch_->setFont(bold);
  QPalette colours = mismatch_->palette();
  colours.setColor(QPalette::WindowText, FromWinColor(kMismatchColour));
  mismatch_->setPalette(colours);
  // Hidden until ShowTypeCheck finds a type mismatch.
  mismatch_->hide();

  apply_ = new QPushButton(QStringLiteral("Ü&bernehmen"));
  apply_->setObjectName("btBookingApply");
  apply_->setToolTip(QStringLiteral("Änderungen übernehmen"));
  // As the default button, Apply also answers Enter in the panel. Enter in the two text fields is
  // wired separately below.
  apply_->setDefault(true);
  apply_->setAutoDefault(true);
  delete_ = new QPushButton(QStringLiteral("&Löschen"));
  delete_->setObjectName("btBookingDelete");
  delete_->setToolTip(QStringLiteral("diese Buchung löschen"));
  cancel_ = new QPushButton(QStringLiteral("&Abbrechen"));
  cancel_->setObjectName("btBookingCancel");
  cancel_->setToolTip(QStringLiteral("Änderungen verwerfen"));

  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(mismatch_, 1);
  row->addStretch(0);
  row->addWidget(apply_);
  row->addWidget(delete_);
  row->addWidget(cancel_);
  return box;
}

// Every handler sits on a signal of the operator's own edit, or is kept
// quiet by filling_ while the program fills the controls.
void BookingEditor::WireEdits() {
  auto other = [this] { OnBookingChange(Sender::kOther); };
  connect(name_, &QLineEdit::textEdited, this, other);
  connect(comment_, &QLineEdit::textEdited, this, other);
  for (QCheckBox* box : {active_, delete_expired_}) connect(box, &QCheckBox::clicked, this, other);
  for (QCheckBox* box : weekdays_) connect(box, &QCheckBox::clicked, this, other);
  for (QCheckBox* box : months_) connect(box, &QCheckBox::clicked, this, other);
  // valueChanged also fires on setValue while ShowBooking fills the spins, so these handlers check
  // filling_ themselves.
  for (QSpinBox* spin : {every_day_, every_week_, day_}) {
    connect(spin, &QSpinBox::valueChanged, this, [this, other] {
      if (!filling_) other();
    });
  }
  connect(which_week_, &QComboBox::activated, this, other);
  connect(wday_, &QComboBox::activated, this, other);
  // dateChanged and timeChanged fire on programmatic sets too; OnBookingChange returns early while
  // filling_ is raised.
  connect(start_date_, &QDateEdit::dateChanged, this, [this] { OnBookingChange(Sender::kStart); });
  connect(start_time_, &QTimeEdit::timeChanged, this, [this] { OnBookingChange(Sender::kStart); });
  connect(end_date_, &QDateEdit::dateChanged, this, [this] { OnBookingChange(Sender::kEnd); });
  connect(end_time_, &QTimeEdit::timeChanged, this, [this] { OnBookingChange(Sender::kEnd); });

  // activated fires only on the operator's choice, never on SelectValue or setCurrentIndex.
  connect(tuner_, &QComboBox::activated, this, &BookingEditor::OnTunerChosen);
  connect(preset_, &QComboBox::activated, this, &BookingEditor::OnPresetChosen);
  // currentChanged fires when ShowBooking sets the page, hence the filling_ check. ShowBooking
  // applies the enabling rules itself after filling.
  auto rules = [this] {
    if (filling_) return;
    ApplyEnablingRules();
    MarkBookingEdited();
  };
  connect(pages_, &QTabWidget::currentChanged, this, rules);
  connect(unlimited_, &QCheckBox::clicked, this, rules);
  connect(monthly_day_, &QRadioButton::clicked, this, rules);
  connect(monthly_wday_, &QRadioButton::clicked, this, rules);

  connect(apply_, &QPushButton::clicked, this, [this] { Apply(); });
  // Enter in a text field works the default button.
  for (QLineEdit* edit : {name_, comment_}) {
    // returnPressed bypasses the button, so Apply runs only while the button is enabled: not after
    // a type mismatch, and not before any edit.
    connect(edit, &QLineEdit::returnPressed, this, [this] {
      if (apply_->isEnabled()) Apply();
    });
  }
  connect(delete_, &QPushButton::clicked, this, [this] { DeleteShown(); });
  connect(cancel_, &QPushButton::clicked, this, &BookingEditor::Cancel);
}

// The grid opens bookings here and carries the editor's pop-up entries
// before its own "Löschen".
void BookingEditor::WireGrid() {
  connect(&grid_, &TGridView::OpenRequested, this, [this](const QString& id) { OpenBooking(FromQ(id)); });
  // Only a delete started by DeleteShown, which holds deleting_, closes the editor. Deletes from
  // the grid's own menu leave the shown booking on screen.
  connect(&grid_, &TGridView::ElementsDeleted, this, [this](const QStringList& ids) {
    if (deleting_ && ids.contains(ToQ(shown_id_))) Cancel();
  });
  auto* add = new QAction(QStringLiteral("Buchung &hinzufügen"), &grid_);
  add->setObjectName("pmBookingFunctionNew");
  connect(add, &QAction::triggered, this, &BookingEditor::NewBooking);
  grid_.AddPopupAction(add, false);
  auto* edit = new QAction(QStringLiteral("Buchung &bearbeiten"), &grid_);
  edit->setObjectName("pmBookingFunctionEdit");
  connect(edit, &QAction::triggered, this, [this] {
    if (ElementPtr current = grid_.CurrentElement()) OpenBooking(current->Id());
  });
  grid_.AddPopupAction(edit, true);
}

// ---- opening ----

QCoro::Task<bool> BookingEditor::NewBooking() {
  show();
  // An empty id makes ShowFromServer show a fresh booking.
  co_return co_await ConfirmSaveBooking("");
}

QCoro::Task<bool> BookingEditor::OpenBooking(std::string id) {
  QPointer<BookingEditor> self(this);
  // Read before show(), so a failed read can restore a hidden panel.
  const bool was_open = isVisible();
  show();
  const bool shown = co_await ConfirmSaveBooking(std::move(id));
  // A booking that cannot be read leaves a closed editor closed.
  if (self && !shown && !was_open && !busy_) hide();
  co_return shown;
}

QCoro::Task<bool> BookingEditor::ConfirmSaveBooking(std::string id) {
  QPointer<BookingEditor> self(this);
  const bool shown = co_await ShowFromServer(std::move(id));
  if (self && shown && isEnabled()) name_->setFocus();  // the panel is enabled again only now
  co_return shown;
}

QCoro::Task<bool> BookingEditor::ShowFromServer(std::string id) {
  QPointer<BookingEditor> self(this);
  // When the guard does not start, another flow holds the editor. This one then returns false
  // without touching the controls.
  FlowGuard flow(*this, busy_);
  if (!flow.Started()) co_return false;
  if (edited_) {
    const PromptAnswer answer = context_.prompts.AskYesNoCancel(
        QStringLiteral("Der aktuelle Datensatz wurde geändert.\nMöchten Sie die Änderungen speichern?"));
    // Cancel keeps the edited booking on screen and opens nothing.
    if (answer == PromptAnswer::kCancel) co_return false;
    flow.Disable(this);
    // A save that does not succeed ends the flow here: the editor keeps
    // the operator's changes, or shows the booking as it now is when
    // another operator changed it meanwhile.
    if (answer == PromptAnswer::kYes) {
      const bool saved = co_await Save();
      if (!self || !saved) co_return false;
    }
    // A successful Save ends with Cancel, which hides the panel, so it is shown again for the
    // booking being opened.
    show();
  }
  // The box and the save may have let pushes change the list: look the
  // booking up now.
  if (!id.empty() && context_.state.Booking(id)) {
    // Controls stay disabled while the booking is read from the server.
    flow.Disable(this);
    co_return co_await ReadAndShow(std::move(id));
  }
  TBooking fresh;  // today, the next 10-minute mark, once, active
  // Without a selected tuner, the tuner id stays empty, and SelectTuner then falls back to the
  // first entry, Schupo.
  if (const TunerPtr first = context_.FirstSelectedTuner()) fresh.SetLinkId(TBooking::kTunerId, first->Id());
  // The default duration is in minutes, and dividing by 1440 turns it into a fraction of a day: 90
  // minutes add 0.0625. DateOf and TimeOf split the sum into the end's day and its time.
  const double end = fresh.GetInt(TBooking::kStartDate) + fresh.GetTime(TBooking::kStartTime) +
                     context_.settings.FDefaultBookingDuration / 1440.0;
  fresh.SetInt(TBooking::kEndDate, static_cast<int>(DateOf(end)));
  fresh.SetTime(TBooking::kEndTime, TimeOf(end));
  // A fresh booking exists only in the editor: no Delete button, and Save creates it.
  ShowBooking(fresh, false);
  co_return true;
}

QCoro::Task<bool> BookingEditor::ReadAndShow(std::string id) {
  QPointer<BookingEditor> self(this);
  BusyCursor busy;
  // Rereads the booking into DeskState, so the editor starts from the server's current values and
  // stamp.
  const bool read = co_await RefreshListedElement(context_.link, context_.state, ElementKind::kBooking, id);
  if (!self) co_return false;
  const BookingPtr booking = context_.state.Booking(id);
  if (!read || !booking) co_return false;
  // Its next run as of now, in the grid too.
  booking->ComputeNextRun();
  // Announces the new next run, so the grid shows it as well.
  context_.state.Changed(ElementKind::kBooking, booking);
  ShowBooking(*booking, true);
  co_return true;
}

void BookingEditor::ShowBooking(const TBooking& booking, bool exists) {
  {
    // A counter restored on scope exit, so a nested fill that also raises filling_ does not end
    // the quiet early.
    const QScopedValueRollback filling(filling_, filling_ + 1);
    shown_id_ = booking.Id();
    // Save writes an existing booking from this copy and its stamp, not from the listed booking.
    shown_ = CopyOf(booking);
    name_->setText(ToQ(booking.GetText(TElement::kName)));
    start_date_->setDate(DateOfDay(booking.GetInt(TBooking::kStartDate)));
    end_date_->setDate(DateOfDay(booking.GetInt(TBooking::kEndDate)));
    start_time_->setTime(TimeOfFraction(booking.GetTime(TBooking::kStartTime)));
    end_time_->setTime(TimeOfFraction(booking.GetTime(TBooking::kEndTime)));
    // Taken from the controls just set, before anything can move them.
    duration_ = EndMoment() - StartMoment();

    const IntervallRule rule = booking.Intervall().Rule();
    // A rule type outside the four pages shows the nearest page.
    pages_->setCurrentIndex(std::clamp<int>(rule.type, kOncePage, kMonthlyPage));
    unlimited_->setChecked(rule.unlimited);
    every_day_->setValue(rule.every_day);
    every_week_->setValue(rule.every_week);
    for (size_t i = 0; i < weekdays_.size(); ++i) weekdays_[i]->setChecked(rule.wdays & (1u << i));
    if (rule.monthly_type == kDayOfMonth) monthly_day_->setChecked(true);
    if (rule.monthly_type == kNthWeekday) monthly_wday_->setChecked(true);
    day_->setValue(rule.day);
    which_week_->SelectValue(std::to_string(std::max(0, rule.which_week)));
    wday_->SelectValue(std::to_string(rule.wday));
    for (size_t i = 0; i < months_.size(); ++i) months_[i]->setChecked(rule.months & (1u << i));

    // Refilled first, so presets added since the last fill can be selected.
    if (presets_stale_) RefillPresetCombo();
    preset_->SelectValue(booking.PresetId());
    if (tuners_stale_) RefillTunerCombo();
    SelectTuner(booking.TunerId());
    // Runs after the tuner is selected, because the preset choice follows the chosen tuner's type.
    if (preset_->currentIndex() < 0) SelectFirstPresetOfTunersFamily();

    active_->setChecked(booking.IsActive());
    delete_expired_->setChecked(booking.GetFlag(TBooking::kDeleteExpired));
    comment_->setText(ToQ(booking.GetText(TElement::kComment)));
  }
  // These run after the filling scope, so they see the final state of the controls.
  ApplyEnablingRules();
  RecordTunerType();
  RecordPresetType();
  ShowTypeCheck();
  delete_->setVisible(exists);
  is_new_ = !exists;
  edited_ = false;
  // ShowTypeCheck has just enabled Apply when the types match. It is disabled again because
  // nothing is edited yet.
  apply_->setEnabled(false);
  if (isEnabled()) name_->setFocus();
}

// ---- the two element combos ----

void BookingEditor::RefillTunerCombo() {
  std::vector<std::string> entries = ElementComboEntries(context_.state.All(ElementKind::kTuner));
  // Schupo always sits at index 0; RealTunerChosen relies on this.
  entries.insert(entries.begin(), MakeEntry(kAlertTunerId, "Schupo"));
  tuner_->SetEntries(entries);
  tuners_stale_ = false;
}

void BookingEditor::RefillPresetCombo() {
  preset_->SetEntries(ElementComboEntries(context_.state.All(ElementKind::kPreset)));
  presets_stale_ = false;
}

// Selects the tuner of this id. An id that names no tuner is kept as an
// entry "<id> (unbekannt)" of its own, so the booking keeps its tuner until
// the operator chooses another; only an empty id falls back to Schupo.
void BookingEditor::SelectTuner(const std::string& id) {
  const std::vector<std::string> entries = tuner_->Entries();
  // Walks down from the last entry to index 1, so Schupo stays and a removal never shifts an entry
  // not yet visited. Entries whose tuner is no longer listed, including earlier "(unbekannt)"
  // entries, are dropped unless they hold the id being selected.
  for (int i = static_cast<int>(entries.size()) - 1; i > 0; --i) {
    const std::string value = EntryValue(entries[static_cast<size_t>(i)]);
    if (!context_.state.Tuner(value) && value != id) tuner_->removeItem(i);
  }
  tuner_->SelectValue(id);
  if (tuner_->currentIndex() >= 0) return;
  // An empty id, or a combo with no entries, selects Schupo at index 0, or nothing.
  if (id.empty() || tuner_->count() == 0) {
    tuner_->setCurrentIndex(tuner_->count() > 0 ? 0 : -1);
    return;
  }
  tuner_->AddEntry(MakeEntry(id, id + " (unbekannt)"));
  tuner_->SelectValue(id);
}

// A booking without a preset (a new one, or one whose preset is gone)
// starts with the first preset that fits its tuner; the first of all when
// none fits or no tuner is chosen.
void BookingEditor::SelectFirstPresetOfTunersFamily() {
  if (preset_->count() == 0) return;
  // With Schupo or nothing chosen, tuner is null, the loop does not run, and the first preset is
  // taken.
  const TunerPtr tuner = RealTunerChosen() ? context_.state.Tuner(tuner_->Value()) : nullptr;
  const std::vector<std::string> entries = preset_->Entries();
  for (size_t i = 0; tuner && i < entries.size(); ++i) {
    const PresetPtr preset = context_.state.Preset(EntryValue(entries[i]));
    if (preset && TypeWord(*preset) == TypeWord(*tuner)) {
      preset_->setCurrentIndex(static_cast<int>(i));
      return;
    }
  }
  preset_->setCurrentIndex(0);
}

void BookingEditor::OnDropDown(ValueTextCombo& combo) {
  const bool tuners = &combo == tuner_;
  // A combo whose list is current keeps its entries and its choice.
  if (tuners ? !tuners_stale_ : !presets_stale_) return;
  const QScopedValueRollback filling(filling_, filling_ + 1);
  // Read before the refill, which replaces the entries, so the same value can be chosen again
  // afterwards.
  const std::string chosen = combo.Value();
  if (tuners) {
    RefillTunerCombo();
    SelectTuner(chosen);
    RecordTunerType();
  } else {
    RefillPresetCombo();
    preset_->SelectValue(chosen);  // a preset deleted meanwhile leaves none chosen
    RecordPresetType();
  }
}

// ---- change handlers ----

void BookingEditor::OnBookingChange(Sender sender) {
  if (filling_) return;
  const bool once = pages_->currentIndex() == kOncePage;
  // On the once page the end date follows the start too; on repeat pages only the end time moves.
  // For example, with 10:00 to 11:30 (0.0625 of a day), moving the start to 12:00 sets the end to
  // 13:30.
  if (sender == Sender::kStart) {
    // The end keeps its distance to the start.
    const double end = StartMoment() + duration_;
    {
      const QScopedValueRollback filling(filling_, filling_ + 1);
      if (once) end_date_->setDate(DateOfDay(static_cast<int32_t>(DateOf(end))));
      end_time_->setTime(TimeOfFraction(TimeOf(end)));
    }
    duration_ = end - StartMoment();
  } else if (sender == Sender::kEnd) {
    if (once) {
      // A once booking lasts from its start moment to its end moment, whatever number of days lie
      // between them.
      duration_ = EndMoment() - StartMoment();
    } else {
      // A repeated run lasts from its start time to its end time, over
      // midnight when the end time is earlier.
      duration_ = FractionOfTime(end_time_->time()) - FractionOfTime(start_time_->time());
      // Example: from 22:00 to 02:00 gives 0.0833 − 0.9167 = −0.8333, and adding 1 makes it
      // 0.1667, which is four hours.
      if (duration_ < 0) duration_ += 1;
    }
  }
  MarkBookingEdited();
}

void BookingEditor::MarkBookingEdited() {
  edited_ = true;
  // Every edit rechecks the types, and this also re-enables Apply when they match.
  ShowTypeCheck();
}

void BookingEditor::OnTunerChosen() {
  // Choosing Schupo or a real tuner changes whether the preset and the end time can be edited.
  ApplyEnablingRules();
  RecordTunerType();
  MarkBookingEdited();
}

void BookingEditor::OnPresetChosen() {
  RecordPresetType();
  MarkBookingEdited();
}

void BookingEditor::RecordTunerType() {
  // Schupo, or a tuner no longer listed, records an empty type, which turns the type comparison
  // off.
  const TunerPtr tuner = RealTunerChosen() ? context_.state.Tuner(tuner_->Value()) : nullptr;
  tuner_type_ = tuner ? TypeWord(*tuner) : std::string();
}

void BookingEditor::RecordPresetType() {
  // With no preset chosen, the type is empty.
  const PresetPtr preset = preset_->currentIndex() >= 0 ? context_.state.Preset(preset_->Value()) : nullptr;
  preset_type_ = preset ? TypeWord(*preset) : std::string();
}

void BookingEditor::ApplyEnablingRules() {
  const int page = pages_->currentIndex();
  unlimited_->setVisible(page != kOncePage);
  // An unlimited repeat has no end date; on the once page the hidden unlimited box does not count.
  end_date_->setEnabled(!(unlimited_->isChecked() && page != kOncePage));
  day_->setEnabled(monthly_day_->isChecked());
  which_week_->setEnabled(monthly_wday_->isChecked());
  wday_->setEnabled(monthly_wday_->isChecked());
  // An alert has neither preset nor end.
  preset_->setEnabled(RealTunerChosen());
  end_time_->setEnabled(RealTunerChosen());
}

// Index 0 is Schupo and −1 means nothing is chosen; only a higher index is a real tuner.
bool BookingEditor::RealTunerChosen() const { return tuner_->currentIndex() > 0; }

// A tuner whose family is not known (one that is not in the list) is not
// compared: the apply refuses it with its own message.
bool BookingEditor::TypesMismatch() const {
  return RealTunerChosen() && !tuner_type_.empty() && tuner_type_ != preset_type_;
}

void BookingEditor::ShowTypeCheck() {
  const bool mismatch = TypesMismatch();
  mismatch_->setVisible(mismatch);
  // Apply follows the mismatch alone, so ShowBooking disables it again after calling this.
  apply_->setEnabled(!mismatch);
  // Repaints both combos, so the grey entries follow the new types.
  tuner_->update();
  preset_->update();
}

// ---- apply ----

double BookingEditor::StartMoment() const {
  // The moment is a day number plus a fraction of a day: 02.01.1900 at 06:00 gives 3.25.
  return DayOfDate(start_date_->date()) + FractionOfTime(start_time_->time());
}

double BookingEditor::EndMoment() const { return DayOfDate(end_date_->date()) + FractionOfTime(end_time_->time()); }

// The first refusal found is returned as the warning text, and an empty string lets the save go
// on. The tuner is checked first, then the preset and the types, then the dates, then the repeat
// rule.
QString BookingEditor::CheckBeforeSave() const {
  const std::string tuner_id = tuner_->Value();
  // Schupo is not a listed tuner, so it is exempt from this check.
  if (tuner_id != kAlertTunerId && !context_.state.Tuner(tuner_id)) {
    return QStringLiteral("Der Tuner \"%1\" ist nicht bekannt!\nBitte wählen Sie einen anderen Tuner aus.")
        .arg(ToQ(tuner_id));
  }
  if (RealTunerChosen() && preset_->currentIndex() < 0) return QStringLiteral("Es wurde kein Preset ausgewählt!");
  if (!tuner_type_.empty() && tuner_type_ != preset_type_) {
    return QStringLiteral("Tuner und Preset sind unterschiedlichen Typs!");
  }

  const int page = pages_->currentIndex();
  const int32_t start_day = DayOfDate(start_date_->date());
  const int32_t end_day = DayOfDate(end_date_->date());
  const double start_time = FractionOfTime(start_time_->time());
  const double end_time = FractionOfTime(end_time_->time());
  const bool unlimited_repeat = unlimited_->isChecked() && page != kOncePage;
  // An end day before the start day is refused unless the booking repeats without limit. On the
  // same day, a start time after the end time is refused only for a once booking of a real tuner.
  // Repeated runs may cross midnight, and an alert stores its start time as its end time.
  if (!unlimited_repeat &&
      (end_day < start_day || (start_day == end_day && tuner_id != kAlertTunerId && page == kOncePage &&
                               start_time > end_time))) {
    return NeverRuns(QStringLiteral("Bitte überprüfen Sie Start- und Enddatum bzw. -zeit!"));
  }

  // What the server would refuse, or accept and delete at once.
  TBooking probe;
  // Checks the rule exactly as StoreInto would store it, without touching the listed booking.
  StoreInto(probe);
  const IntervallRule rule = probe.Intervall().Rule();
  if (rule.type == kWeekly && rule.wdays == 0) {
    return NeverRuns(QStringLiteral("Bitte wählen Sie mindestens einen Wochentag aus!"));
  }
  if (rule.type == kMonthly && rule.months == 0) {
    return NeverRuns(QStringLiteral("Bitte wählen Sie mindestens einen Monat aus!"));
  }
  if (!IsRuleUsable(rule)) return NeverRuns(QStringLiteral("Bitte überprüfen Sie die Wiederholung!"));
  // A booking that deletes itself once expired and has no run left would be removed right after
  // saving.
  if (probe.GetFlag(TBooking::kDeleteExpired)) {
    probe.ComputeNextRun();
    if (!probe.TimeTable().HasRun()) {
      return NeverRuns(QStringLiteral("Sie hat keinen Lauf mehr und würde nach dem Speichern sofort gelöscht.\n"
                                      "Bitte überprüfen Sie Start- und Enddatum bzw. -zeit!"));
    }
  }
  return {};
}

void BookingEditor::StoreInto(TBooking& booking) const {
  const std::string tuner_id = tuner_->Value();
  const double start_time = FractionOfTime(start_time_->time());
  booking.SetText(TElement::kName, FromQ(name_->text()));
  booking.SetInt(TBooking::kStartDate, DayOfDate(start_date_->date()));
  booking.SetInt(TBooking::kEndDate, DayOfDate(end_date_->date()));
  booking.SetLinkId(TBooking::kTunerId, tuner_id);
  booking.SetLinkId(TBooking::kPresetId, preset_->currentIndex() >= 0 ? preset_->Value() : std::string());
  booking.SetText(TElement::kComment, FromQ(comment_->text()));
  booking.SetFlag(TBooking::kActive, active_->isChecked());
  booking.SetFlag(TBooking::kDeleteExpired, delete_expired_->isChecked());
  booking.SetTime(TBooking::kStartTime, start_time);
  // An alert has no end of its own: its end time is stored as its start time.
  booking.SetTime(TBooking::kEndTime, tuner_id == kAlertTunerId ? start_time : FractionOfTime(end_time_->time()));

  // Starts from the booking's own rule, so fields no control sets keep their values.
  IntervallRule rule = booking.Intervall().Rule();
  rule.type = pages_->currentIndex();
  rule.unlimited = unlimited_->isChecked();  // also while the box is hidden
  rule.every_day = every_day_->value();
  rule.every_week = every_week_->value();
  // Cleared before the checked boxes are added, so boxes the operator unticked do not survive from
  // the old rule.
  rule.wdays = 0;
  for (size_t i = 0; i < weekdays_.size(); ++i) {
    if (weekdays_[i]->isChecked()) rule.wdays |= static_cast<uint16_t>(1u << i);
  }
  if (monthly_day_->isChecked()) rule.monthly_type = kDayOfMonth;
  if (monthly_wday_->isChecked()) rule.monthly_type = kNthWeekday;
  rule.day = day_->value();
  // The combo values are the digit strings given to SetEntries, so stoi reads them directly.
  if (which_week_->currentIndex() >= 0) rule.which_week = std::stoi(which_week_->Value());
  if (wday_->currentIndex() >= 0) rule.wday = std::stoi(wday_->Value());
  rule.months = 0;
  for (size_t i = 0; i < months_.size(); ++i) {
    if (months_[i]->isChecked()) rule.months |= static_cast<uint16_t>(1u << i);
  }
  booking.Intervall().SetRule(rule);
}

QCoro::Task<bool> BookingEditor::Apply() {
  FlowGuard flow(*this, busy_);
  // The controls stay disabled until the save ends.
  if (!flow.Started()) co_return false;  // a save or an opening runs
  flow.Disable(this);
  co_return co_await Save();
}

// The request is built from a working copy; the booking in DeskState takes
// the copy's values only when the server took them.
QCoro::Task<bool> BookingEditor::Save() {
  QPointer<BookingEditor> self(this);
  const QString refusal = CheckBeforeSave();
  if (!refusal.isEmpty()) {
    context_.prompts.Warn(refusal);
    co_return false;
  }
  // New, or deleted meanwhile by another operator: created anew. An
  // existing booking is written from the values and the stamp the editor
  // was filled with, whatever the list holds now.
  const bool create = is_new_ || !shown_ || !context_.state.Booking(shown_id_);
  // An existing booking starts from the copy made when it was shown, so it keeps that copy's
  // stamp.
  const std::shared_ptr<TBooking> work = create ? std::make_shared<TBooking>() : CopyOf(*shown_);
  // A new booking gets a random number from 0 to 9999, as text, for its id.
  if (create) work->SetText(TElement::kId, std::to_string(QRandomGenerator::global()->bounded(kMaxBookingId)));
  StoreInto(*work);
  // Kept for TakeWrite after the reply, so DeskState takes exactly what was sent.
  const ItemList properties = work->GetPropertyList();
  const std::string id = work->Id();

  BusyCursor busy;
  const std::optional<Reply> reply = co_await context_.link.ExchangePairs(
      create ? vocab::kCmdAdd : vocab::kCmdWrite,
      Pairs(vocab::kKeyObject, vocab::kObjectBooking, vocab::kKeyObjectId, id), &properties);
  // The editor may be gone after the await; then nothing of it is touched.
  if (!self) co_return false;
  // Releases the busy cursor before any message box opens.
  busy.Release();
  if (!reply || !reply->Succeeded()) {
    context_.show_message("Buchung nicht gespeichert: " + RefusalText(reply));
    // Only a write can conflict with another operator's change; then the current booking replaces
    // the operator's values.
    if (!create && reply && reply->code == kCodeChanged) {
      co_await ShowChangedMeanwhile(id);
      co_return false;
    }
    context_.prompts.Warn(kSaveFailed);
    co_return false;
  }
  // The listed booking takes the stored values and keeps the state the
  // server pushed meanwhile; one deleted meanwhile by another operator is
  // listed anew.
  BookingPtr booking =
      create ? nullptr
             : std::static_pointer_cast<TBooking>(
                   context_.state.TakeWrite(ElementKind::kBooking, id, properties, reply->items));
  // A null result means the booking was deleted meanwhile, or this is a new booking. The saved
  // copy then takes its ids from the reply, gets its next run, and is listed.
  if (!booking) {
    TakeReplyIds(reply->items, *work);
    booking = work;
    booking->ComputeNextRun();
    context_.state.Put(ElementKind::kBooking, booking);
  }
  is_new_ = false;
  apply_->setEnabled(false);
  // Closes the editor; edited_ is cleared there, so the next opening does not ask to save.
  Cancel();
  context_.show_saved(*booking);
  // The list is filtered again before the new booking is selected.
  grid_.FilterList();
  if (create) grid_.SelectElement(booking);
  co_return true;
}

// The operator's values were made on an older state of the booking; they
// give way to the booking as it is now, and a save of it is the operator's
// choice on current values.
QCoro::Task<> BookingEditor::ShowChangedMeanwhile(std::string id) {
  QPointer<BookingEditor> self(this);
  const bool shown = co_await ReadAndShow(std::move(id));
  if (!self) co_return;
  // If the booking cannot be read back, the general save failure is shown instead.
  context_.prompts.Warn(shown ? kChangedMeanwhile : kSaveFailed);
}

// Drops any unsaved edits without asking.
void BookingEditor::Cancel() {
  shown_id_.clear();
  hide();
  edited_ = false;
  grid_.Grid().setFocus();
}

// The grid deletes what is selected: the shown booking is selected first.
QCoro::Task<> BookingEditor::DeleteShown() {
  const BookingPtr booking = context_.state.Booking(shown_id_);
  // A booking that is no longer listed closes the editor.
  if (!booking) {  // deleted meanwhile
    Cancel();
    co_return;
  }
  grid_.SelectElement(booking);
  // Filters can keep the booking out of the list, and then the selection does not reach it, so
  // nothing is deleted.
  if (grid_.CurrentElement() != booking) {
    context_.prompts.Warn(
        QStringLiteral("Die Buchung ist wegen der Filter nicht in der Liste zu sehen und wurde nicht gelöscht."));
    co_return;
  }
  FlowGuard flow(*this, busy_);
  if (!flow.Started()) co_return;
  flow.Disable(this);
  // Holding deleting_ during the grid's delete lets the ElementsDeleted handler close the editor.
  FlowGuard deleting(*this, deleting_);
  co_await grid_.DeleteSelected();
}

}  // namespace korvane
