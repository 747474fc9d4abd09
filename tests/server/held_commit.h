#pragma once
// Latches that hold a writer of the server's store at a point, so a test
// lets the disk refuse a change exactly while another writer is there:
//  - HeldReplace holds the ini file's next replace (the disk at work) until
//    the test says whether it succeeds;
//  - HeldStage holds the next writer that stages a change until the test
//    lets it go on: before the change goes in (its checks are done), or
//    once it is in with its ticket;
//  - HeldAnnounce holds the next stored change once the live lists took
//    it, before its answer and pushes go out.
#include <chrono>
#include <functional>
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

// Holds the next writer that stages a change, before or after it is in.
class HeldStage {
 public:
  enum class Point { kBeforeStage, kAfterStage };

  explicit HeldStage(CommitPath& commits, Point point = Point::kBeforeStage) : commits_(commits), point_(point) {
    SetHook([this] {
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
    SetHook(nullptr);
  }
  HeldStage(const HeldStage&) = delete;
  HeldStage& operator=(const HeldStage&) = delete;

  bool WaitHeld() { return gate_.WaitReached(); }
  void Release() { gate_.Release(); }

 private:
  void SetHook(std::function<void()> hook) {
    if (point_ == Point::kBeforeStage) {
      commits_.SetBeforeStageHookForTest(std::move(hook));
    } else {
      commits_.SetAfterStageHookForTest(std::move(hook));
    }
  }

  CommitPath& commits_;
  const Point point_;
  Gate gate_;
  std::mutex mutex_;
  bool taken_ = false;
};

// Holds the next stored change between its take-over and its announce.
class HeldAnnounce {
 public:
  explicit HeldAnnounce(CommitPath& commits) : commits_(commits) {
    commits_.SetBeforeAnnounceHookForTest([this] {
      {
        std::lock_guard lock(mutex_);
        if (taken_) return;
        taken_ = true;
      }
      gate_.Block();
    });
  }
  ~HeldAnnounce() {
    gate_.Release();
    commits_.SetBeforeAnnounceHookForTest(nullptr);
  }
  HeldAnnounce(const HeldAnnounce&) = delete;
  HeldAnnounce& operator=(const HeldAnnounce&) = delete;

  bool WaitHeld(std::chrono::milliseconds bound = std::chrono::minutes(1)) { return gate_.WaitReached(bound); }
  void Release() { gate_.Release(); }

 private:
  CommitPath& commits_;
  Gate gate_;
  std::mutex mutex_;
  bool taken_ = false;
};

}  // namespace korvane::test
