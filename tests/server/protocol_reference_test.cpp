// The protocol reference (docs/protocol.md) names every command word,
// push name and server setting of the vocabulary (protocol/vocabulary.h,
// read as text, so a word added there without a line in the reference
// fails here) and every tuner property of both families.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "model/tuner_properties.h"
#include "support/temp_dir.h"

namespace korvane {
namespace {

const std::string kReference = std::string(KORVANE_SOURCE_DIR) + "/docs/protocol.md";
const std::string kVocabulary = std::string(KORVANE_SOURCE_DIR) + "/protocol/vocabulary.h";

// The values of the vocabulary's constants whose names begin with `prefix`
// ("kCmd": kCmdAdd = "add", ...).
std::vector<std::string> VocabularyWords(const std::string& prefix) {
  const std::string text = test::TempDir::ReadFile(kVocabulary);
  const std::regex constant("std::string_view " + prefix + R"re(\w+ = "([^"]+)")re");
  std::vector<std::string> words;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), constant); it != std::sregex_iterator(); ++it) {
    words.push_back((*it)[1]);
  }
  return words;
}

bool Names(const std::string& reference, const std::string& word) {
  return reference.find("`" + word + "`") != std::string::npos;
}

TEST(ProtocolReference, NamesEveryCommandPushAndSetting) {
  const std::string reference = test::TempDir::ReadFile(kReference);
  const struct {
    const char* prefix;
    size_t at_least;
  } kinds[] = {{"kCmd", 19}, {"kPush", 10}, {"kSystem", 5}};
  for (const auto& kind : kinds) {
    const std::vector<std::string> words = VocabularyWords(kind.prefix);
    EXPECT_GE(words.size(), kind.at_least) << kind.prefix << ": the vocabulary was not read";
    for (const std::string& word : words) EXPECT_TRUE(Names(reference, word)) << word;
  }
}

TEST(ProtocolReference, NamesEveryTunerProperty) {
  const std::string reference = test::TempDir::ReadFile(kReference);
  for (TunerFamily family : {TunerFamily::kFerolo, TunerFamily::kDorvex}) {
    for (const TunerProperty& property : TunerProperties(family)) {
      EXPECT_TRUE(Names(reference, std::string(property.name))) << property.name;
    }
  }
}

}  // namespace
}  // namespace korvane
