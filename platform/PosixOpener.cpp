// The desktop's opener on Linux and other POSIX desktops: xdg-open.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "DesktopOpener.h"

namespace {

// Makes folder, and its parents, where missing, with mode for each new one.
bool MakeFolders(const std::string& folder, mode_t mode, std::string& reason) {
  // Each prefix that ends before a slash, then the whole, is made in turn: "/a/b" gives "/a" at 2
  // and "/a/b" at 4. Starting at 1 skips the leading slash.
  for (std::size_t at = 1; at <= folder.size(); ++at) {
    if (at < folder.size() && folder[at] != '/') continue;
    const std::string part = folder.substr(0, at);
    if (::mkdir(part.c_str(), mode) != 0 && errno != EEXIST) {
      reason = std::strerror(errno);
      return false;
    }
  }
  // EEXIST is also what mkdir gives when a plain file has the name, so the result is checked here.
  // stat follows links, so a link to a folder will do.
  struct stat made {};
  if (::stat(folder.c_str(), &made) != 0 || !S_ISDIR(made.st_mode)) {
    reason = "not a folder: " + folder;
    return false;
  }
  return true;
}

}  // namespace

// The result ends in a slash, so that a file name can be appended directly; it is empty on
// failure, with reason set. A HOME of /home/u gives /home/u/.cache/kelvogen/view/.
std::string ViewFolder(std::string& reason) {
  // A relative XDG_CACHE_HOME is to be ignored, as the XDG directories say.
  std::string cache;
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && xdg[0] == '/') {
    cache = xdg;
  } else if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
    cache = std::string(home) + "/.cache";
  } else {
    reason = "neither XDG_CACHE_HOME nor HOME names a folder";
    return {};
  }
  const std::string folder = cache + "/kelvogen/view";
  // Folders made here are open to their owner only; ones that already exist keep their mode.
  if (!MakeFolders(folder, 0700, reason)) return {};
  return folder + "/";
}

// True means that xdg-open ended with status 0 or was still running after kOpenerVerdict; reason
// is set only on false.
bool OpenWithDesktop(const std::string& path, std::string& reason) {
  std::string program = "xdg-open";
  std::vector<char*> argv = {program.data(), const_cast<char*>(path.c_str()),
                             nullptr};
  posix_spawn_file_actions_t actions;
  if (::posix_spawn_file_actions_init(&actions) != 0) {
    reason = "could not start xdg-open";
    return false;
  }
  // What the opener and the browser print is not kelvogen's to show.
  // An opener left running must not read from the terminal.
  ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null",
                                     O_RDONLY, 0);
  ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null",
                                     O_WRONLY, 0);
  ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null",
                                     O_WRONLY, 0);
  pid_t child = 0;
  const int started =
      ::posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns the error number itself, so strerror gets started and not errno.
  if (started != 0) {
    reason = "xdg-open: " + std::string(std::strerror(started));
    return false;
  }
  const auto deadline = std::chrono::steady_clock::now() + kOpenerVerdict;
  int status = 0;
  for (;;) {
    // With WNOHANG, waitpid returns 0 while the child runs, so the loop looks again every 10 ms
    // until it ends or the deadline passes.
    const pid_t ended = ::waitpid(child, &status, WNOHANG);
    if (ended == child) break;
    if (ended < 0 && errno != EINTR) {
      reason = std::strerror(errno);
      return false;
    }
    // An opener may stay as long as the browser it started, so running past the deadline counts as
    // success and it is left alone.
    if (std::chrono::steady_clock::now() >= deadline) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  reason = WIFEXITED(status) ? "xdg-open ended with status " +
                                   std::to_string(WEXITSTATUS(status))
                             : "xdg-open was ended by a signal";
  return false;
}
