#pragma once
// ClientContext: what the parts of the operator program share, handed to
// each of them: the server link, the client's copies of the elements
// (DeskState), the settings, the message boxes and the tuners selected in
// the tree. A part that awaits a reply or opens a modal box keeps ids, not
// elements, and finds them again in the state afterwards.
#include <functional>
#include <string>
#include <vector>

#include "client/core/client_settings.h"
#include "model/tuner.h"

namespace korvane {

class DeskState;
class ServerLink;
class UserPrompts;
class TElement;

class ClientContext {
 public:
  ClientContext(ServerLink& link, DeskState& state, TSettings& settings, UserPrompts& prompts)
      : link(link), state(state), settings(settings), prompts(prompts) {}

  ServerLink& link;
  DeskState& state;
  TSettings& settings;
  UserPrompts& prompts;

  // The tuners selected in the tree, in selection order, never of both
  // families.
  std::vector<TunerPtr> selected_tuners;
  // The one selected tuner, or null when none or several are selected.
  TunerPtr SingleSelectedTuner() const {
    return selected_tuners.size() == 1 ? selected_tuners.front() : nullptr;
  }
  TunerPtr FirstSelectedTuner() const { return selected_tuners.empty() ? nullptr : selected_tuners.front(); }
  void Deselect(const TunerPtr& tuner) { std::erase(selected_tuners, tuner); }

  // True while the main window is built and while the tuner page loads:
  // edits made by the program are not sent.
  bool updating = true;
  // The window is closing: timers and handlers do nothing.
  bool closing = false;

  // Status bar: "<kind> gespeichert (<id>)" after a save, and other short
  // messages (a refused change). Set by the main window.
  std::function<void(const TElement&)> show_saved = [](const TElement&) {};
  std::function<void(const std::string&)> show_message = [](const std::string&) {};
};

}  // namespace korvane
