// The real dialogs, on a virtual X display: the program shows zenity's
// dialog, waits until it is dismissed with a key press, then ends; and what
// zenity and kdialog show, read back through the accessibility tree.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <thread>

#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kProgram = KELVOGEN_PROGRAM;

// An Xvfb server on a display of its own, stopped when the object goes.
class VirtualDisplay {
 public:
  // The search begins at a number between 90 and 389 taken from the process id, so test processes
  // running side by side seldom try the same one. Process 1234 begins at 90 + 34 = 124. Numbers
  // with a socket or a lock file are passed over as taken.
  VirtualDisplay() {
    for (int number = 90 + ::getpid() % 300; number < 1000; ++number) {
      if (fs::exists("/tmp/.X11-unix/X" + std::to_string(number)) ||
          fs::exists("/tmp/.X" + std::to_string(number) + "-lock")) {
        continue;
      }
      name_ = ':';  // appended, not ":" + ...: GCC 12 warns wrongly on it
      name_ += std::to_string(number);
      ProcessOptions options;
      options.timeLimitSeconds = 300;
      // The screen size matters to DialogsFitTheScreen, which measures against 800 by 600. The
      // server gets no TCP port, so clients reach it by its local socket.
      server_ = StartProcess(
          "Xvfb", {name_, "-screen", "0", "800x600x24", "-nolisten", "tcp"},
          options);
      const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
      // Waits up to 200 times 50 ms, ten seconds, for the socket that shows the server is
      // accepting clients. If the server ends early, for example because another took the number
      // in between, the wait ends too and the next number is tried.
      for (int i = 0; i < 200 && StillRunning(server_); ++i) {
        if (fs::exists(socket)) return;
        std::this_thread::sleep_for(50ms);
      }
      // The failed server is stopped before server_ is overwritten for the next number, or nothing
      // would be left to end it by.
      Stop();
    }
    // No number worked. The empty name tells the tests so, as the constructor throws nothing for
    // it.
    name_.clear();
  }
  ~VirtualDisplay() { Stop(); }
  // The object owns the server process; a copy would stop the same process a second time.
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  const std::string& name() const { return name_; }  // empty: none started

 private:
  // Can be called again without harm, because pid is set to -1 after the first time. The check for
  // a positive pid is essential: kill with -1 would signal each process the user may signal, and
  // with 0 the test's own process group.
  void Stop() {
    if (server_.pid > 0) {
      ::kill(server_.pid, SIGTERM);
      // The signal has to come first, since Xvfb does not end by itself while the test waits for
      // it.
      FinishProcess(server_);
      server_.pid = -1;
    }
  }
  std::string name_;
  RunningProcess server_;
};

// xdotool on display, with a time limit of its own.
ProcessResult Xdotool(const VirtualDisplay& display,
                      const std::vector<std::string>& args) {
  // The limit matters most for search --sync, which waits until a window appears and would
  // otherwise wait forever if no dialog came.
  ProcessOptions options;
  options.timeLimitSeconds = 20;
  options.environment = {"DISPLAY=" + display.name()};
  return RunProcess("xdotool", args, options);
}

// terminalLine is compared as a beginning only, so the reason that follows a failure need not be
// repeated here.
struct RealDialogCase {
  const char* argument;
  std::string title;
  int exitStatus;
  std::string terminalLine;
};

// Goes through the whole life of a dialog twice: start the program, find the window by its title,
// see that the program is still waiting, press Return, and check how the program ended.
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
    // Started without waiting for its end, because the test has to act on the dialog while the
    // program is running.
    RunningProcess run = StartProcess(kProgram, {c.argument}, options);

    // xdotool takes the name as a regular expression. The anchors keep "Open" from matching a
    // longer title that merely contains it.
    const ProcessResult search = Xdotool(
        display,
        {"search", "--sync", "--onlyvisible", "--name", "^" + c.title + "$"});
    ASSERT_EQ(search.exitStatus, 0) << "no dialog appeared: " << search.err;
    // xdotool prints one window number per line; the first is used.
    const std::string window = search.out.substr(0, search.out.find('\n'));

    // Half a second is time enough for a program that does not wait for its dialog to end, so that
    // the next check notices it.
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(StillRunning(run)) << "the program did not wait for the dialog";

    // Without a window manager the key goes to the window under the pointer.
    ASSERT_EQ(Xdotool(display, {"mousemove", "--window", window, "20", "20"})
                  .exitStatus,
              0);
    // A key can arrive before the dialog is ready for it, so Return is sent up to ten times, with
    // up to 20 times 50 ms, one second, for the program to end after each.
    for (int tries = 0; tries < 10 && StillRunning(run); ++tries) {
      Xdotool(display, {"key", "Return"});
      for (int i = 0; i < 20 && StillRunning(run); ++i) {
        std::this_thread::sleep_for(50ms);
      }
    }
    // If no key worked, the program is still running here and its time limit is what ends it; the
    // check of timedOut then tells that apart from a wrong status.
    const ProcessResult result = FinishProcess(run);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitStatus, c.exitStatus);
    EXPECT_TRUE((c.exitStatus == 0 ? result.out : result.err)
                    .starts_with(c.terminalLine));
  }
}

// What a dialog showed, as read back by desktop_dialog_text.py.
struct ShownDialog {
  // No process exits with -1, so the default cannot be mistaken for a real result.
  int exitStatus = -1;  // kelvogen's, after the dialog's OK was pressed
  std::vector<std::string> texts;  // the title first
};

// exists and writableFolder choose which step fails: reading the stylesheet, saving the document
// or neither.
struct ShownTextCase {
  const char* dialogProgram;
  std::string argument;
  bool exists;          // the stylesheet is there to read
  bool writableFolder;  // the document can be saved beside it
  ShownDialog expected;
};

// The program runs inside a D-Bus session under a Python script, which prints the word DIALOG, the
// program's exit status and the dialog's texts, each closed by a NUL. The test takes that apart
// and compares it.
TEST(DesktopDialogOnXvfb, ShowsTextsExactlyAsGivenWithTheReason) {
  for (const char* program : {"dbus-run-session", "/usr/bin/python3"}) {
    // The second name is an absolute path, so it may also be found simply by existing.
    if (!OnPath(program) && !fs::exists(program)) {
      GTEST_SKIP() << program << " is not installed";
    }
  }
  // Qt programs do not join the accessibility bus when run as root.
  const bool root = ::geteuid() == 0;
  if (root && !OnPath("setpriv")) GTEST_SKIP() << "setpriv is not installed";
  // Copies that another user can run, wherever the build is.
  TemporaryFolder tools;
  const fs::path program = tools.path() / "kelvogen";
  const fs::path reader = tools.path() / "desktop_dialog_text.py";
  fs::copy_file(kProgram, program);
  fs::copy_file(KELVOGEN_TESTS_DIR "/desktop_dialog_text.py", reader);
  // The folder needs this as much as the files: without the search permission on it another user
  // could not reach the copies.
  for (const fs::path& path : {tools.path(), program, reader}) {
    ::chmod(path.c_str(), 0755);
  }

  // Read as rich text, this would lose its tags and turn &amp; into a bare ampersand.
  const std::string markup = "<b>&amp; bold<i>";
  // The characters are a, backslash, n, b, two backslashes, d. If escapes were read, the dialog
  // would show a line break and a single backslash.
  const std::string escapes = "a\\nb\\\\d";
  const ShownTextCase cases[] = {
      // kdialog reads rich text and backslash escapes in what it is given.
      {"kdialog",
       markup + ".css",
       true,
       true,
       {0, {"kelvogen", "Saved to \"" + markup + ".xml\""}}},
      {"kdialog",
       escapes + ".css",
       true,
       true,
       {0, {"kelvogen", "Saved to \"" + escapes + ".xml\""}}},
      {"kdialog",
       "two  blanks.css",
       false,
       true,
       {1,
        {"Open",
         "An error occurred while trying to open file two  blanks.css\n\n"
         "No such file or directory"}}},
      {"kdialog",
       "Locked.css",
       true,
       false,
       {1,
        {"Save",
         "An error occurred while trying to save file locked.xml\n\n"
         "Permission denied"}}},
      {"zenity",
       escapes + " " + markup + ".css",
       false,
       true,
       {1,
        {"Open", "An error occurred while trying to open file " + escapes +
                     " " + markup + ".css\n\nNo such file or directory"}}},
  };
  for (const ShownTextCase& c : cases) {
    SCOPED_TRACE(std::string(c.dialogProgram) + " " + c.argument);
    TemporaryFolder folder;
    if (c.exists) {
      WriteFileBytes(folder.path() / c.argument, "a { b: c }\r\n");
      ::chmod((folder.path() / c.argument).c_str(), 0644);
    }
    ::chmod(folder.path().c_str(), c.writableFolder ? 0777 : 0755);
    // The owner of a folder can write to it with 0755, so without root the folder is closed to its
    // owner too. As root the program runs as another user, for whom 0755 is already enough.
    if (!root && !c.writableFolder) ::chmod(folder.path().c_str(), 0555);
    std::vector<std::string> command;
    if (root) {
      // Root's privileges would also defeat the case with the locked folder. HOME is set because
      // root's own home would otherwise be inherited.
      command = {"setpriv",       "--reuid=65534",
                 "--regid=65534", "--clear-groups",
                 "env",           "HOME=" + folder.path().string()};
    }
    for (const std::string& word :
         {std::string("dbus-run-session"), std::string("--"),
          std::string("/usr/bin/python3"), reader.string(),
          std::string(c.dialogProgram), program.string(), c.argument}) {
      command.push_back(word);
    }
    ProcessOptions options;
    options.workingFolder = folder.path();
    options.timeLimitSeconds = 240;
    const ProcessResult run = RunProcess(
        command.front(), {command.begin() + 1, command.end()}, options);
    // Gives back the write permission needed to delete the folder's contents. It stands before the
    // skip and the assertions, since those leave the test at once.
    if (!c.writableFolder) ::chmod(folder.path().c_str(), 0700);
    // Status 77 is taken as a request to skip, with the reason on standard error, so it must be
    // looked at before the check for 0.
    if (run.exitStatus == 77) GTEST_SKIP() << run.err;
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    // The length 7 is needed because the literal alone would end at its NUL. Output before the
    // marker is ignored.
    const std::size_t marker = run.out.find(std::string("DIALOG\0", 7));
    ASSERT_NE(marker, std::string::npos) << run.out;
    std::vector<std::string> fields;
    for (std::size_t at = marker + 7; at < run.out.size();) {
      const std::size_t end = run.out.find('\0', at);
      fields.push_back(run.out.substr(at, end - at));
      at = end + 1;
    }
    // front() and begin() + 1 below need at least one field.
    ASSERT_FALSE(fields.empty());
    // The first field is the exit status of kelvogen; run.exitStatus above is that of the command
    // around it.
    EXPECT_EQ(fields.front(), std::to_string(c.expected.exitStatus));
    EXPECT_EQ(std::vector<std::string>(fields.begin() + 1, fields.end()),
              c.expected.texts);
  }
}

struct FittingCase {
  const char* what;
  const char* dialogProgram;
  bool manyFiles;  // sixty stylesheets, else one long missing name
  std::string title;
};

// On an 800 by 600 screen, the dialog for a 244-character name and the one
// for sixty outcomes stay within the screen, so that OK can be reached.
TEST(DesktopDialogOnXvfb, DialogsFitTheScreen) {
  for (const char* program : {"Xvfb", "zenity", "kdialog", "xdotool"}) {
    if (!OnPath(program)) GTEST_SKIP() << program << " is not installed";
  }
  const FittingCase cases[] = {
      {"zenity, a long name", "zenity", false, "Open"},
      {"zenity, sixty outcomes", "zenity", true, "kelvogen"},
      {"kdialog, a long name", "kdialog", false, "Open"},
  };
  for (const FittingCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case has a display of its own, so a leftover dialog titled Open cannot be taken for the
    // next one.
    VirtualDisplay display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    TemporaryFolder folder;
    fs::create_directory(folder.path() / "bin");
    // PATH will hold this folder alone, so the link decides which dialog program is found even
    // where both are installed.
    fs::create_symlink("/usr/bin/" + std::string(c.dialogProgram),
                       folder.path() / "bin" / c.dialogProgram);
    std::vector<std::string> arguments;
    if (c.manyFiles) {
      arguments.push_back("--each");
      for (int i = 0; i < 60; ++i) {
        const std::string name = "page" + std::to_string(i) + ".css";
        WriteFileBytes(folder.path() / name, "a { b: c }\r\n");
        arguments.push_back((folder.path() / name).string());
      }
    } else {
      // The prefix has 11 characters and each word 12, so the loop stops after twenty words at
      // 251. With ".css" the file name itself has 244 characters, still under the usual limit of
      // 255 bytes, so it is reported as missing and not as too long.
      std::string name = "/home/user/";
      while (name.size() < 240) name += "Stilvorlagen";
      arguments.push_back(name + ".css");
    }
    ProcessOptions options;
    options.workingFolder = folder.path();
    options.timeLimitSeconds = 60;
    options.environment = {"DISPLAY=" + display.name(),
                           "PATH=" + (folder.path() / "bin").string()};
    RunningProcess run = StartProcess(kProgram, arguments, options);
    const ProcessResult search = Xdotool(
        display,
        {"search", "--sync", "--onlyvisible", "--name", "^" + c.title + "$"});
    ASSERT_EQ(search.exitStatus, 0) << "no dialog appeared: " << search.err;
    const std::string window = search.out.substr(0, search.out.find('\n'));
    // Let the dialog take the size its text asks for.
    std::this_thread::sleep_for(1s);
    const ProcessResult geometry =
        Xdotool(display, {"getwindowgeometry", "--shell", window});
    // A width of 0 and a position of -1 fail the checks below if xdotool did not report them.
    int width = 0, height = 0, x = -1, y = -1;
    std::istringstream lines(geometry.out);
    for (std::string line; std::getline(lines, line);) {
      // With --shell the output is lines such as WIDTH=640. Lines without an equals sign are
      // skipped; the values are expected to be numbers, as std::stoi throws on anything else.
      const std::size_t equals = line.find('=');
      if (equals == std::string::npos) continue;
      const std::string key = line.substr(0, equals);
      const int value = std::stoi(line.substr(equals + 1));
      if (key == "WIDTH") width = value;
      if (key == "HEIGHT") height = value;
      if (key == "X") x = value;
      if (key == "Y") y = value;
    }
    EXPECT_GT(width, 0) << geometry.out;
    EXPECT_LE(width, 800);
    EXPECT_LE(height, 600);
    // A window too large for the screen can also be pushed past its left or upper edge, which
    // shows as a negative position.
    EXPECT_GE(x, 0);
    EXPECT_GE(y, 0);
    ::kill(run.pid, SIGTERM);
    // The dialog is never answered here, so the program is ended by the signal and its result is
    // not looked at.
    FinishProcess(run);
  }
}

}  // namespace
