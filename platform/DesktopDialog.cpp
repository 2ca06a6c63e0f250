// Dialogs through zenity or kdialog, started with an argument vector (never
// through a shell), so that any text reaches the dialog as it stands.
#include "DesktopDialog.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "modCharset.h"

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
// and waits for it. Its own output and warnings (such as "cannot open
// display") go nowhere: the lines on kelvogen's standard error are
// kelvogen's. Returns its exit status, kNotStarted or kEndedBySignal.
int RunAndWait(const std::vector<std::string>& arguments) {
  const std::string program = FindProgram(arguments.front());
  if (program.empty()) return kNotStarted;
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (const std::string& argument : arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  if (::posix_spawn_file_actions_init(&actions) != 0) return kNotStarted;
  ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null",
                                     O_WRONLY, 0);
  ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null",
                                     O_WRONLY, 0);
  pid_t child = 0;
  const int started = ::posix_spawn(&child, program.c_str(), &actions, nullptr,
                                    argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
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

DialogOutcome RunZenity(std::string_view text, std::string_view caption,
                        MessageIcon icon, bool clearIcon) {
  // Without --no-markup zenity reads the text as Pango markup, and a path
  // holding "&" or "<" would lose the whole message.
  std::vector<std::string> arguments{
      "zenity", icon == MessageIcon::Warning ? "--warning" : "--info",
      "--title=" + std::string(caption), "--text=" + std::string(text),
      "--no-markup"};
  if (clearIcon) arguments.push_back("--icon-name=");
  switch (RunAndWait(arguments)) {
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
                         MessageIcon icon) {
  const std::vector<std::string> arguments{
      "kdialog", "--title", std::string(caption),
      icon == MessageIcon::Warning ? "--sorry" : "--msgbox",
      KdialogMarkup(text)};
  const int status = RunAndWait(arguments);
  return status == 0 || status == 1 || status == kEndedBySignal
             ? DialogOutcome::Dismissed
             : DialogOutcome::Failed;
}

}  // namespace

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
  const std::string text = IsStrictUtf8(givenText)
                               ? std::string(givenText)
                               : DecodeNarrowText(std::string(givenText));
  // The confirmation has no icon. An empty --icon-name= says so to zenity
  // versions that know the option; older ones refuse it with 255, and then
  // show their default icon instead.
  const bool clearIcon = icon == MessageIcon::None;
  DialogOutcome outcome = RunZenity(text, caption, icon, clearIcon);
  if (outcome == DialogOutcome::UnknownOption && clearIcon) {
    outcome = RunZenity(text, caption, icon, false);
  }
  if (outcome == DialogOutcome::Dismissed) return true;
  return RunKdialog(text, caption, icon) == DialogOutcome::Dismissed;
}
