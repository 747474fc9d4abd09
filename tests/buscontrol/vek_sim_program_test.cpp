// The vek-sim program: prints the device path, answers on it, takes fault
// commands on standard input and ends on "quit".
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>
#include <thread>

#include "buscontrol/vek_commands.h"
#include "buscontrol/vek_error.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;

class SimProcess {
 public:
  // With `with_errors` the program's standard error comes on the same pipe.
  explicit SimProcess(std::vector<std::string> args, bool with_errors = false) {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      if (with_errors) ::dup2(out[1], 2);
      ::close(in[1]);
      ::close(out[0]);
      std::vector<char*> argv{const_cast<char*>(VEK_SIM_PATH)};
      for (auto& arg : args) argv.push_back(arg.data());
      argv.push_back(nullptr);
      ::execv(VEK_SIM_PATH, argv.data());
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    stdin_ = in[1];
    stdout_ = out[0];
  }
  ~SimProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      Wait();
    }
    if (stdin_ >= 0) ::close(stdin_);
    if (stdout_ >= 0) ::close(stdout_);
  }
  // Everything up to the end of the output (the program ended).
  std::string ReadAll() {
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = ::read(stdout_, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
    return text;
  }
  std::string ReadLine() {
    std::string line;
    char c;
    while (::read(stdout_, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }
  void Command(const std::string& line) { (void)!::write(stdin_, (line + "\n").data(), line.size() + 1); }
  int Wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  int stdout_ = -1;
};

TEST(VekSimProgramTest, AnswersOnThePrintedPathAndTakesCommands) {
  SimProcess sim({"--ferolo", "12", "--dorvex", "13", "--remote"});
  std::string path = sim.ReadLine();
  ASSERT_FALSE(path.empty());
  ::setenv("KORVANE_COM6", path.c_str(), 1);

  CVekCommands bus;
  // The program runs beside every other test: answers may come late on a
  // loaded machine.
  bus.SetTimeouts(5000, 1000);
  ASSERT_TRUE(bus.OpenPort(6)) << bus.GetErrorCode();
  VekValue type;
  int device_error = 0;
  ASSERT_TRUE(bus.QueryMeasurement(28, 13, 0, type, device_error)) << bus.GetErrorCode();
  EXPECT_EQ(type, VekValue(std::string("Dorvex")));

  // A command takes effect once the program has read it; it says nothing,
  // so the test asks until the answers show it.
  bool remote = false;
  auto answers_until = [&](auto answered, int expected_code) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    for (;;) {
      const bool ok = bus.QueryIsRemote(28, 12, remote);
      if (answered(ok, bus.GetErrorCode())) return true;
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "code " << bus.GetErrorCode() << ", expected " << expected_code;
        return false;
      }
      std::this_thread::sleep_for(20ms);
    }
  };
  sim.Command("fault wrong-check on 12");
  EXPECT_TRUE(answers_until([](bool ok, int code) { return !ok && code == kVekCorruptedData; }, kVekCorruptedData));
  sim.Command("clear");
  ASSERT_TRUE(answers_until([](bool ok, int) { return ok; }, 0));
  EXPECT_TRUE(remote);

  sim.Command("quit");
  int status = sim.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ::unsetenv("KORVANE_COM6");
}

// The fault names of the help, from the line that introduces them to the
// next line that is not indented.
std::vector<std::string> FaultNamesOfTheHelp(const std::string& help) {
  std::istringstream lines(help);
  std::vector<std::string> names;
  bool in_list = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("Faults", 0) == 0) {
      in_list = true;
    } else if (in_list && line.rfind("  ", 0) == 0) {
      std::istringstream words(line);
      for (std::string word; words >> word;) names.push_back(word);
    } else if (in_list) {
      break;
    }
  }
  return names;
}

// Every fault the help names is taken under that name both as a switch on
// the command line and by the "fault" command on standard input.
TEST(VekSimProgramTest, HelpNamesTheFaultsAsOptionsAndCommandsTakeThem) {
  SimProcess help({"--help"}, true);
  const std::string text = help.ReadAll();
  int status = help.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
  const std::vector<std::string> names = FaultNamesOfTheHelp(text);
  ASSERT_EQ(names.size(), 10u) << text;

  std::vector<std::string> args{"--ferolo", "12"};
  for (const std::string& name : names) args.push_back("--" + name);
  SimProcess sim(args, true);
  const std::string path = sim.ReadLine();
  ASSERT_EQ(path.rfind("/dev/", 0), 0u) << "the options were refused: " << path << sim.ReadAll();
  for (const std::string& name : names) {
    sim.Command("fault " + name + " off");
    sim.Command("fault " + name + " on 12");
  }
  sim.Command("quit");
  EXPECT_EQ(sim.ReadAll(), "") << "a fault command was refused";
  status = sim.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(VekSimProgramTest, RefusesAnEmptyBus) {
  SimProcess sim({"--busy"});
  int status = sim.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2);
}

}  // namespace
}  // namespace korvane
