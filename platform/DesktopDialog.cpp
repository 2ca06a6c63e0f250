// Dialogs through zenity or kdialog, started with an argument vector (never
// through a shell), so that any text reaches the dialog as it stands. What
// to run is decided here; DialogProgram.h runs it on this platform.
#include "DesktopDialog.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "Charset.h"
#include "DialogProgram.h"

using kelvogen::impl::DecodeNarrowText;
using kelvogen::impl::IsStrictUtf8;

namespace {

// What became of one dialog program.
enum class DialogOutcome {
  Dismissed,      // it ran and the user closed it
  UnknownOption,  // it ran but refused an option (zenity's exit status 255)
  Failed,         // it is not installed, or could not show the dialog
};

bool IsSet(const char* name) {
  std::string value;
  return EnvironmentValue(name, value) && !value.empty();
}

// Where a dialog program is looked for when PATH is not set, as the C
// library's own lookup does.
constexpr std::string_view kDefaultSearchPath = "/bin:/usr/bin";

// Returns the path of program in the first absolute folder of PATH that
// holds it, or "". An empty entry, "." or any relative one would mean the
// working folder, where anyone who can write there could plant a "zenity"
// that then runs as the user who converts, root included.
std::string FindProgram(std::string_view program) {
  std::string value;
  std::string_view path =
      EnvironmentValue("PATH", value) ? value : kDefaultSearchPath;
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

// Runs program, looked up in the absolute folders of PATH, with arguments
// and waits for it, with input, when there is any, on its standard input.
// Returns its exit status, kProgramNotStarted or kProgramEndedBySignal.
int RunAndWait(const std::vector<std::string>& arguments,
               std::string_view input = {}) {
  const std::string program = FindProgram(arguments.front());
  if (program.empty()) return kProgramNotStarted;
  return RunProgram(program, arguments, input);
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
    case kProgramEndedBySignal:  // someone ended it: the message is not shown
                                 // again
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
  return status == 0 || status == 1 || status == kProgramEndedBySignal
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
  return !AnyStandardStreamIsATerminal() && !IsSet(kNoDialogVariable) &&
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
