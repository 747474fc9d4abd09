/*
 * Carries out the steps that tuner property commands share. FindTuner fixes the tuner and its
 * interface for the whole request, and Reach connects and records whether the tuner answered.
 * Conclude hands the findings and the answer lines to the take-in in one call.
 */
#include "server/tuner_request.h"

#include "model/interface_errors.h"
#include "model/global_lists.h"
#include "protocol/line_format.h"
#include "protocol/vocabulary.h"

namespace korvane {

TTunerRequest::TTunerRequest(CommandRequest& request, TunerFamily family, TunerTakeIn& take_in)
    : request_(request), family_(family), take_in_(take_in), tuner_id_(request.ParamLower(vocab::kKeyTunerId)) {}

bool TTunerRequest::FindTuner() {
  tuner_ = std::dynamic_pointer_cast<TBaseTuner>(FindElement(tuner_id_, Tuners));
  if (!tuner_) {
    Answer(kCodeNotFound);
    return false;
  }
  const bool ferolo = dynamic_cast<TFeroloTuner*>(tuner_.get()) != nullptr;
  // The tuner's class must match the command's family both ways: a Ferolo tuner under a dorvex
  // command, or any other tuner under a ferolo command, gets 411.
  if (ferolo != (family_ == TunerFamily::kFerolo)) {
    Answer(kCodeWrongTunerType);
    return false;
  }
  interface_ = tuner_->GetInterface();
  return true;
}

bool TTunerRequest::Reach(TBaseDevice& device, TunerFindings& findings) {
  const int code = device.Connect();
  if (IsUnreachableCode(code)) {
    findings.Reached(false);
    Conclude(findings, kCodeNoSuchTuner);
    return false;
  }
  // Any other failure is answered without taking the findings in, so nothing of it reaches the
  // tuner.
  if (code != kErrSuccess) {
    Answer(kCodeUnknownError);
    return false;
  }
  findings.Reached(true);
  return true;
}

void TTunerRequest::Conclude(const TunerFindings& findings, int code, const TStringArray& pairs,
                             const ItemList* extra) {
  take_in_.TakeIn(tuner_, interface_.get(), findings, request_.AnswerLines(code, pairs, extra));
}

void TTunerRequest::ConcludeDeviceError(const TunerFindings& findings, int code, int device_code,
                                        TBaseDevice& device) {
  const std::string_view key = family_ == TunerFamily::kFerolo ? vocab::kKeyFeroloError : vocab::kKeyDorvexError;
  Conclude(findings, code, Pairs(key, device.GetErrorText(device_code)));
}

}  // namespace korvane
