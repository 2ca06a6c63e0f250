// The platform seam on node, for the node command of the npm package: the
// calls of Platform.h, DialogProgram.h and DesktopOpener.h, made through
// the command's adapter (js/bin/platform.js), which makes the system calls
// only. What the user reads is said here and in the front end, as on the
// other platforms; a failure comes back as node's error code and is told
// in the program's words (NodeErrorWords).
#include <emscripten.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "DesktopDialog.h"
#include "DesktopOpener.h"
#include "DialogProgram.h"
#include "DocumentPermissions.h"
#include "NodeErrorWords.h"
#include "Platform.h"
#include "TerminalText.h"

// The adapter's calls. A pointer or size goes to JavaScript as a signed
// 32-bit number, so each is read back unsigned (">>> 0"). A call that
// fails returns -1 and leaves node's error code as the pending result; a
// call that returns text leaves it there too, taken with kelvogen_node_take.
// What kelvogen_node_start_program returns for a program still running
// when the wait is over.
constexpr int kProgramStillRunning = -3;

// NOLINTBEGIN: the macro's own shape
EM_JS(double, kelvogen_node_pending_size, (),
      { return Module.node.pendingSize(); });
EM_JS(void, kelvogen_node_take, (char* into),
      { Module.node.take(HEAPU8, into >>> 0); });
EM_JS(int, kelvogen_node_write, (int fd, const char* data, std::size_t size), {
  return Module.node.write(
      fd, HEAPU8.subarray(data >>> 0, (data >>> 0) + (size >>> 0)));
});
EM_JS(int, kelvogen_node_output_lost, (),
      { return Module.node.outputLost() ? 1 : 0; });
EM_JS(int, kelvogen_node_read_file, (const char* path, std::size_t size), {
  return Module.node.readFile(
      HEAPU8.subarray(path >>> 0, (path >>> 0) + (size >>> 0)));
});
EM_JS(int, kelvogen_node_file_kind,
      (const char* path, std::size_t size, std::uint32_t* identity), {
        return Module.node.fileKind(
            HEAPU8.subarray(path >>> 0, (path >>> 0) + (size >>> 0)), HEAPU32,
            (identity >>> 0) / 4);
      });
EM_JS(int, kelvogen_node_save_begin, (const char* path, std::size_t size), {
  return Module.node.saveBegin(
      HEAPU8.subarray(path >>> 0, (path >>> 0) + (size >>> 0)));
});
EM_JS(int, kelvogen_node_file_facts,
      (const char* path, std::size_t size, int follow, std::uint32_t* facts), {
        return Module.node.fileFacts(
            HEAPU8.subarray(path >>> 0, (path >>> 0) + (size >>> 0)),
            Boolean(follow), HEAPU32, (facts >>> 0) / 4);
      });
EM_JS(int, kelvogen_node_umask, (), { return Module.node.umask(); });
EM_JS(int, kelvogen_node_save_chown, (int handle, int owner, int group),
      { return Module.node.saveChown(handle, owner >>> 0, group >>> 0); });
EM_JS(double, kelvogen_node_save_group, (int handle),
      { return Module.node.saveGroup(handle); });
EM_JS(int, kelvogen_node_save_chmod, (int handle, int mode),
      { return Module.node.saveChmod(handle, mode); });
EM_JS(int, kelvogen_node_save_write,
      (int handle, const char* data, std::size_t size), {
        return Module.node.saveWrite(
            handle, HEAPU8.subarray(data >>> 0, (data >>> 0) + (size >>> 0)));
      });
EM_JS(int, kelvogen_node_save_finish, (int handle),
      { return Module.node.saveFinish(handle); });
EM_JS(void, kelvogen_node_save_abandon, (int handle),
      { Module.node.saveAbandon(handle); });
EM_JS(int, kelvogen_node_environment, (const char* name),
      { return Module.node.environment(UTF8ToString(name >>> 0)); });
EM_JS(void, kelvogen_node_set_environment, (const char* name),
      { Module.node.setEnvironment(UTF8ToString(name >>> 0)); });
EM_JS(int, kelvogen_node_any_terminal, (),
      { return Module.node.anyTerminal() ? 1 : 0; });
EM_JS(int, kelvogen_node_is_executable, (const char* path, std::size_t size), {
  return Module.node.isExecutable(
             HEAPU8.subarray(path >>> 0, (path >>> 0) + (size >>> 0)))
             ? 1
             : 0;
});
EM_JS(int, kelvogen_node_run_program,
      (const char* path, std::size_t size, const char* words,
       std::size_t wordsSize, const char* input, std::size_t inputSize),
      {
        return Module.node.runProgram(
            HEAPU8.subarray(path >>> 0, (path >>> 0) + (size >>> 0)),
            HEAPU8.subarray(words >>> 0, (words >>> 0) + (wordsSize >>> 0)),
            HEAPU8.subarray(input >>> 0, (input >>> 0) + (inputSize >>> 0)));
      });
EM_JS(int, kelvogen_node_start_program,
      (const char* path, std::size_t size, const char* words,
       std::size_t wordsSize, int waitMilliseconds),
      {
        return Module.node.startProgram(
            HEAPU8.subarray(path >>> 0, (path >>> 0) + (size >>> 0)),
            HEAPU8.subarray(words >>> 0, (words >>> 0) + (wordsSize >>> 0)),
            waitMilliseconds);
      });
EM_JS(int, kelvogen_node_make_folder, (const char* path, std::size_t size), {
  return Module.node.makeFolder(
      HEAPU8.subarray(path >>> 0, (path >>> 0) + (size >>> 0)));
});
// NOLINTEND

namespace {

// The pending result: text a call returned, or the code of its failure.
std::string TakePending() {
  std::string text(static_cast<std::size_t>(kelvogen_node_pending_size()),
                   '\0');
  kelvogen_node_take(text.data());
  return text;
}

// The program's words for the failure a call has just returned.
std::string FailureWords() { return NodeErrorWords(TakePending()); }

enum FileKind { kNoFile = 0, kFolder = 1, kOtherFile = 2 };

void WriteLine(int fd, const std::string& line) {
  const bool lostBefore = fd == 1 && kelvogen_node_output_lost() != 0;
  const std::string bytes = line + "\n";
  if (kelvogen_node_write(fd, bytes.data(), bytes.size()) == 0) return;
  const std::string reason = FailureWords();
  // A loss on standard output is told once, on its first failed line;
  // nothing can be told of a loss on standard error.
  if (fd != 1 || lostBefore) return;
  const std::string lost = LostOutputLines(reason);
  if (kelvogen_node_write(2, lost.data(), lost.size()) != 0) TakePending();
}

// What the file at path is, following a link or not.
FileFacts FactsOf(const std::string& path, bool follow) {
  std::uint32_t words[5] = {};
  if (kelvogen_node_file_facts(path.data(), path.size(), follow ? 1 : 0,
                               words) == 0) {
    return {};
  }
  return {true, words[1] != 0, words[2], words[3], words[4]};
}

// Gives the save's new file the owner, group and mode of the document it
// replaces, where the process may, or those of a new document
// (DocumentPermissions.h); returns false and sets reason where the mode
// cannot be set.
bool SetOwnerAndMode(int handle, const std::string& path,
                     const std::string& stylesheetPath, std::string& reason) {
  const FileFacts stylesheet = FactsOf(stylesheetPath, true);
  const FileFacts existing = FactsOf(path, false);
  unsigned mode = 0;
  if (!ReplacesDocument(existing, stylesheet)) {
    mode = NewDocumentMode(static_cast<unsigned>(kelvogen_node_umask()),
                           stylesheet);
  } else {
    mode = existing.mode & 0777U;
    // Only root may give a file away; anyone may try a group of their own.
    if (kelvogen_node_save_chown(handle, static_cast<int>(existing.owner),
                                 static_cast<int>(existing.group)) != 0) {
      TakePending();
      if (kelvogen_node_save_group(handle) != existing.group) {
        mode = ModeWithoutTheOldGroup(mode);
      }
    }
  }
  if (kelvogen_node_save_chmod(handle, static_cast<int>(mode)) == 0) {
    return true;
  }
  reason = FailureWords();
  return false;
}

void WriteMessageLines(const Message& message) {
  WriteLine(message.icon == MessageIcon::Warning ? 2 : 1,
            MessageLines(message.text, message.caption, message.reason));
}

}  // namespace

void PrepareStandardStreams() {
  // Node has done both already: a closed standard stream is opened on the
  // null device, and SIGPIPE and SIGXFSZ are ignored, so that writes fail.
}

bool StandardOutputWritten() { return kelvogen_node_output_lost() == 0; }

std::string ArgumentText(int argc, char* argv[]) {
  // Joined by single spaces, as on the other POSIX systems.
  std::string text;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) text += ' ';
    text += argv[i];
  }
  return text;
}

std::vector<std::string> ArgumentWords(int argc, char* argv[]) {
  return std::vector<std::string>(argv + std::min(argc, 1), argv + argc);
}

std::string_view FolderSeparators() { return "/"; }

bool IsExistingFile(const std::string& path) {
  std::uint32_t identity[4] = {};
  const int kind = kelvogen_node_file_kind(path.data(), path.size(), identity);
  return kind == kOtherFile;
}

bool IdentifyFile(const std::string& path, FileIdentity& identity) {
  std::uint32_t words[4] = {};
  if (kelvogen_node_file_kind(path.data(), path.size(), words) == kNoFile) {
    return false;
  }
  identity.device = (std::uint64_t{words[1]} << 32) | words[0];
  identity.file = (std::uint64_t{words[3]} << 32) | words[2];
  return true;
}

void KeepDialogsAway() { kelvogen_node_set_environment(kNoDialogVariable); }

void ShowOutcomes(const std::vector<Message>& messages,
                  const Message& summary) {
  for (const Message& message : messages) WriteMessageLines(message);
  if (DesktopDialogWanted()) {
    ShowDesktopDialog(summary.text, summary.caption, summary.icon);
  }
}

void ShowMessage(std::string_view text, std::string_view caption,
                 MessageIcon icon, std::string_view reason) {
  WriteMessageLines(
      {std::string(text), std::string(caption), icon, std::string(reason)});
  if (DesktopDialogWanted()) {
    ShowDesktopDialog(DialogText(text, reason), caption, icon);
  }
}

void PrintInformation(std::string_view text) {
  WriteLine(1, std::string(text));
}

bool ReadWholeFile(const std::string& path, std::string& content,
                   std::string& reason) {
  content.clear();
  if (kelvogen_node_read_file(path.data(), path.size()) != 0) {
    reason = FailureWords();
    return false;
  }
  // The adapter holds the bytes until they are taken; where they do not fit
  // here, they are dropped with the failure.
  try {
    content = TakePending();
  } catch (const std::bad_alloc&) {
    kelvogen_node_take(nullptr);
    reason = kNotEnoughMemory;
    return false;
  }
  return true;
}

bool ReplaceWholeFileAsMade(
    const std::string& path,
    const std::function<void(const PieceWriter&)>& produce,
    const std::string& stylesheetPath, std::string& reason) {
  const int handle = kelvogen_node_save_begin(path.data(), path.size());
  if (handle < 0) {
    reason = FailureWords();
    return false;
  }
  // Before any byte is written, so that no one who may not read the
  // document can open it while it is being written.
  if (!SetOwnerAndMode(handle, path, stylesheetPath, reason)) {
    kelvogen_node_save_abandon(handle);
    return false;
  }
  // How a piece that could not be written ends the content's producer.
  struct PieceNotWritten {};
  const PieceWriter write = [handle](std::string_view piece) {
    if (kelvogen_node_save_write(handle, piece.data(), piece.size()) != 0) {
      throw PieceNotWritten{};
    }
  };
  try {
    produce(write);
  } catch (const PieceNotWritten&) {
    reason = FailureWords();
    kelvogen_node_save_abandon(handle);
    return false;
  } catch (...) {
    // Running out of memory, say: the new file goes, the failure goes on.
    kelvogen_node_save_abandon(handle);
    throw;
  }
  if (kelvogen_node_save_finish(handle) != 0) {
    reason = FailureWords();
    return false;
  }
  return true;
}

bool EnvironmentValue(const char* name, std::string& value) {
  if (kelvogen_node_environment(name) == 0) return false;
  value = TakePending();
  return true;
}

bool AnyStandardStreamIsATerminal() {
  return kelvogen_node_any_terminal() != 0;
}

bool IsExecutableFile(const std::string& path) {
  return kelvogen_node_is_executable(path.data(), path.size()) != 0;
}

// The package installs no icon.
std::string OwnIcon() { return {}; }

int RunProgram(const std::string& program,
               const std::vector<std::string>& arguments,
               std::string_view input) {
  // No argument can hold a NUL, so one ends each.
  std::string joined;
  for (const std::string& argument : arguments) {
    joined += argument;
    joined += '\0';
  }
  return kelvogen_node_run_program(program.data(), program.size(),
                                   joined.data(), joined.size(), input.data(),
                                   input.size());
}

std::string ViewFolder(std::string& reason) {
  // A relative XDG_CACHE_HOME is to be ignored, as the XDG directories say.
  std::string cache;
  std::string home;
  if (EnvironmentValue("XDG_CACHE_HOME", cache) && cache.starts_with('/')) {
  } else if (EnvironmentValue("HOME", home) && home.starts_with('/')) {
    cache = home + "/.cache";
  } else {
    reason = "neither XDG_CACHE_HOME nor HOME names a folder";
    return {};
  }
  const std::string folder = cache + "/kelvogen/view";
  for (std::size_t at = 1; at <= folder.size(); ++at) {
    if (at < folder.size() && folder[at] != '/') continue;
    if (kelvogen_node_make_folder(folder.data(), at) != 0) {
      reason = FailureWords();
      return {};
    }
  }
  std::uint32_t identity[4] = {};
  if (kelvogen_node_file_kind(folder.data(), folder.size(), identity) !=
      kFolder) {
    reason = "not a folder: " + folder;
    return {};
  }
  return folder + "/";
}

bool OpenWithDesktop(const std::string& path, std::string& reason) {
  // Looked up in PATH as the program's posix_spawnp does.
  std::string search;
  if (!EnvironmentValue("PATH", search)) search = "/bin:/usr/bin";
  std::string opener;
  for (std::size_t from = 0; from <= search.size();) {
    const std::size_t colon = std::min(search.find(':', from), search.size());
    std::string folder = search.substr(from, colon - from);
    if (folder.empty()) folder = ".";
    if (IsExecutableFile(folder + "/xdg-open")) {
      opener = folder + "/xdg-open";
      break;
    }
    from = colon + 1;
  }
  if (opener.empty()) {
    reason = "xdg-open: " + NodeErrorWords("ENOENT");
    return false;
  }
  // No argument can hold a NUL, so one ends each.
  const std::string words = "xdg-open" + std::string(1, '\0') + path + '\0';
  const int status = kelvogen_node_start_program(
      opener.data(), opener.size(), words.data(), words.size(),
      static_cast<int>(std::chrono::milliseconds(kOpenerVerdict).count()));
  if (status == 0 || status == kProgramStillRunning) return true;
  reason = status >= 0 ? "xdg-open ended with status " + std::to_string(status)
           : status == kProgramEndedBySignal ? "xdg-open was ended by a signal"
                                             : "could not start xdg-open";
  return false;
}
