#pragma once
// TreeClient: the tuner tree as an operator program uses it, without the
// rest of the main window: a real link to the test's tunerhub, the reload
// that feeds the tree, scripted message boxes, and a record of what the
// tree told the tuner view and the status bar.
#include <QCoreApplication>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "client/client_context.h"
#include "client/reload.h"
#include "client/tcp_server_link.h"
#include "client/tuner_tree.h"
#include "model/global_lists.h"
#include "platform/item_list.h"
#include "protocol/vocabulary.h"
#include "tests/client/scripted_prompts.h"

namespace korvane::test {

// What the reload tells the views, for the tree only.
class TreeViews : public ElementViews {
 public:
  explicit TreeViews(TunerTree& tree) : tree_(tree) {}
  void AddTunerNode(const TunerPtr& tuner) override { tree_.AddTunerNode(tuner); }
  void RemoveTunerNode(const TunerPtr& tuner) override { tree_.RemoveTunerNode(tuner); }
  void TunerChanged(const TunerPtr& tuner) override { tree_.TunerChanged(tuner); }
  void SetTunerState(const TunerPtr& tuner, int state) override { tree_.SetTunerState(tuner, state); }
  void TunerListReloaded() override { tree_.SortAndExpand(); }

 private:
  TunerTree& tree_;
};

class TreeClient {
 public:
  explicit TreeClient(uint16_t port) {
    TcpServerLink::Handlers handlers;
    handlers.connected = [this] { reload.FullReload(); };
    handlers.push = [this](const ItemList& push) { reload.HandlePush(push); };
    link.SetHandlers(handlers);
    context.updating = false;
    context.show_message = [this](const std::string& text) { messages.push_back(text); };
    context.show_saved = [this](const TElement& element) { saved.push_back(element.Id()); };
    QObject::connect(&tree, &TunerTree::SelectionChanging, [this] { told.push_back("changing"); });
    QObject::connect(&tree, &TunerTree::SelectionChanged, [this] { told.push_back("changed"); });
    QObject::connect(&tree, &TunerTree::ShownTunerStateChanged,
                     [this](const TunerPtr& tuner) { told.push_back("state " + tuner->Id()); });
    tree.resize(280, 400);
    tree.show();
    link.Start("127.0.0.1", port);
  }

  // Runs the event loop and the connection timer until `done`, at most 15 s.
  template <typename Done>
  bool PumpUntil(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      link.TickNow();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }
  // Applies every push the server sent this client before now, so a test
  // can see that a push changed nothing (no second node) without waiting a
  // fixed time: the server writes its lines in order, so the reply of a
  // request comes after them, and the link queues the pushes it reads on
  // the way; then the connection timer hands the queue out.
  bool ApplyPushesSoFar() {
    ItemList tuners;
    tuners.SetValue(vocab::kKeyObject, vocab::kObjectTuner);
    if (!link.SendAndWait(vocab::kCmdGetIds, &tuners)) return false;
    return PumpUntil([&] { return link.QueuedPushes() == 0; });
  }

  TunerPtr Tuner(const std::string& id) const {
    return std::dynamic_pointer_cast<TBaseTuner>(FindElement(id, Tuners));
  }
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

  TcpServerLink link;
  TSettings settings;
  ScriptedPrompts prompts;
  ClientContext context{link, settings, prompts};
  TunerTree tree{context};
  TreeViews views{tree};
  Reload reload{context, views};
  std::vector<std::string> messages;  // status bar
  std::vector<std::string> saved;     // "gespeichert" status
  std::vector<std::string> told;       // what the tuner view was told
};

}  // namespace korvane::test
