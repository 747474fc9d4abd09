#pragma once
// LiveDisplay: the live values of the one selected tuner, polled through
// the server every `display` seconds (tTunerDisplayTimer) while the tuner
// page is in front and shows the tuner's current settings. Every read is
// forced past the server's value cache.
//  - FM: the RDS data (TA, TP, stereo and music flags, PI, programme type,
//    PS, radio text, date, time), signal strength, PFC filter and, as
//    chosen, the audio levels (PPM) or the MPX deviation as bars.
//  - Satellite: C/N, bit error rate, transport stream rate and, with the
//    level view on, the audio volume of the shown channel.
// A poll never overlaps the next one: a tick that comes while a poll
// awaits its replies asks nothing. The first request of a poll without a
// reply ends it (the FM display keeps what it showed, the satellite C/N,
// BER and TS panels go empty); replies that come after the display was
// switched off or another tuner was selected are dropped.
//
// The display builds its panels; the family views place them.
#include <QObject>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <string>

class QButtonGroup;
class QLabel;
class QProgressBar;
class QRadioButton;
class QTimer;
class QWidget;

namespace korvane {

class ClientContext;
class TDorvexTuner;
class TFeroloTuner;
class TRds;

class LiveDisplay : public QObject {
  Q_OBJECT

 public:
  // What the tuner page tells the display at every tick.
  struct Source {
    // The page is in front and shows one tuner's current settings.
    std::function<bool()> may_poll = [] { return false; };
    // The satellite audio channel of the shown tab (1..3) and whether its
    // level view is on.
    std::function<int()> audio_channel = [] { return 1; };
    std::function<bool()> audio_view_on = [] { return false; };
  };

  // The panels are made as children of `panel_parent` until a view takes
  // them into its layout.
  LiveDisplay(ClientContext& context, QWidget* panel_parent);

  void SetSource(Source source) { source_ = std::move(source); }

  QWidget* FeroloPanel() const { return ferolo_panel_; }
  QWidget* DorvexMeasurements() const { return dorvex_measurements_; }
  QWidget* DorvexAudioLevels() const { return dorvex_levels_; }  // pnlTunerDorvexAudioLevel

  QTimer* Timer() const { return timer_; }  // tTunerDisplayTimer
  void SetEnabled(bool on);
  void SetIntervalSeconds(int seconds);

  // One tick: a poll of the selected tuner when the source allows it.
  // Completes when the poll's replies are in (at once when it asks nothing).
  QCoro::Task<> Poll();
  bool Polling() const { return polling_; }
  // Empties the RDS display and the selected FM tuner's copy of the RDS
  // data (its old station's texts must not come back).
  void ClearRdsDisplay();
  // The display is to show the tuner `id`: what it showed of another tuner
  // goes (measurements, levels, RDS), and each value shows when the tuner
  // gives it.
  void ShowTuner(const std::string& id);

 private:
  void BuildFeroloPanel(QWidget* parent);
  void BuildDorvexPanels(QWidget* parent);
  QCoro::Task<> PollFerolo(std::string id, uint64_t poll);
  QCoro::Task<> PollDorvex(std::string id, uint64_t poll);
  // The selected tuner of the poll, while the poll is still wanted.
  template <typename Tuner>
  Tuner* PolledTuner(const std::string& id, uint64_t poll) const;
  void ShowRds(const TRds& rds);
  void EmptyRdsPanels();
  void EmptyMeasurements();
  void SetRdsFlag(QLabel* panel, int value);
  void ShowFeroloLevelView();
  void EmptyDorvexPanels();

  ClientContext& context_;
  Source source_;
  QTimer* timer_ = nullptr;
  bool polling_ = false;
  uint64_t poll_generation_ = 0;  // switching the display off drops the poll under way
  std::string shown_id_;          // the tuner whose values the panels show

  QWidget* ferolo_panel_ = nullptr;
  QLabel* signal_strength_ = nullptr;
  QLabel* pfc_ = nullptr;
  QRadioButton* view_off_ = nullptr;
  QRadioButton* view_audio_ = nullptr;
  QRadioButton* view_mpx_ = nullptr;
  QWidget* audio_level_panel_ = nullptr;  // pnlTunerFeroloAudioLevel
  QProgressBar* audio_left_ = nullptr;
  QProgressBar* audio_right_ = nullptr;
  QWidget* mpx_panel_ = nullptr;  // pnlTunerFeroloMpxLevel
  QProgressBar* mpx_ = nullptr;
  QLabel* rds_tp_ = nullptr;
  QLabel* rds_ta_ = nullptr;
  QLabel* rds_di_ = nullptr;
  QLabel* rds_ms_ = nullptr;
  QLabel* rds_pi_ = nullptr;
  QLabel* rds_pty_ = nullptr;
  QLabel* rds_ps_ = nullptr;
  QLabel* rds_date_ = nullptr;
  QLabel* rds_time_ = nullptr;
  QLabel* rds_rt_ = nullptr;

  QWidget* dorvex_measurements_ = nullptr;
  QLabel* c_to_n_ = nullptr;
  QLabel* ber_ = nullptr;
  QLabel* ts_rate_ = nullptr;
  QWidget* dorvex_levels_ = nullptr;
  QProgressBar* volume_left_ = nullptr;
  QProgressBar* volume_right_ = nullptr;
};

}  // namespace korvane
