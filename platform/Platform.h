// The seam between kelvogen and the system it runs on: the argument text,
// the message box and whole-file transfer. One source file per platform
// implements it; the core never asks which platform it is on.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

enum class MessageIcon { None, Warning };

// One message as ShowMessage takes it.
struct Message {
  std::string text;
  std::string caption;
  MessageIcon icon = MessageIcon::None;
  std::string reason;  // the system's words for a failure, or empty
};

// Returns the argument text of the process: everything after the program's
// own name, as the user gave it, with no quotes removed and nothing trimmed.
std::string ArgumentText(int argc, char* argv[]);

// Returns the same command line as separate words, split by the platform's
// own rules, without the program's name.
std::vector<std::string> ArgumentWords(int argc, char* argv[]);

// Whether path names an existing file (not a folder).
bool IsExistingFile(const std::string& path);

// Where a file is, whatever name or link leads to it.
struct FileIdentity {
  unsigned long long device = 0;
  unsigned long long file = 0;
  bool operator==(const FileIdentity&) const = default;
};

// Sets identity for the file that path names, following links; returns
// false when there is none.
bool IdentifyFile(const std::string& path, FileIdentity& identity);

// Shows no dialog for the rest of the run, whatever the desktop: messages
// go to the terminal only (on Windows, to the console of the program that
// started kelvogen, when there is one). Setting KELVOGEN_NO_DIALOG in the
// environment does the same.
void KeepDialogsAway();

// The characters that end the folder part of a path.
std::string_view FolderSeparators();

// Shows text with caption and icon and returns once the user has seen it.
// reason, when not empty, is the system's own words for a failure; it is
// shown apart from text so that text stays exactly as given.
void ShowMessage(std::string_view text, std::string_view caption,
                 MessageIcon icon, std::string_view reason = {});

// Shows each of messages as ShowMessage does on a terminal, one after the
// other, and where a dialog would appear, summary alone instead.
void ShowOutcomes(const std::vector<Message>& messages, const Message& summary);

// Prints text for a user who asked for help or the version.
void PrintInformation(std::string_view text);

// The reasons kelvogen gives in its own words.
inline constexpr std::string_view kNotEnoughMemory = "not enough memory";
inline constexpr std::string_view kNotARegularFile = "not a regular file";
inline constexpr std::string_view kTheStylesheetItself =
    "the stylesheet itself";

// Makes the standard streams safe before anything else runs: a closed one
// is opened on the null device, so that no file kelvogen opens can take its
// place, and output that cannot be written fails instead of ending the run.
void PrepareStandardStreams();

// Whether everything printed to standard output got there. A loss has
// already been reported on standard error.
bool StandardOutputWritten();

// Reads the whole regular file at path into content. On failure returns
// false and sets reason to the system's words for it.
bool ReadWholeFile(const std::string& path, std::string& content,
                   std::string& reason);

// Writes one piece of a file's content after the pieces before it.
using PieceWriter = std::function<void(std::string_view piece)>;

// Replaces the file at path by the content that produce makes, all or
// nothing: it goes to a new file in the same folder first, which then takes
// the place of path. The new file keeps the permissions of the one it
// replaces, or where there is none gives no one more access than the file at
// stylesheetPath does. produce is called once the new file is open and hands
// it the content, piece by piece, through the writer it is given, so that the
// content need never be held whole and the system can store it while the
// rest is made. A write that fails ends produce by an exception the call
// catches itself; then, or if produce throws (its exception goes on), or on
// any other failure, no new file is left behind, whatever was at path is
// untouched, and reason says why.
bool ReplaceWholeFileAsMade(
    const std::string& path,
    const std::function<void(const PieceWriter&)>& produce,
    const std::string& stylesheetPath, std::string& reason);

// ReplaceWholeFileAsMade for content already made: the parts, written one
// after the other.
inline bool ReplaceWholeFile(const std::string& path,
                             std::initializer_list<std::string_view> parts,
                             const std::string& stylesheetPath,
                             std::string& reason) {
  return ReplaceWholeFileAsMade(
      path,
      [parts](const PieceWriter& write) {
        for (std::string_view part : parts) write(part);
      },
      stylesheetPath, reason);
}
