#pragma once
// FakeAlertPlayer: an alert player for tests. It writes down what it was
// asked ("open <file>", "play", "stop"), plays until the test ends a
// playback (EndPlayback) and can be told to fail.
#include <QString>

#include <string>
#include <vector>

#include "client/app/alert_player.h"

namespace korvane::test {

class FakeAlertPlayer : public AlertPlayer {
 public:
  std::vector<std::string> calls;
  bool play_fails = false;
  QString source;
  bool playing = false;

  bool Open(const QString& path) override {
    calls.push_back("open " + path.toStdString());
    source = path;
    return true;
  }
  bool Play() override {
    calls.push_back("play");
    if (play_fails || source.isEmpty()) return false;
    playing = true;
    return true;
  }
  void Stop() override {
    calls.push_back("stop");
    playing = false;
  }

  // One playback ends by itself.
  void EndPlayback() {
    playing = false;
    emit Finished();
  }
  // Loading or the device failed after the playback was asked for.
  void Fail() {
    playing = false;
    emit Failed();
  }
  int Count(const std::string& call) const {
    int n = 0;
    for (const std::string& c : calls) n += c == call;
    return n;
  }
};

}  // namespace korvane::test
