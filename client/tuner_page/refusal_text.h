#pragma once
// Why the server did not take a change of the tuner page, in the words the
// status bar shows: the server's error (and the tuner's), its code when it
// gave no text, or that no reply came.
#include <optional>
#include <string>

#include "client/core/reply.h"

namespace korvane {

inline std::string RefusalText(const std::optional<Reply>& reply) {
  if (!reply) return "keine Antwort vom Server";
  const std::string text = reply->ErrorText();
  return text.empty() ? "Fehler " + std::to_string(reply->code) : text;
}

}  // namespace korvane
