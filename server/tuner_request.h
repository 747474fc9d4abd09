#pragma once
// TTunerRequest: the steps every tuner property command shares ("get
// ferolo", "set ferolo", "recall ferolo", "get dorvex", "set dorvex"):
// finding the tuner (404) and checking its family (411), reaching it
// (connect: 409 when it cannot be reached, 400 on another failure), the
// tuner state changes that reaching it brings and the error replies with
// the interface's text. It answers and pushes through its CommandRequest,
// so its pushes follow the answer.
//
// The request sees one tuner: FindTuner takes the tuner and its interface
// once, and the whole request talks through that interface, so a tuner
// deleted or written meanwhile stays valid and its old interface open until
// the request ends. No lock is held while the request talks to the tuner.
// What the exchange learnt (values, RDS data, reachability) goes into the
// tuner through TakeIn, and only while the tuner is still reached that way:
// a write that gives the tuner another address, or its deletion, stored
// while the request ran, takes effect for the next request; this one is
// answered as its exchange went, and nothing of it reaches the tuner or is
// pushed.
#include <functional>
#include <string>
#include <string_view>

#include "access/device.h"
#include "model/tuner.h"
#include "model/tuner_properties.h"
#include "server/command_request.h"

namespace korvane {

class TTunerRequest {
 public:
  TTunerRequest(CommandRequest& request, TunerFamily family);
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
  // operation. A tuner that cannot be reached (also one without an
  // interface) enters state 4, pushed once, and is answered 409; another
  // failure is answered 400. A tuner in state 4 that answers again takes
  // its state from its bookings, pushed.
  bool Reach(TBaseDevice& device);

  // Runs `take_in` while the tuner is still listed and reached through the
  // request's interface (TBaseTuner::TakeIn); false when it did not run.
  bool TakeIn(const std::function<void()>& take_in);

  void Answer(int code, const TStringArray& pairs = {}, const ItemList* extra = nullptr) {
    request_.Answer(code, pairs, extra);
  }
  // Answers a failed device operation with the interface's text of
  // `device_code` under "FeroloError" or "DorvexError".
  void AnswerDeviceError(int code, int device_code, TBaseDevice& device);
  void Push(std::string_view name, TStringArray pairs) { request_.Push(name, std::move(pairs)); }

 private:
  void MarkUnreachable();
  void MarkReachable();

  CommandRequest& request_;
  const TunerFamily family_;
  const std::string tuner_id_;
  TunerPtr tuner_;
  InterfacePtr interface_;
};

}  // namespace korvane
