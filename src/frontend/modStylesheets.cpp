// Several stylesheets in one run. Each outcome is the message a run of that
// stylesheet alone would give; they are shown together at the end, so that
// a desktop shows one dialog rather than one per file.
#include "modStylesheets.h"

#include <algorithm>
#include <new>
#include <utility>

#include "modMain.h"
#include "modMisc.h"

namespace kelvogen::impl {

namespace {

constexpr std::string_view kNoDialogSwitch = "--no-dialog";
constexpr std::string_view kViewSwitch = "--view";
constexpr std::string_view kEndOfOptions = "--";

bool IsSpaceOrTab(char c) { return c == ' ' || c == '\t'; }

// Removes a leading switch, and the blanks after it, from text.
bool TakeLeadingSwitch(std::string_view& text, std::string_view name) {
  if (!text.starts_with(name)) return false;
  std::string_view rest = text.substr(name.size());
  if (!rest.empty() && !IsSpaceOrTab(rest.front())) return false;
  while (!rest.empty() && IsSpaceOrTab(rest.front())) rest.remove_prefix(1);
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

// A document this run has saved, and the stylesheet it was saved from.
struct SavedDocument {
  FileIdentity identity;
  std::string stylesheet;
};

// The stylesheet whose document this run already saved at outputPath, under
// this name or another, or nullptr.
const std::string* SavedBefore(const std::string& outputPath,
                               const std::vector<SavedDocument>& saved) {
  FileIdentity identity;
  if (saved.empty() || !IdentifyFile(outputPath, identity)) return nullptr;
  for (const SavedDocument& document : saved) {
    if (document.identity == identity) return &document.stylesheet;
  }
  return nullptr;
}

// The same steps as a run of one stylesheet, with the message kept for the
// summary instead of shown.
Message Outcome(const std::string& stylesheet,
                std::vector<SavedDocument>& saved) {
  const std::string outputPath = OutputPath(stylesheet, FolderSeparators());
  std::string text;
  std::string reason;
  // Saving again would replace a document this run has just reported saved.
  if (const std::string* first = SavedBefore(outputPath, saved)) {
    return {SaveWarningText(outputPath), "Save", MessageIcon::Warning,
            "already saved from " + *first};
  }
  if (!ReadStylesheet(stylesheet, text, reason)) {
    return {OpenWarningText(stylesheet), "Open", MessageIcon::Warning, reason};
  }
  if (!SaveDocument(outputPath, std::move(text), stylesheet, reason)) {
    return {SaveWarningText(outputPath), "Save", MessageIcon::Warning, reason};
  }
  FileIdentity identity;
  if (IdentifyFile(outputPath, identity)) {
    saved.push_back({identity, stylesheet});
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
  if (TakeLeadingSwitch(argumentText, kEachSwitch)) {
    if (!words.empty() && words.front() == kEachSwitch) {
      words.erase(words.begin());
    }
    // A "--" after it is allowed, and needed by nothing: no word is an
    // option here.
    TakeEndOfOptions(argumentText, words);
    request.optionsEnded = true;
    if (words.size() == 1) {
      request.argumentText = words.front();
    } else {
      request.stylesheets = std::move(words);
    }
    return request;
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
    return request;
  }
  for (std::string& word : words) {
    if (!isFile(word)) request.missingWords.push_back(std::move(word));
  }
  return request;
}

std::string MissingWordsNote(const std::vector<std::string>& missingWords) {
  if (missingWords.empty()) return {};
  std::string note = "these words name no file:";
  for (const std::string& word : missingWords) {
    note += " \"" + word + "\"";
  }
  return note;
}

std::vector<Message> ConvertEach(const std::vector<std::string>& stylesheets) {
  std::vector<Message> outcomes;
  outcomes.reserve(stylesheets.size());
  std::vector<SavedDocument> saved;
  for (const std::string& stylesheet : stylesheets) {
    outcomes.push_back(Outcome(stylesheet, saved));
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

}  // namespace kelvogen::impl
