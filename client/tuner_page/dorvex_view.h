#pragma once
// DorvexView: the satellite panel of the tuner page
// (pnlTunerDorvexMeasurement).
//  - Under "  Tuner-Einstellungen" the reception settings, each edit
//    reported with its property code: name (1, at most 8 characters),
//    frequency (2) and LO frequency (7) in MHz, LNB supply (8; "Universal"
//    shows the polarisation in place of the LO frequency), polarisation
//    (9), demodulator mode (10), rate 1250..50000 kBaud (11), puncture rate
//    (12). A tuner without reception control ("dorvexa") shows a notice in
//    their place.
//  - Under "  aktuelle Audioeinstellungen" the three audio channels on
//    tabs: the "An" box (13), level (14), output (15) and PID (16) of the
//    channel of the shown tab, the services the tuner receives ("PSI"; a
//    chosen service sets the PID), the level bars, and C/N, BER and TS rate
//    (the live display's satellite panels).
// A control shows nothing until the tuner gave its value, and the tab of a
// channel not known shows the channel's number alone.
// Audio edits count only while exactly one satellite tuner is selected; the
// service list takes a pick only while the PID box does, and a picked
// service shows its PID at once.
// Before another tab is shown, a pending edit goes out for the channel it
// was made on. The service list drops down once the services are read; a
// list whose tuner is no longer the selected one when its reply comes is
// dropped.
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <string>

#include "client/core/dorvex_services.h"
#include "client/tuner_page/tuner_family_view.h"

class QLabel;
class QPushButton;
class QRadioButton;
class QTabBar;

namespace korvane {

class AudioOnBox;
class ClientContext;
class FrequencyInput;
class StationNameEdit;
class TDorvexTuner;
class ValueSpinBox;
class ValueTextCombo;

class DorvexView : public TunerFamilyView {
  Q_OBJECT

 public:
  // `measurements`: C/N, BER and TS; `audio_levels`: the level bars
  // (pnlTunerDorvexAudioLevel), shown by the "An" view button.
  DorvexView(ClientContext& context, QWidget* measurements, QWidget* audio_levels, QWidget* parent = nullptr);

  void ShowLive(const TBaseTuner& tuner, int code, bool known) override;
  // Also no services and the audio tabs with their numbers alone.
  void ShowNoValues() override;
  std::optional<std::string> ShownValue(int code) const override;
  void FillWorkPreset(TBasePreset& preset) const override;
  bool QuickFrequencyEntry(int digit) override;

  // pnlTunerDorvexSettingsChange with its children.
  void SetSettingsEnabled(bool enabled);
  // "dorvexa": the notice in place of the reception controls.
  void ShowReceptionNotice(bool notice);

  // The audio channel of the shown tab, 1..3.
  int ShownChannel() const { return shown_channel_; }
  // Shows tab `index` and its channel, without sending anything.
  void SelectTab(int index);
  // The shown channel of the selected tuner into the audio controls.
  void ShowChannel();
  // Reads the services of the selected tuner (forced: past the server's
  // value cache); without one exactly selected satellite tuner the list
  // holds "(unbekannt)" only. Completes when the list is filled or was
  // dropped (a newer read took over).
  QCoro::Task<> ReadServiceIds(bool force);
  // The three tab captions from the selected tuner's channels.
  void UpdateAudioTabCaptions();
  bool AudioViewOn() const;
  // "Als Preset &speichern..." (save_as_preset.h runs it).
  QPushButton* SaveAsButton() const { return save_as_; }
  const ServiceNames& Services() const { return service_names_; }

 private:
  QWidget* BuildReception();
  QWidget* BuildNotice();
  QWidget* BuildAudio(QWidget* audio_levels);
  TDorvexTuner* SelectedSatellite() const;
  // The control of `code` shows the tuner's Live value (audio: of the shown
  // channel); nothing without a tuner.
  void ShowValue(int code, const TDorvexTuner* tuner);
  // The service list holds "(unbekannt)" alone; a read under way is
  // dropped.
  void ForgetServices();
  // Polarisation for "Universal", else the LO frequency.
  void ShowLnbChoice();
  // Level, output, PID and the service list take values only while the
  // channel is on; the service list not while the operator waits for it.
  void EnableAudioValues();
  void SelectServiceOfPid();
  void OnTabChanged(int index);
  void OnAudioEdit(int code);
  void OnServiceChosen(int index);
  // The drop-down (drop_down) or the refresh button: the services are read
  // first, forced, when no list was read for the shown tuner.
  QCoro::Task<> ReadServicesForOperator(bool drop_down);

  ClientContext& context_;
  QWidget* settings_ = nullptr;  // pnlTunerDorvexSettingsChange
  QWidget* notice_ = nullptr;    // pnlTunerDorvexSettingsDorvexADummy
  StationNameEdit* name_ = nullptr;
  FrequencyInput* frequency_ = nullptr;
  FrequencyInput* lo_frequency_ = nullptr;
  QLabel* lo_label_ = nullptr;
  ValueTextCombo* lnb_ = nullptr;
  QLabel* polarisation_label_ = nullptr;
  ValueTextCombo* polarisation_ = nullptr;
  ValueTextCombo* demod_mode_ = nullptr;
  ValueSpinBox* demod_rate_ = nullptr;
  ValueTextCombo* puncture_rate_ = nullptr;

  QTabBar* tabs_ = nullptr;
  AudioOnBox* audio_on_ = nullptr;
  ValueSpinBox* level_ = nullptr;
  ValueTextCombo* out_ = nullptr;
  ValueSpinBox* pid_ = nullptr;
  class ServiceCombo;
  ServiceCombo* services_ = nullptr;
  QPushButton* services_refresh_ = nullptr;
  QRadioButton* view_off_ = nullptr;
  QRadioButton* view_on_ = nullptr;
  QWidget* audio_levels_ = nullptr;
  QPushButton* save_as_ = nullptr;

  int shown_channel_ = 1;
  bool service_list_read_ = false;  // a list with at least one service is shown
  bool reading_for_operator_ = false;  // the operator waits for the list
  uint64_t service_read_ = 0;       // the newest read of the service list
  ServiceNames service_names_;
};

}  // namespace korvane
