// The real dialogs, on a virtual X display: the program shows zenity's
// dialog, waits until it is dismissed with a key press, then ends.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kProgram = KELVOGEN_PROGRAM;

// An Xvfb server on a display of its own, stopped when the object goes.
class VirtualDisplay {
 public:
  VirtualDisplay() {
    // The process id spreads the starting point over 90 to 389, so test processes running side by
    // side seldom try the same display first: pid 1234 gives 34 and starts at 124.
    for (int number = 90 + ::getpid() % 300; number < 1000; ++number) {
      // A socket or a lock file under this number means the display is taken, or was left behind;
      // either way the next number is tried.
      if (fs::exists("/tmp/.X11-unix/X" + std::to_string(number)) ||
          fs::exists("/tmp/.X" + std::to_string(number) + "-lock")) {
        continue;
      }
      name_ = ':';  // appended, not ":" + ...: GCC 12 warns wrongly on it
      name_ += std::to_string(number);
      ProcessOptions options;
      options.timeLimitSeconds = 300;
      server_ = StartProcess(
          "Xvfb", {name_, "-screen", "0", "800x600x24", "-nolisten", "tcp"},
          options);
      const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
      // Waits up to ten seconds (200 times 50 ms) for the socket, and gives up early if the server
      // has ended.
      for (int i = 0; i < 200 && StillRunning(server_); ++i) {
        if (fs::exists(socket)) return;
        std::this_thread::sleep_for(50ms);
      }
      // Ends this attempt before the next one overwrites server_, which would lose the running
      // process.
      Stop();
    }
    // Every number failed: the empty name tells the test so.
    name_.clear();
  }
  ~VirtualDisplay() { Stop(); }
  // A copy would hold the same pid, and both destructors would stop the server.
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  const std::string& name() const { return name_; }  // empty: none started

 private:
  void Stop() {
    if (server_.pid > 0) {
      ::kill(server_.pid, SIGTERM);
      FinishProcess(server_);
      // Makes a second call do nothing, as when the destructor follows a failed last attempt.
      server_.pid = -1;
    }
  }
  std::string name_;
  RunningProcess server_;
};

// xdotool on display, with a time limit of its own.
ProcessResult Xdotool(const VirtualDisplay& display,
                      const std::vector<std::string>& args) {
  ProcessOptions options;
  options.timeLimitSeconds = 20;
  options.environment = {"DISPLAY=" + display.name()};
  return RunProcess("xdotool", args, options);
}

struct RealDialogCase {
  const char* argument;
  std::string title;
  int exitStatus;
  std::string terminalLine;
};

TEST(DesktopDialogOnXvfb, BlocksUntilDismissedWithAKey) {
  for (const char* program : {"Xvfb", "zenity", "xdotool"}) {
    if (!OnPath(program)) GTEST_SKIP() << program << " is not installed";
  }
  VirtualDisplay display;
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";

  const RealDialogCase cases[] = {
      {"Site.css", "kelvogen", 0, "kelvogen: Saved to \"site.xml\"\n"},
      {"missing.css", "Open", 1,
       "Open: An error occurred while trying to open file missing.css\n"},
  };
  for (const RealDialogCase& c : cases) {
    SCOPED_TRACE(c.argument);
    TemporaryFolder folder;
    WriteFileBytes(folder.path() / "Site.css", "a { b: c }\r\n");
    ProcessOptions options;
    options.workingFolder = folder.path();
    options.timeLimitSeconds = 60;
    options.environment = {"DISPLAY=" + display.name()};
    RunningProcess run = StartProcess(kProgram, {c.argument}, options);

    // With --sync the search waits for a matching window, and Xdotool's time limit ends it if none
    // appears. The name is a pattern, so the anchors keep "Open" from matching a longer title.
    const ProcessResult search = Xdotool(
        display,
        {"search", "--sync", "--onlyvisible", "--name", "^" + c.title + "$"});
    ASSERT_EQ(search.exitStatus, 0) << "no dialog appeared: " << search.err;
    // The search prints one window id per line; the first is used.
    const std::string window = search.out.substr(0, search.out.find('\n'));

    // Gives a program that does not wait for its dialog the time to end, so that the check below
    // can notice it.
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(StillRunning(run)) << "the program did not wait for the dialog";

    // Without a window manager the key goes to the window under the pointer.
    ASSERT_EQ(Xdotool(display, {"mousemove", "--window", window, "20", "20"})
                  .exitStatus,
              0);
    // A key pressed before the dialog is ready may be lost, so Return is sent up to ten times,
    // with up to a second after each for the program to end.
    for (int tries = 0; tries < 10 && StillRunning(run); ++tries) {
      Xdotool(display, {"key", "Return"});
      for (int i = 0; i < 20 && StillRunning(run); ++i) {
        std::this_thread::sleep_for(50ms);
      }
    }
    const ProcessResult result = FinishProcess(run);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitStatus, c.exitStatus);
    // Success is reported on standard output, failure on standard error; only the start is
    // compared, so further output may follow.
    EXPECT_TRUE((c.exitStatus == 0 ? result.out : result.err)
                    .starts_with(c.terminalLine));
  }
}

}  // namespace
