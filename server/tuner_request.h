#pragma once
// TTunerRequest: the steps every tuner property command shares ("get
// ferolo", "set ferolo", "recall ferolo", "get dorvex", "set dorvex"):
// finding the tuner (404) and checking its family (411), reaching it
// (connect: 409 when it cannot be reached, 400 on another failure), the
// tuner state changes that reaching it brings and the error replies with
// the interface's text. It answers and pushes through its CommandRequest,
// so its pushes follow the answer.
//
// The request keeps its own reference to the tuner for its whole run, so a
// tuner deleted meanwhile stays valid until the request ends.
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

  // The tuner of "TunerId" in Tuners; answers 404 or 411 and gives false
  // when there is none or it is of the other family.
  bool FindTuner();
  const TunerPtr& Tuner() const { return tuner_; }

  // Opens the tuner's interface and switches it to remote operation. A
  // tuner that cannot be reached (also one without an interface) enters
  // state 4, pushed once, and is answered 409; another failure is answered
  // 400. A tuner in state 4 that answers again takes its state from its
  // bookings, pushed.
  bool Reach(TBaseDevice& device);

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
};

}  // namespace korvane
