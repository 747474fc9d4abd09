#pragma once
// Brings one listed element up to the server's state before a flow shows
// it for editing: "get timestamp", and a "read" only when the stamp
// differs; DeskState merges the read and announces it.
#include <qcoro/qcorotask.h>

#include <string>

#include "client/core/element_kind.h"

namespace korvane {

class DeskState;
class ServerLink;

// True when the server told the element's stamp and the element is still
// listed afterwards; false for one the server or the lists no longer have
// (or no reply).
QCoro::Task<bool> RefreshListedElement(ServerLink& link, DeskState& state, ElementKind kind, std::string id);

}  // namespace korvane
