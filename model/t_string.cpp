/*
 * Returns a copy of the stored text, taken under the read lock.
 */
#include "model/t_string.h"

namespace korvane {

std::string TString::GetText() const {
  ReadGuard guard(Sync());
  return text_;
}

}  // namespace korvane
