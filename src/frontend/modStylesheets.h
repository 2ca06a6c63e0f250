// Which stylesheets one run converts, and converting several at once, as a
// file manager asks when the user selects several files.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Platform.h"

namespace kelvogen::impl {

// What the command line asks for.
struct RunRequest {
  // The argument text without a leading "--no-dialog" and "--": the one
  // path, or the option, that a run of one stylesheet takes.
  std::string argumentText;
  // More than one only when several stylesheets are to be converted.
  std::vector<std::string> stylesheets;
  // The words of a command line of several words that name no existing
  // file, when the argument text is the one path for that reason.
  std::vector<std::string> missingWords;
  bool noDialog = false;      // "--no-dialog" led the command line
  bool view = false;          // "--view" led it, with or after "--no-dialog"
  bool optionsEnded = false;  // a "--" came first, or after "--no-dialog"
};

// Leads a command line in which each word is one stylesheet, as file
// managers, Send To and the Explorer verb start kelvogen.
inline constexpr std::string_view kEachSwitch = "--each";

// Returns the request for an argument text and the same command line split
// into words. When the whole argument text names an existing file, or any
// word does not, the argument text is the one path, as for one stylesheet;
// when there are several words and every one names an existing file, each
// is a stylesheet. After "--each" (and the words that may lead it) each
// word is one stylesheet, found or not. isFile tells whether a path names
// an existing file.
RunRequest ReadRunRequest(std::string_view argumentText,
                          std::vector<std::string> words,
                          bool (*isFile)(const std::string& path));

// Returns the words for a reason: "these words name no file: " and each
// word in double quotes; "" for none.
std::string MissingWordsNote(const std::vector<std::string>& missingWords);

// Returns the message of each stylesheet's outcome, in order: read,
// convert and save each, going on past failures. A document this run has
// already saved, from another stylesheet or the same one, is not saved
// again: its "Save" warning names the stylesheet saved first.
std::vector<Message> ConvertEach(const std::vector<std::string>& stylesheets);

// Returns the one message that tells all outcomes on a desktop: the
// warnings first, each with its reason, then the confirmations.
Message OutcomeSummary(const std::vector<Message>& outcomes);

// Converts each stylesheet, shows every outcome and returns the exit
// status: 0 when every document was saved, else 1.
int ConvertStylesheets(const std::vector<std::string>& stylesheets);

}  // namespace kelvogen::impl
