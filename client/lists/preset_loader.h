#pragma once
// Loading a stored preset into the tuners selected in the tree ("Preset in
// Tuner &laden" of the preset list). The preset goes to each selected
// tuner of its family, into the tuner's current settings:
//  - the name and the reception values ("set ferolo" / "set dorvex"), each
//    only when it differs from what the client knows of the tuner or when
//    the client does not know it;
//  - for a satellite preset the audio channels it uses (mode 0 or above):
//    the mode, and for a channel it switches on also level, output and
//    PID, whatever the tuner holds.
// Tuners of the other family are skipped. Before anything is sent the
// tuner page's check runs: a blocked tuner that would change refuses the
// load, a tuner in a booking asks first. The check may open a box, after
// which the preset and the tuners are looked up again by id; what is sent
// is the preset as it was then. The requests go out one after the other,
// each awaited (the window goes on); a tuner removed meanwhile is skipped.
// A refused request keeps the tuner's known value and is shown in the
// status bar.
#include <qcoro/qcorotask.h>

#include <string>

namespace korvane {

class ClientContext;
class TunerView;

QCoro::Task<> LoadPresetIntoTuners(ClientContext& context, TunerView& tuners, std::string preset_id);

}  // namespace korvane
