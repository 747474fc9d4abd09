#pragma once
// TString: one text fixed at construction and read under the object's read
// lock; the item of the server's poll and log queues.
#include <string>

#include "model/thread_save.h"

namespace korvane {

class TString : public TThreadSave {
 public:
  explicit TString(std::string text) : text_(std::move(text)) {}
  std::string GetText() const;

 private:
  std::string text_;
};

}  // namespace korvane
