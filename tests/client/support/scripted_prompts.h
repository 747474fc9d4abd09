#pragma once
// ScriptedPrompts: message boxes for tests. Every text shown is recorded,
// in order in `shown` ("warn: ...", "inform: ...", "ask: ...") and by kind;
// questions take their answers from a queue (empty queue: No / Cancel).
#include <QString>

#include <deque>
#include <string>
#include <vector>

#include "client/core/user_prompts.h"

namespace korvane::test {

class ScriptedPrompts : public UserPrompts {
 public:
  std::vector<std::string> shown;
  std::vector<QString> warnings;
  std::vector<QString> infos;
  std::vector<QString> questions;
  std::deque<PromptAnswer> answers;

  void Warn(const QString& text) override {
    shown.push_back("warn: " + text.toStdString());
    warnings.push_back(text);
  }
  void Inform(const QString& text) override {
    shown.push_back("inform: " + text.toStdString());
    infos.push_back(text);
  }
  PromptAnswer AskYesNo(const QString& text) override {
    Asked(text);
    return Next(PromptAnswer::kNo);
  }
  PromptAnswer AskYesNoCancel(const QString& text) override {
    Asked(text);
    return Next(PromptAnswer::kCancel);
  }

 private:
  void Asked(const QString& text) {
    shown.push_back("ask: " + text.toStdString());
    questions.push_back(text);
  }
  PromptAnswer Next(PromptAnswer otherwise) {
    if (answers.empty()) return otherwise;
    PromptAnswer answer = answers.front();
    answers.pop_front();
    return answer;
  }
};

}  // namespace korvane::test
