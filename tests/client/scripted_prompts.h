#pragma once
// ScriptedPrompts: message boxes for view logic without a screen. Every box
// is recorded; questions get the scripted answer.
#include <QString>

#include <vector>

#include "client/user_prompts.h"

namespace korvane::test {

class ScriptedPrompts : public UserPrompts {
 public:
  std::vector<QString> warnings;
  std::vector<QString> infos;
  std::vector<QString> questions;
  PromptAnswer answer = PromptAnswer::kYes;

  void Warn(const QString& text) override { warnings.push_back(text); }
  void Inform(const QString& text) override { infos.push_back(text); }
  PromptAnswer AskYesNo(const QString& text) override {
    questions.push_back(text);
    return answer;
  }
  PromptAnswer AskYesNoCancel(const QString& text) override {
    questions.push_back(text);
    return answer;
  }
};

}  // namespace korvane::test
