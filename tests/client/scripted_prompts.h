#pragma once
// ScriptedPrompts: message boxes for tests. Every text shown is recorded;
// questions take their answers from a queue (empty queue: No / Cancel).
#include <QString>

#include <deque>
#include <string>
#include <vector>

#include "client/user_prompts.h"

namespace korvane::test {

class ScriptedPrompts : public UserPrompts {
 public:
  std::vector<std::string> shown;  // "warn: ...", "inform: ...", "ask: ..."
  std::deque<PromptAnswer> answers;

  void Warn(const QString& text) override { shown.push_back("warn: " + text.toStdString()); }
  void Inform(const QString& text) override { shown.push_back("inform: " + text.toStdString()); }
  PromptAnswer AskYesNo(const QString& text) override {
    shown.push_back("ask: " + text.toStdString());
    return Next(PromptAnswer::kNo);
  }
  PromptAnswer AskYesNoCancel(const QString& text) override {
    shown.push_back("ask: " + text.toStdString());
    return Next(PromptAnswer::kCancel);
  }

 private:
  PromptAnswer Next(PromptAnswer otherwise) {
    if (answers.empty()) return otherwise;
    PromptAnswer answer = answers.front();
    answers.pop_front();
    return answer;
  }
};

}  // namespace korvane::test
