// Several stylesheets in one run. Each outcome is the message a run of that
// stylesheet alone would give; they are shown together at the end, so that
// a desktop shows one dialog rather than one per file.
#include "modStylesheets.h"

#include <algorithm>
#include <new>
#include <utility>

#include "modCharset.h"
#include "modMain.h"
#include "modMisc.h"

namespace {

constexpr std::string_view kNoDialogSwitch = "--no-dialog";
constexpr std::string_view kViewSwitch = "--view";
constexpr std::string_view kEndOfOptions = "--";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Removes a leading switch, and the blanks after it, from text.
bool TakeLeadingSwitch(std::string_view& text, std::string_view name) {
  if (!text.starts_with(name)) return false;
  std::string_view rest = text.substr(name.size());
  if (!rest.empty() && !IsBlank(rest.front())) return false;
  while (!rest.empty() && IsBlank(rest.front())) rest.remove_prefix(1);
  text = rest;
  return true;
}

// Removes a first "--" from text and words: what follows is the path.
bool TakeEndOfOptions(std::string_view& text, std::vector<std::string>& words) {
  if (text != kEndOfOptions && !text.starts_with("-- ")) return false;
  text.remove_prefix(std::min(text.size(), kEndOfOptions.size() + 1));
  if (!words.empty() && words.front() == kEndOfOptions) {
    words.erase(words.begin());
  }
  return true;
}

Message Outcome(const std::string& stylesheet) {
  const std::string outputPath = OutputPath(stylesheet, FolderSeparators());
  std::string reason;
  bool reading = true;
  try {
    std::string bytes;
    if (!ReadWholeFile(stylesheet, bytes, reason)) {
      return {OpenWarningText(stylesheet), "Open", MessageIcon::Warning,
              reason};
    }
    reading = false;
    std::string text = DecodeNarrowText(std::move(bytes));
    // Written as it is converted, as for one stylesheet.
    const auto produce = [&text](const PieceWriter& write) {
      ConvertStylesheetInPieces(std::move(text), write);
      write("\r\n");
    };
    if (!ReplaceWholeFileAsMade(outputPath, produce, stylesheet, reason)) {
      return {SaveWarningText(outputPath), "Save", MessageIcon::Warning,
              reason};
    }
  } catch (const std::bad_alloc&) {
    // The other stylesheets may still fit.
    if (reading) {
      return {OpenWarningText(stylesheet), "Open", MessageIcon::Warning,
              std::string(kNotEnoughMemory)};
    }
    return {SaveWarningText(outputPath), "Save", MessageIcon::Warning,
            std::string(kNotEnoughMemory)};
  }
  return {SavedText(outputPath), "kelvogen", MessageIcon::None, {}};
}

}  // namespace

RunRequest ReadRunRequest(std::string_view argumentText,
                          std::vector<std::string> words,
                          bool (*isFile)(const std::string& path)) {
  RunRequest request;
  // The switches lead, in either order, each at most once.
  for (bool taken = true; taken;) {
    taken = false;
    for (const auto& [name, flag] :
         {std::pair{kNoDialogSwitch, &request.noDialog},
          std::pair{kViewSwitch, &request.view}}) {
      if (*flag || !TakeLeadingSwitch(argumentText, name)) continue;
      *flag = taken = true;
      if (!words.empty() && words.front() == name) words.erase(words.begin());
    }
  }
  request.optionsEnded = TakeEndOfOptions(argumentText, words);
  // After the switch, one word is the path as the platform's own rules read
  // it: on Windows without the quotes that a path with blanks comes in.
  request.argumentText =
      (request.noDialog || request.view || request.optionsEnded) &&
              words.size() == 1
          ? words.front()
          : std::string(argumentText);
  // The one-path rule comes first, so that "my file.css" never converts
  // some other "file.css" that happens to be there.
  if (words.size() < 2 || isFile(request.argumentText)) return request;
  if (std::all_of(words.begin(), words.end(), isFile)) {
    request.stylesheets = std::move(words);
  }
  return request;
}

std::vector<Message> ConvertEach(const std::vector<std::string>& stylesheets) {
  std::vector<Message> outcomes;
  outcomes.reserve(stylesheets.size());
  for (const std::string& stylesheet : stylesheets) {
    outcomes.push_back(Outcome(stylesheet));
  }
  return outcomes;
}

Message OutcomeSummary(const std::vector<Message>& outcomes) {
  Message summary{{}, "kelvogen", MessageIcon::None, {}};
  for (const Message& outcome : outcomes) {
    if (outcome.icon != MessageIcon::Warning) continue;
    summary.icon = MessageIcon::Warning;
    summary.text += outcome.text + "\n";
    if (!outcome.reason.empty()) summary.text += "(" + outcome.reason + ")\n";
    summary.text += "\n";
  }
  for (const Message& outcome : outcomes) {
    if (outcome.icon != MessageIcon::Warning)
      summary.text += outcome.text + "\n";
  }
  while (summary.text.ends_with('\n')) summary.text.pop_back();
  return summary;
}

int ConvertStylesheets(const std::vector<std::string>& stylesheets) {
  const std::vector<Message> outcomes = ConvertEach(stylesheets);
  ShowOutcomes(outcomes, OutcomeSummary(outcomes));
  const bool allSaved = std::none_of(
      outcomes.begin(), outcomes.end(),
      [](const Message& m) { return m.icon == MessageIcon::Warning; });
  return allSaved ? 0 : 1;
}
