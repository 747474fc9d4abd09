#pragma once
// TfrmSettings: the settings dialog ("Einstellungen"): the list colours,
// the times, the fonts, five settings of the server and the alert sound.
// It is filled once, from the settings record and the server's settings
// as read, and shows its first page; TakeOver and EditedServerSettings
// hand the operator's choices back after OK. The dialog itself changes
// nothing outside it (the settings flow does, settings_flow.h).
//
// Every control carries the name the system gives it (pnlColorRunning,
// udTimeDisplay, edSystemPort, feMiscSchupoFile, ...), so tests find it.
#include <QDialog>

#include <functional>

#include "client/core/client_settings.h"
#include "client/core/server_settings.h"

class QCheckBox;
class QLineEdit;
class QSpinBox;
class QTabWidget;

namespace korvane {

class ColorPanel;
class FontPanel;
class UserPrompts;

class TfrmSettings : public QDialog {
  Q_OBJECT

 public:
  // Plays the alert with the given sound file as a test ("Schupo Testen").
  using SchupoTest = std::function<void(const QString& file)>;

  enum Page { kColorPage, kTimePage, kFontPage, kSystemPage, kMiscPage };

  // Ranges of the server's settings in the dialog.
  static constexpr IntRange kPrepareTimeRange{10, 3600};      // s
  static constexpr IntRange kTcpPortRange{1, 65535};
  static constexpr IntRange kPollDelayRange{500, 9999};       // ms
  static constexpr IntRange kCachingTimeRange{0, 32767};      // min
  static constexpr IntRange kSnmpTimeoutRange{500, 9999};     // ms
  // The caching time shown while it is unlimited.
  static constexpr int kCachingTimeShownWhenUnlimited = 60;

  TfrmSettings(const TSettings& settings, const ServerSettings& server, UserPrompts& prompts,
               SchupoTest test_schupo, QWidget* parent = nullptr);

  // The server's settings as the dialog showed them when it was filled
  // (clamped into its ranges), and as they stand now. An unlimited caching
  // time reads -1.
  const ServerSettings& ShownServerSettings() const { return shown_; }
  ServerSettings EditedServerSettings() const;

  // Colours, times, fonts, the sound file and the preset flag into the
  // record, as OK takes them over.
  void TakeOver(TSettings& settings) const;

  // OK: only with a port of 1 to 65535; otherwise the operator is told and
  // the dialog stays open.
  void accept() override;

 private:
  QWidget* BuildColorPage(const TSettings& settings);
  QWidget* BuildTimePage(const TSettings& settings);
  QWidget* BuildFontPage(const TSettings& settings);
  QWidget* BuildSystemPage(const ServerSettings& server);
  QWidget* BuildMiscPage(const TSettings& settings);
  ColorPanel* AddColorPanel(const char* name, const QString& caption, WinColor color);
  QSpinBox* AddSpin(const char* name, IntRange range, int value, const QString& suffix);
  void ChooseSoundFile();
  QString SoundFileToPlay() const;
  bool PortIsValid() const;

  UserPrompts& prompts_;
  SchupoTest test_schupo_;
  ServerSettings shown_;
  QTabWidget* pages_ = nullptr;

  ColorPanel* running_ = nullptr;
  ColorPanel* running_hi_ = nullptr;
  ColorPanel* conflict_high_ = nullptr;
  ColorPanel* conflict_high_hi_ = nullptr;
  ColorPanel* conflict_low_ = nullptr;
  ColorPanel* conflict_low_hi_ = nullptr;
  ColorPanel* inactive_text_ = nullptr;
  ColorPanel* preset_ferolo_ = nullptr;
  ColorPanel* preset_ferolo_hi_ = nullptr;
  ColorPanel* preset_dorvex_ = nullptr;
  ColorPanel* preset_dorvex_hi_ = nullptr;
  QCheckBox* overlay_ = nullptr;

  QSpinBox* display_ = nullptr;
  QSpinBox* rds_part_ = nullptr;
  QSpinBox* ferolo_poll_ = nullptr;
  QSpinBox* rds_full_ = nullptr;
  QSpinBox* transmit_delay_ = nullptr;
  QSpinBox* default_booking_ = nullptr;

  FontPanel* list_font_ = nullptr;
  FontPanel* print_font_ = nullptr;
  FontPanel* print_header_font_ = nullptr;
  FontPanel* print_footer_font_ = nullptr;

  QSpinBox* prepare_time_ = nullptr;
  QLineEdit* port_ = nullptr;
  QSpinBox* poll_delay_ = nullptr;
  QSpinBox* caching_time_ = nullptr;
  QCheckBox* caching_unlimited_ = nullptr;
  QSpinBox* snmp_timeout_ = nullptr;

  QLineEdit* sound_file_ = nullptr;
  QCheckBox* show_tuner_presets_ = nullptr;
};

}  // namespace korvane
