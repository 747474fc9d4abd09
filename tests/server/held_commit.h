#pragma once
// Latches that hold a writer of the server's store at a point, so a test
// lets the disk refuse a change exactly while another writer is there:
//  - HeldReplace holds the ini file's next replace (the disk at work) until
//    the test says whether it succeeds;
//  - HeldStage holds the next writer that stages a change (its checks are
//    done) until the test lets it go on.
#include <mutex>
#include <string>

#include "platform/ini_file.h"
#include "server/commit_path.h"
#include "support/gate.h"

namespace korvane::test {

// Holds the ini file's next replace; Release says whether it succeeds.
// Later replaces pass.
class HeldReplace {
 public:
  explicit HeldReplace(IniFile& ini) : ini_(ini) {
    ini_.SetReplaceHookForTest([this](const std::string&) {
      {
        std::lock_guard lock(mutex_);
        if (taken_) return true;
        taken_ = true;
      }
      gate_.Block();
      std::lock_guard lock(mutex_);
      return !refuse_;
    });
  }
  ~HeldReplace() {
    gate_.Release();
    ini_.SetReplaceHookForTest(nullptr);
  }
  HeldReplace(const HeldReplace&) = delete;
  HeldReplace& operator=(const HeldReplace&) = delete;

  bool WaitInFlight() { return gate_.WaitReached(); }
  void Release(bool refuse) {
    {
      std::lock_guard lock(mutex_);
      refuse_ = refuse;
    }
    gate_.Release();
  }

 private:
  IniFile& ini_;
  Gate gate_;
  std::mutex mutex_;
  bool taken_ = false, refuse_ = false;
};

// Holds the next writer that stages a change, after its checks.
class HeldStage {
 public:
  explicit HeldStage(CommitPath& commits) : commits_(commits) {
    commits_.SetBeforeStageHookForTest([this] {
      {
        std::lock_guard lock(mutex_);
        if (taken_) return;
        taken_ = true;
      }
      gate_.Block();
    });
  }
  ~HeldStage() {
    gate_.Release();
    commits_.SetBeforeStageHookForTest(nullptr);
  }
  HeldStage(const HeldStage&) = delete;
  HeldStage& operator=(const HeldStage&) = delete;

  bool WaitHeld() { return gate_.WaitReached(); }
  void Release() { gate_.Release(); }

 private:
  CommitPath& commits_;
  Gate gate_;
  std::mutex mutex_;
  bool taken_ = false;
};

}  // namespace korvane::test
