#pragma once
// The satellite tuner commands "set dorvex" and "get dorvex": the property
// names in the order they are tested, the device operation of each, the
// audio channel of the "audio ..." properties, the value cache and the
// reception follow-up of a set.
#include "server/tuner_request.h"

namespace korvane {

// Writes "Value" into the property (for the audio properties of channel
// "Channel"); on success caches the value as the tuner holds it, answers
// 200 and pushes "changed".
void SetDorvexProperty(TTunerRequest& request);
// As GetFeroloProperty, with the channel in place of the tuner preset.
void GetDorvexProperty(TTunerRequest& request, double max_age);

}  // namespace korvane
