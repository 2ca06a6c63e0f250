// Dialogs through zenity or kdialog, started with an argument vector (never
// through a shell), so that any text reaches the dialog as it stands.
#include "DesktopDialog.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "Charset.h"

using kelvogen::impl::DecodeNarrowText;
using kelvogen::impl::IsStrictUtf8;

// POSIX leaves declaring it to the program.
extern char** environ;  // NOLINT(readability-redundant-declaration)

namespace {

// What became of one dialog program.
enum class DialogOutcome {
  Dismissed,      // it ran and the user closed it
  UnknownOption,  // it ran but refused an option (zenity's exit status 255)
  Failed,         // it is not installed, or could not show the dialog
};

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

constexpr int kNotStarted = -1;
constexpr int kEndedBySignal = -2;

// Where a dialog program is looked for when PATH is not set, as the C
// library's own lookup does.
constexpr std::string_view kDefaultSearchPath = "/bin:/usr/bin";

bool IsExecutableFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

// Returns the path of program in the first absolute folder of PATH that
// holds it, or "". An empty entry, "." or any relative one would mean the
// working folder, where anyone who can write there could plant a "zenity"
// that then runs as the user who converts, root included.
std::string FindProgram(std::string_view program) {
  const char* value = std::getenv("PATH");
  std::string_view path = value != nullptr ? value : kDefaultSearchPath;
  while (true) {
    const std::size_t colon = path.find(':');
    const std::string_view folder = path.substr(0, colon);
    if (folder.starts_with('/')) {
      std::string candidate(folder);
      if (!candidate.ends_with('/')) candidate += '/';
      candidate += program;
      if (IsExecutableFile(candidate)) return candidate;
    }
    if (colon == std::string_view::npos) return {};
    path.remove_prefix(colon + 1);
  }
}

// Runs program (looked up in the absolute folders of PATH) with arguments
// and waits for it, with input, when there is any, on its standard input.
// Its own output and warnings (such as "cannot open display") go nowhere:
// the lines on kelvogen's standard error are kelvogen's. Returns its exit
// status, kNotStarted or kEndedBySignal.
int RunAndWait(const std::vector<std::string>& arguments,
               std::string_view input = {}) {
  const std::string program = FindProgram(arguments.front());
  if (program.empty()) return kNotStarted;
  int pipe[2] = {-1, -1};
  if (!input.empty() && ::pipe2(pipe, O_CLOEXEC) != 0) return kNotStarted;
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (const std::string& argument : arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  if (::posix_spawn_file_actions_init(&actions) != 0) return kNotStarted;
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
  if (started != 0) return kNotStarted;
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return kNotStarted;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : kEndedBySignal;
}

// kdialog reads "\n" and "\\" in its text as escapes, and reads the text
// as rich text when it looks like markup. So the text goes as rich text
// always, with every character that would mean something written as an
// entity and blanks and line breaks kept as they are.
std::string KdialogMarkup(std::string_view text) {
  std::string markup = "<qt><p style=\"white-space:pre-wrap\">";
  for (const char c : text) {
    switch (c) {
      case '&':
        markup += "&amp;";
        break;
      case '<':
        markup += "&lt;";
        break;
      case '>':
        markup += "&gt;";
        break;
      case '"':
        markup += "&quot;";
        break;
      case '\\':
        markup += "&#92;";
        break;
      default:
        markup += c;
    }
  }
  return markup + "</p></qt>";
}

// kelvogen's own icon as installed beside the program (bin/../share), or
// "" where there is none, as in a build folder.
std::string OwnIcon() {
  std::string exe(4096, '\0');
  const ssize_t length = ::readlink("/proc/self/exe", exe.data(), exe.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= exe.size()) return {};
  exe.resize(static_cast<std::size_t>(length));
  const std::size_t bin = exe.rfind('/');
  const std::size_t prefix = bin == std::string::npos || bin == 0
                                 ? std::string::npos
                                 : exe.rfind('/', bin - 1);
  if (prefix == std::string::npos) return {};
  std::string icon =
      exe.substr(0, prefix) + "/share/icons/hicolor/48x48/apps/kelvogen.png";
  struct stat info {};
  return ::stat(icon.c_str(), &info) == 0 && S_ISREG(info.st_mode) ? icon : "";
}

bool IsFollowingByte(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

DialogOutcome RunZenity(std::string_view text, std::string_view caption,
                        MessageIcon icon, bool clearIcon,
                        const std::string& ownIcon) {
  std::vector<std::string> arguments{"zenity",
                                     "--title=" + std::string(caption)};
  if (!ownIcon.empty()) arguments.push_back("--window-icon=" + ownIcon);
  const bool list = static_cast<std::size_t>(std::count(
                        text.begin(), text.end(), '\n')) >= kMostDialogLines;
  if (list) {
    // A message box grows with its text past any screen; this box scrolls
    // and keeps OK in view.
    arguments.insert(arguments.end(),
                     {"--text-info", "--width=600", "--height=440"});
  } else {
    // Without --no-markup zenity reads the text as Pango markup, and a
    // path holding "&" or "<" would lose the whole message.
    arguments.insert(arguments.begin() + 1,
                     icon == MessageIcon::Warning ? "--warning" : "--info");
    arguments.push_back("--text=" + std::string(text));
    arguments.push_back("--no-markup");
    if (clearIcon) arguments.push_back("--icon-name=");
  }
  switch (RunAndWait(arguments, list ? text : std::string_view())) {
    case 0:  // OK
    case 1:  // closed; also what zenity says when it cannot open the display
    case 5:  // timed out
      return DialogOutcome::Dismissed;
    case 255:
      return DialogOutcome::UnknownOption;
    case kEndedBySignal:  // someone ended it: the message is not shown again
      return DialogOutcome::Dismissed;
    default:
      return DialogOutcome::Failed;
  }
}

DialogOutcome RunKdialog(std::string_view text, std::string_view caption,
                         MessageIcon icon, const std::string& ownIcon) {
  std::vector<std::string> arguments{"kdialog", "--title",
                                     std::string(caption)};
  if (!ownIcon.empty()) arguments.insert(arguments.end(), {"--icon", ownIcon});
  arguments.push_back(icon == MessageIcon::Warning ? "--sorry" : "--msgbox");
  arguments.push_back(KdialogMarkup(text));
  const int status = RunAndWait(arguments);
  return status == 0 || status == 1 || status == kEndedBySignal
             ? DialogOutcome::Dismissed
             : DialogOutcome::Failed;
}

}  // namespace

std::string WrapDialogLines(std::string_view text) {
  std::string wrapped;
  while (true) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    while (true) {
      // Where the line would pass the width, counted in characters.
      std::size_t at = 0;
      std::size_t characters = 0;
      for (; at < line.size(); ++at) {
        if (IsFollowingByte(line[at])) continue;
        if (characters == kDialogLineWidth) break;
        ++characters;
      }
      if (at == line.size()) break;
      // After the last folder separator or blank within it, else right
      // there; never within a character.
      const std::size_t separator = line.find_last_of("/ \\", at - 1);
      const std::size_t cut = separator != std::string_view::npos &&
                                      separator >= kDialogLineWidth / 2
                                  ? separator + 1
                                  : at;
      wrapped += line.substr(0, cut);
      wrapped += '\n';
      line.remove_prefix(cut);
    }
    wrapped += line;
    if (end == std::string_view::npos) return wrapped;
    wrapped += '\n';
    text.remove_prefix(end + 1);
  }
}

bool DesktopDialogWanted() {
  const bool terminal = ::isatty(STDIN_FILENO) || ::isatty(STDOUT_FILENO) ||
                        ::isatty(STDERR_FILENO);
  return !terminal && !IsSet(kNoDialogVariable) &&
         (IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY"));
}

std::string DialogText(std::string_view text, std::string_view reason) {
  std::string shown(text);
  if (!reason.empty()) {
    shown += "\n\n";
    shown += reason;
  }
  return shown;
}

bool ShowDesktopDialog(std::string_view givenText, std::string_view caption,
                       MessageIcon icon) {
  // Dialog programs take only UTF-8 (zenity refuses the whole command line
  // otherwise), so a path that is not, such as a Latin-1 file name, is shown
  // in the Windows-1252 reading kelvogen gives any text that is not UTF-8.
  const std::string text = WrapDialogLines(
      IsStrictUtf8(givenText) ? std::string(givenText)
                              : DecodeNarrowText(std::string(givenText)));
  const std::string ownIcon = OwnIcon();
  // The confirmation has no icon. An empty --icon-name= says so to zenity
  // versions that know the option; older ones refuse it with 255, and then
  // show their default icon instead.
  const bool clearIcon = icon == MessageIcon::None;
  DialogOutcome outcome = RunZenity(text, caption, icon, clearIcon, ownIcon);
  if (outcome == DialogOutcome::UnknownOption && clearIcon) {
    outcome = RunZenity(text, caption, icon, false, ownIcon);
  }
  if (outcome == DialogOutcome::Dismissed) return true;
  return RunKdialog(text, caption, icon, ownIcon) == DialogOutcome::Dismissed;
}
