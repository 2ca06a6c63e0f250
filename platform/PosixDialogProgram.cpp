// Dialog programs on POSIX systems: the environment and the terminal of the
// process, and posix_spawn.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "DialogProgram.h"

// POSIX leaves declaring it to the program.
extern char** environ;  // NOLINT(readability-redundant-declaration)

// Returns true for a variable that is set but empty, with value then empty; only an unset one
// gives false, and value then keeps what it had.
bool EnvironmentValue(const char* name, std::string& value) {
  const char* found = std::getenv(name);
  if (found == nullptr) return false;
  value = found;
  return true;
}

bool AnyStandardStreamIsATerminal() {
  return ::isatty(STDIN_FILENO) || ::isatty(STDOUT_FILENO) ||
         ::isatty(STDERR_FILENO);
}

// Folders carry execute bits too, so the X_OK check alone would accept them; the regular-file test
// rules them out.
bool IsExecutableFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

// Beside the program: bin/../share.
std::string OwnIcon() {
  std::string exe(4096, '\0');
  const ssize_t length = ::readlink("/proc/self/exe", exe.data(), exe.size());
  // readlink adds no terminator and cuts a long path without an error, so a result that fills the
  // buffer counts as cut off.
  if (length <= 0 || static_cast<std::size_t>(length) >= exe.size()) return {};
  exe.resize(static_cast<std::size_t>(length));
  const std::size_t bin = exe.rfind('/');
  // For /usr/bin/kelvogen, bin is 8 and prefix is 4, which leaves "/usr". A program directly in
  // the root has bin 0, where bin - 1 would wrap around, so it gets no icon.
  const std::size_t prefix = bin == std::string::npos || bin == 0
                                 ? std::string::npos
                                 : exe.rfind('/', bin - 1);
  if (prefix == std::string::npos) return {};
  std::string icon =
      exe.substr(0, prefix) + "/share/icons/hicolor/48x48/apps/kelvogen.png";
  struct stat info {};
  return ::stat(icon.c_str(), &info) == 0 && S_ISREG(info.st_mode) ? icon : "";
}

// Blocks until the program ends and returns its exit status, or one of the two constants when it
// did not start or a signal ended it. arguments becomes the whole argv, so its first element must
// be the program's own name.
int RunProgram(const std::string& program,
               const std::vector<std::string>& arguments,
               std::string_view input) {
  int pipe[2] = {-1, -1};
  // Close-on-exec keeps the write end out of the child, which would otherwise never see the end of
  // its input. The dup2 copy on standard input loses that flag and stays open. With empty input
  // there is no pipe and the child shares this process's standard input.
  if (!input.empty() && ::pipe2(pipe, O_CLOEXEC) != 0)
    return kProgramNotStarted;
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (const std::string& argument : arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  if (::posix_spawn_file_actions_init(&actions) != 0) return kProgramNotStarted;
  if (pipe[0] >= 0) {
    ::posix_spawn_file_actions_adddup2(&actions, pipe[0], STDIN_FILENO);
  }
  ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null",
                                     O_WRONLY, 0);
  ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null",
                                     O_WRONLY, 0);
  pid_t child = 0;
  const int started = ::posix_spawn(&child, program.c_str(), &actions, nullptr,
                                    argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  if (pipe[0] >= 0) {
    ::close(pipe[0]);
    // A program that stops reading ends the writing (SIGPIPE is ignored).
    while (started == 0 && !input.empty()) {
      const ssize_t written = ::write(pipe[1], input.data(), input.size());
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) break;
      input.remove_prefix(static_cast<std::size_t>(written));
    }
    ::close(pipe[1]);
  }
  if (started != 0) return kProgramNotStarted;
  int status = 0;
  // A signal handler can interrupt the wait, so EINTR waits again; otherwise the child's status
  // would be lost.
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return kProgramNotStarted;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : kProgramEndedBySignal;
}
