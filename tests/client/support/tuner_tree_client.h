#pragma once
// TreeClient: the tuner tree as an operator program uses it, without the
// rest of the main window: a real link to the test's tunerhub, the reload
// and push handling that feed the tree, scripted message boxes, and a
// record of what the tree told the tuner view and the status bar.
#include <QCoreApplication>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "client/core/client_context.h"
#include "client/tree/tuner_tree.h"
#include "model/global_lists.h"
#include "protocol/vocabulary.h"
#include "tests/client/support/desk_core.h"
#include "tests/client/support/scripted_prompts.h"

namespace korvane::test {

// Writes down what the tree tells the tuner view: "changing", "changed",
// "state <id>".
inline void RecordTreeNews(TunerTree& tree, std::vector<std::string>& told) {
  QObject::connect(&tree, &TunerTree::SelectionChanging, [&told] { told.push_back("changing"); });
  QObject::connect(&tree, &TunerTree::SelectionChanged, [&told] { told.push_back("changed"); });
  QObject::connect(&tree, &TunerTree::ShownTunerStateChanged,
                   [&told](const TunerPtr& tuner) { told.push_back("state " + tuner->Id()); });
}

class TreeClient {
 public:
  explicit TreeClient(uint16_t port) {
    context.updating = false;
    context.show_message = [this](const std::string& text) { messages.push_back(text); };
    context.show_saved = [this](const TElement& element) { saved.push_back(element.Id()); };
    RecordTreeNews(tree, told);
    tree.resize(280, 400);
    tree.show();
    link.Start("127.0.0.1", port);
  }

  // Runs the event loop and the connection timer until `done`, at most a
  // minute.
  template <typename Done>
  bool PumpUntil(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      link.TickNow();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }
  // Lets every push the server sent so far be applied. The server queues a
  // reply behind the pushes it sent before, so once a reply is in, the
  // pushes before it are too; then the push handler works them off.
  bool Settle() {
    auto answered = std::make_shared<bool>(false);
    QCoro::connect(link.SendAndWait(std::string(vocab::kCmdGetIds), ItemList{"Object=tuner"}), &tree,
                   [answered](const std::optional<ItemList>&) { *answered = true; });
    return PumpUntil([&] {
      return *answered && link.QueuedPushes() == 0 && core.pushes.ReadsOutstanding() == 0 && !core.reload.Running();
    });
  }

  // What the tuner view was told of the selection, without the news of
  // states (which the server's polls bring at their own time).
  std::vector<std::string> SelectionTold() const {
    std::vector<std::string> selection;
    for (const std::string& text : told) {
      if (text.rfind("state ", 0) != 0) selection.push_back(text);
    }
    return selection;
  }

  TunerPtr Tuner(const std::string& id) const { return core.state.Tuner(id); }
  QTreeWidgetItem* Node(const std::string& id) const { return tree.FindTunerNode(Tuner(id)); }
  std::vector<std::string> SelectedIds() const {
    std::vector<std::string> ids;
    for (const TunerPtr& tuner : context.selected_tuners) ids.push_back(tuner->Id());
    return ids;
  }
  // The texts of the nodes under a family root, in tree order.
  std::vector<std::string> NodeTexts(TunerTree::Family family) const {
    std::vector<std::string> texts;
    if (QTreeWidgetItem* root = tree.FamilyRoot(family)) {
      for (int i = 0; i < root->childCount(); ++i) texts.push_back(root->child(i)->text(0).toStdString());
    }
    return texts;
  }

  DeskCore core;
  TcpServerLink& link = core.link;
  TSettings settings;
  ScriptedPrompts prompts;
  ClientContext context{link, core.state, settings, prompts};
  TunerTree tree{context};
  std::vector<std::string> messages;  // status bar
  std::vector<std::string> saved;     // "gespeichert" status
  std::vector<std::string> told;       // what the tuner view was told
};

}  // namespace korvane::test
