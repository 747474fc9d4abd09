#pragma once
// Reply: one line of the server that answers a request, taken apart into
// its code and its items.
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

// Splits a received line into its code (0 when the line does not start with
// one of the codes a server sends) and its items.
Reply ParseReplyLine(const std::string& line);

}  // namespace korvane
