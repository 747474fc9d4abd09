#pragma once
// The FM tuner commands "set ferolo", "get ferolo" and "recall ferolo": the
// property names in the order they are tested, the device operation of each
// and its scope (live settings or a tuner preset chosen by "PresetId"), the
// value cache and the reception follow-ups of a set.
#include "server/tuner_request.h"

namespace korvane {

// Writes "Value" into the property; on success caches the value as the
// tuner holds it, answers 200 and pushes "changed".
void SetFeroloProperty(TTunerRequest& request);
// Answers from the value cache (entries younger than `max_age` days, any age
// when negative) unless "Force" is set or the tuner is unreachable; else
// reads the tuner and caches a single value.
void GetFeroloProperty(TTunerRequest& request, double max_age);
// Loads tuner preset "PresetId" into the live settings; the cached values of
// that preset become the cached live values; pushes "recalled".
void RecallFerolo(TTunerRequest& request);

}  // namespace korvane
