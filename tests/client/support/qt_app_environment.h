#pragma once
// One QApplication for a whole widget test program: offscreen platform,
// Fusion style, German texts of Qt's own dialogs, the model on the client
// side, and a folder for screenshots of the views (build/screenshots).
#include <QApplication>
#include <QLibraryInfo>
#include <QStyleFactory>
#include <QTranslator>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "model/model_side.h"

namespace korvane::test {

class QtAppEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    SetModelSide(ModelSide::Client);
    app_ = std::make_unique<QApplication>(argc_, argv_);
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    if (translator_.load(QLocale(QLocale::German), "qtbase", "_",
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
      QApplication::installTranslator(&translator_);
    }
  }
  void TearDown() override { app_.reset(); }

 private:
  int argc_ = 1;
  char name_[16] = "tunerdesk-test";
  char* argv_[2] = {name_, nullptr};
  QTranslator translator_;
  std::unique_ptr<QApplication> app_;
};

// Registers the environment once per test program.
inline const ::testing::Environment* const kQtAppEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtAppEnvironment);

// Writes a picture of the widget to <build>/screenshots/<name>.png and
// returns its path.
inline std::string SaveScreenshot(QWidget& widget, const std::string& name) {
  const std::filesystem::path folder = std::filesystem::path(KORVANE_SCREENSHOT_DIR);
  std::filesystem::create_directories(folder);
  const std::string path = (folder / (name + ".png")).string();
  widget.grab().save(QString::fromStdString(path));
  return path;
}

}  // namespace korvane::test
