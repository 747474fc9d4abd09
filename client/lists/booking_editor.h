#pragma once
// BookingEditor: the panel pnlBookingSettings under the booking grid, where
// an operator creates a booking or changes one: name, comment, tuner (or
// the pseudo tuner "Schupo", which makes the booking an operator alert),
// preset, first and last day, start and end time, repetition (pages
// "einmalig", "täglich", "wöchentlich", "monatlich"), active, unlimited and
// deleted after its last run. "Übernehmen" stores it with `add` or `write`.
//
// The editor keeps the id of the booking it shows and a copy of the booking
// as it was filled from it, stamp included; the booking itself lives in
// DeskState and may change or go through pushes while the editor is open,
// which the editor's fields do not follow. An apply builds the request from
// that copy and the fields, so the write carries the stamp of the values
// the operator saw: when another operator changed the booking since, the
// server refuses it instead of losing that change, even when the change
// already reached the list. The booking in DeskState changes only when the
// server took the write. After that refusal the operator is told and the
// editor shows the booking as it now is, so a second apply is made from
// current values; any other refusal leaves both the editor's content and
// the list as they were.
//
// Opening (the booking is read anew), saving and deleting await the server
// without holding the window: meanwhile the panel is disabled, the cursor
// shows that the program works, and a second click starts nothing. The
// tuner and preset choices are refilled before they are next shown or
// dropped down after DeskState announced a change of their lists.
//
// Before anything is sent the editor refuses what the server would refuse
// or silently drop: a real tuner without preset, tuner and preset of
// different families, a booking that could never run (end before start, a
// weekly rule without weekday, a monthly rule without month, and with
// "nach Ablauf löschen" a booking without any further run, which the
// server would delete at once), and a tuner that is not (or no longer) in
// the tuner list.
//
// The grid opens the editor (double click, Enter, the pop-up entries this
// editor adds to it) and deletes for its "Löschen" button.
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <string>
#include <vector>

#include "model/element.h"

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTimeEdit;

namespace korvane {

class ClientContext;
class TBooking;
class TGridView;
class ValueTextCombo;

// The entries "<Id>|<Name>" of tuners or presets sorted by name (without
// regard to case); with a type word only the elements of that family.
std::vector<std::string> ElementComboEntries(const std::vector<ElementPtr>& elements,
                                             const std::string& type_word = "");

class BookingEditor : public QWidget {
  Q_OBJECT

 public:
  // The pages of pcBooking, equal to the rule's IntervallType.
  enum Page { kOncePage = 0, kDailyPage = 1, kWeeklyPage = 2, kMonthlyPage = 3 };

  BookingEditor(ClientContext& context, TGridView& grid, QWidget* parent = nullptr);

  // btBookingNewClick: opens the editor on a new booking.
  QCoro::Task<bool> NewBooking();
  // sgBookingsDblClick: opens the editor on the booking with this id.
  QCoro::Task<bool> OpenBooking(std::string id);
  // Asks to save pending changes, then shows the booking with this id, or
  // a new booking when no booking has it. False when the operator cancelled,
  // when the save did not succeed (the editor keeps its content), when the
  // booking could not be read from the server or when another flow of the
  // editor runs.
  QCoro::Task<bool> ConfirmSaveBooking(std::string id);
  // Fills the editor from a booking; `exists`: it is on the server.
  void ShowBooking(const TBooking& booking, bool exists);
  // btBookingApplyClick: the checks, then `add` or `write`. True when the
  // server took the booking (the editor is closed then).
  QCoro::Task<bool> Apply();
  // btBookingCancelClick: closes the editor, dropping its changes.
  void Cancel();
  // btBookingDeleteClick: deletes the shown booking through the grid.
  QCoro::Task<> DeleteShown();
  // The lists were reloaded: the shown content counts as unchanged.
  void ResetEdited() { edited_ = false; }

  bool Edited() const { return edited_; }
  // A flow of the editor (open, save, delete) awaits the server.
  bool IsBusy() const { return busy_; }
  bool IsNew() const { return is_new_; }
  const std::string& ShownId() const { return shown_id_; }  // edBookingId
  // Length of one run in days (FBookingDuration).
  double Duration() const { return duration_; }

 private:
  enum class Sender { kStart, kEnd, kOther };

  void BuildControls();
  QWidget* BuildTexts();
  QWidget* BuildTimes();
  QWidget* BuildRulePages();
  QWidget* BuildMonthlyPage();
  QWidget* BuildButtons();
  void WireGrid();
  void WireEdits();
  void FollowState();
  QCoro::Task<bool> ShowFromServer(std::string id);
  // Reads the listed booking anew and shows it; false when it could not be
  // read (the editor keeps what it showed).
  QCoro::Task<bool> ReadAndShow(std::string id);
  // The checks and the request; the body of Apply.
  QCoro::Task<bool> Save();
  // The server refused the write of the booking `id` as made from an older
  // state of it: the operator is told, and the editor shows it as it is.
  QCoro::Task<> ShowChangedMeanwhile(std::string id);

  // ---- filling ----
  void RefillTunerCombo();
  void RefillPresetCombo();
  void SelectTuner(const std::string& id);
  void SelectFirstPresetOfTunersFamily();
  void OnDropDown(ValueTextCombo& combo);

  // ---- change handlers ----
  void OnBookingChange(Sender sender);
  void MarkBookingEdited();
  void OnTunerChosen();   // cbBookingTunerChange
  void OnPresetChosen();  // cbBookingPresetChange
  void RecordTunerType();
  void RecordPresetType();
  void ApplyEnablingRules();
  void ShowTypeCheck();
  bool TypesMismatch() const;
  bool RealTunerChosen() const;  // a tuner entry, not the pseudo tuner

  // ---- apply ----
  // The message that stops an apply, or an empty text.
  QString CheckBeforeSave() const;
  // The editor's values on `booking`.
  void StoreInto(TBooking& booking) const;

  double StartMoment() const;
  double EndMoment() const;

  ClientContext& context_;
  TGridView& grid_;
  int filling_ = 0;        // > 0 while the program fills the controls
  bool edited_ = false;    // FBookingEdited
  bool is_new_ = true;     // FBookingIsNew
  bool busy_ = false;      // opening, saving or deleting awaits the server
  bool deleting_ = false;  // the grid deletes for btBookingDelete
  // DeskState changed the tuners or presets since the choices were filled.
  bool tuners_stale_ = true;
  bool presets_stale_ = true;
  double duration_ = 0;    // FBookingDuration
  std::string shown_id_;     // edBookingId
  // The shown booking as the editor was filled from it, with its stamp: a
  // write is made from it, never from the listed booking, which pushes may
  // have changed meanwhile.
  std::shared_ptr<const TBooking> shown_;
  std::string tuner_type_;   // edBookingTunerType
  std::string preset_type_;  // edBookingPresetType

  QLineEdit* name_ = nullptr;             // edBookingName
  QCheckBox* active_ = nullptr;           // cbBookingActive
  ValueTextCombo* tuner_ = nullptr;       // cbBookingTuner
  ValueTextCombo* preset_ = nullptr;      // cbBookingPreset
  QLineEdit* comment_ = nullptr;          // edBookingComment
  QDateEdit* start_date_ = nullptr;       // dtBookingStartDate
  QDateEdit* end_date_ = nullptr;         // dtBookingEndDate
  QTimeEdit* start_time_ = nullptr;       // dtBookingStartTime
  QTimeEdit* end_time_ = nullptr;         // dtBookingEndTime
  QCheckBox* unlimited_ = nullptr;        // cbBookingUnlimited
  QTabWidget* pages_ = nullptr;           // pcBooking
  QSpinBox* every_day_ = nullptr;         // seBookingDaily
  QSpinBox* every_week_ = nullptr;        // seBookingWeekly
  std::vector<QCheckBox*> weekdays_;      // cbBookingWeeklyMo .. cbBookingWeeklySu
  std::vector<QCheckBox*> months_;        // cbBookingMonthlyJan .. cbBookingMonthlyDec
  QRadioButton* monthly_day_ = nullptr;   // rbBookingMonthlyDay
  QRadioButton* monthly_wday_ = nullptr;  // rbBookingMonthlyWDay
  QSpinBox* day_ = nullptr;               // seBookingMonthlyDay
  ValueTextCombo* which_week_ = nullptr;  // cbBookingMonthlyWhichWeek
  ValueTextCombo* wday_ = nullptr;        // cbBookingMonthlyWDay
  QCheckBox* delete_expired_ = nullptr;   // cbBookingDeleteExpired
  QLabel* mismatch_ = nullptr;            // lblBookingWarnTypeMismatch
  QPushButton* apply_ = nullptr;          // btBookingApply
  QPushButton* delete_ = nullptr;         // btBookingDelete
  QPushButton* cancel_ = nullptr;         // btBookingCancel
};

}  // namespace korvane
