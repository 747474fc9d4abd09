#pragma once
// The one get and set flow of the tuner property commands ("get ferolo",
// "set ferolo", "get dorvex", "set dorvex") over the family's property
// table (model/tuner_properties.h), and "recall ferolo". Each runs on a
// request whose tuner was found (TTunerRequest::FindTuner) and talks to it
// through the interface taken then, without any lock of the lists.
//
// A get answers from the tuner's value cache (entries younger than
// `max_age` days, any age when negative) unless "Force" is set or the
// tuner is unreachable; else it reads the tuner and caches a single value.
// A set writes "Value", runs the property's follow-ups, caches the value
// as the tuner holds it, answers 200 and pushes "changed". The property's
// tuner preset comes from "PresetId", its audio channel from "Channel".
// What a request learnt is taken into the tuner only while it is reached
// the way the request reached it (tuner_request.h); the answer is always
// that of the request's own exchange.
#include "server/tuner_request.h"

namespace korvane {

void GetTunerProperty(TTunerRequest& request, double max_age);
// The part of a get that needs no tuner traffic: answers 401 or the cached
// value and gives true; false when the tuner must be read (the request is
// then left unanswered for GetTunerProperty).
bool AnswerGetWithoutTuner(TTunerRequest& request, double max_age);
void SetTunerProperty(TTunerRequest& request);
// Loads tuner preset "PresetId" into the live settings; the cached values of
// that preset become the cached live values; pushes "recalled".
void RecallFerolo(TTunerRequest& request);

}  // namespace korvane
