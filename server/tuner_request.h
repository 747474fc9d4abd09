#pragma once
// TTunerRequest: the steps every tuner property command shares ("get
// ferolo", "set ferolo", "recall ferolo", "get dorvex", "set dorvex"):
// finding the tuner (404) and checking its family (411), reaching it
// (connect: 409 when it cannot be reached, 400 on another failure), the
// error replies with the interface's text, and the conclusion: the answer,
// then what the exchange learnt taken into the tuner with its pushes.
//
// The request sees one tuner: FindTuner takes the tuner and its interface
// once, and the whole request talks through that interface, so a tuner
// deleted or written meanwhile stays valid and its old interface open until
// the request ends. No lock is held while the request talks to the tuner.
// What the exchange learnt is gathered as a value (TunerFindings) and taken
// in once, at the end, through the service's TunerTakeIn: only while the
// tuner is still listed and reached that way, each part against the tuner
// as it is then. A write that gives the tuner another address, or its
// deletion, stored while the request ran, takes effect for the next
// request; this one is answered as its exchange went, and nothing of it
// reaches the tuner or is pushed.
#include <string>
#include <string_view>

#include "access/device.h"
#include "model/tuner.h"
#include "model/tuner_properties.h"
#include "server/command_request.h"
#include "server/tuner_findings.h"
#include "server/tuner_take_in.h"

namespace korvane {

class TTunerRequest {
 public:
  TTunerRequest(CommandRequest& request, TunerFamily family, TunerTakeIn& take_in);
  TTunerRequest(const TTunerRequest&) = delete;
  TTunerRequest& operator=(const TTunerRequest&) = delete;

  const CommandRequest& Request() const { return request_; }
  TunerFamily Family() const { return family_; }
  // The request's "TunerId", lower case.
  const std::string& TunerId() const { return tuner_id_; }

  // The tuner of "TunerId" in Tuners and the interface the request talks
  // through; answers 404 or 411 and gives false when there is none or it is
  // of the other family.
  bool FindTuner();
  const TunerPtr& Tuner() const { return tuner_; }
  const InterfacePtr& Interface() const { return interface_; }

  // Opens the request's interface and switches the tuner to remote
  // operation; `findings` learn whether the tuner answered. A tuner that
  // cannot be reached (also one without an interface) is concluded 409,
  // another failure answered 400; false then.
  bool Reach(TBaseDevice& device, TunerFindings& findings);

  // An answer before the tuner was talked to (404, 411, 401, a cached value).
  void Answer(int code, const TStringArray& pairs = {}, const ItemList* extra = nullptr) {
    request_.Answer(code, pairs, extra);
  }
  // Answers, then takes the findings in (tuner_take_in.h): the answer goes
  // out first, the pushes of the take-in after it.
  void Conclude(const TunerFindings& findings, int code, const TStringArray& pairs = {},
                const ItemList* extra = nullptr);
  // Concludes a failed device operation with the interface's text of
  // `device_code` under "FeroloError" or "DorvexError".
  void ConcludeDeviceError(const TunerFindings& findings, int code, int device_code, TBaseDevice& device);

 private:
  CommandRequest& request_;
  const TunerFamily family_;
  TunerTakeIn& take_in_;
  const std::string tuner_id_;
  TunerPtr tuner_;
  InterfacePtr interface_;
};

}  // namespace korvane
