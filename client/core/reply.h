#pragma once
// Reply: one line of the server that answers a request, taken apart into
// its code and its items.
#include <optional>
#include <string>

#include "platform/item_list.h"

namespace korvane {

struct Reply {
  int code = 0;
  ItemList items;

  bool Succeeded() const { return code >= 200 && code <= 299; }
  // The server's "Error" text, and for a tuner request its device error
  // text when it gave one ("<Error>: <FeroloError>").
  std::string ErrorText() const;
};

// Why the server did not take a request, as the status bar and the boxes
// say it: the server's error (and the tuner's), its code when it gave no
// text, or that no reply came.
std::string RefusalText(const std::optional<Reply>& reply);
// Why the server did not take a tuner request ("set", "recall"), in German
// by its code ("Tuner nicht erreichbar"), with the tuner's own error text
// when it gave one.
std::string TunerRefusalText(const std::optional<Reply>& reply);

// Splits a received line into its code (0 when the line does not start with
// one of the codes a server sends) and its items.
Reply ParseReplyLine(const std::string& line);

}  // namespace korvane
