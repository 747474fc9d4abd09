#pragma once
// One Qt application object for a whole test program, on the offscreen
// platform so that no display is needed.
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>

namespace korvane::test {

template <typename App>
class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    app_ = std::make_unique<App>(argc_, argv_);
  }
  void TearDown() override { app_.reset(); }

 private:
  int argc_ = 1;
  char name_[16] = "korvane-test";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<App> app_;
};

}  // namespace korvane::test
