// Which stylesheets a command line names, and the one message that tells
// the outcomes of several.
#include "modStylesheets.h"

#include <gtest/gtest.h>

#include <set>

using namespace kelvogen::impl;

namespace {

// The files that exist in the cases below; anything else does not.
bool ExistsInCase(const std::string& path) {
  static const std::set<std::string> files{"a.css", "b.css", "file.css",
                                           "my file.css", "--no-dialog"};
  return files.contains(path);
}

struct RequestCase {
  const char* argumentText;
  std::vector<std::string> words;
  std::string expectedArgumentText;
  std::vector<std::string> expectedStylesheets;
  bool expectedNoDialog;
  bool expectedOptionsEnded = false;
  std::vector<std::string> expectedMissingWords = {};
  bool expectedView = false;
};

TEST(modStylesheets, ReadsWhichStylesheetsACommandLineNames) {
  const RequestCase cases[] = {
      // One word is always the one path, found or not.
      {"a.css", {"a.css"}, "a.css", {}, false},
      {"gone.css", {"gone.css"}, "gone.css", {}, false},
      // Several words that each name a file are several stylesheets.
      {"a.css b.css",
       {"a.css", "b.css"},
       "a.css b.css",
       {"a.css", "b.css"},
       false},
      // The joined text names a file: that one, though "file.css" exists.
      {"my file.css", {"my", "file.css"}, "my file.css", {}, false},
      {"a.css file.css",
       {"a.css", "file.css"},
       "a.css file.css",
       {"a.css", "file.css"},
       false},
      // One missing among them: the joined text stays the one path, and
      // the words that name no file are told.
      {"a.css gone.css",
       {"a.css", "gone.css"},
       "a.css gone.css",
       {},
       false,
       false,
       {"gone.css"}},
      {"x gone.css a.css",
       {"x", "gone.css", "a.css"},
       "x gone.css a.css",
       {},
       false,
       false,
       {"x", "gone.css"}},
      // "--each": every word is one stylesheet, found or not, even one that
      // looks like an option; one word is the one path.
      {"--each a.css gone.css",
       {"--each", "a.css", "gone.css"},
       "",
       {"a.css", "gone.css"},
       false,
       true},
      {"--no-dialog --each -- -h b.css",
       {"--no-dialog", "--each", "--", "-h", "b.css"},
       "",
       {"-h", "b.css"},
       true,
       true},
      {"--each my file.css",
       {"--each", "my file.css"},
       "my file.css",
       {},
       false,
       true},
      {"--each -h", {"--each", "-h"}, "-h", {}, false, true},
      {"--each", {"--each"}, "", {}, false, true},
      {"a.css --each",
       {"a.css", "--each"},
       "a.css --each",
       {},
       false,
       false,
       {"--each"}},
      // Words that the platform split differently from the blanks.
      {"\"my file.css\" a.css",
       {"my file.css", "a.css"},
       "\"my file.css\" a.css",
       {"my file.css", "a.css"},
       false},
      // The switch leads; only there is it one.
      {"--no-dialog a.css", {"--no-dialog", "a.css"}, "a.css", {}, true},
      {"--no-dialog  a.css b.css",
       {"--no-dialog", "a.css", "b.css"},
       "a.css b.css",
       {"a.css", "b.css"},
       true},
      {"--no-dialog", {"--no-dialog"}, "", {}, true},
      // Windows: the one path after it loses its quotes, as without it.
      {"--no-dialog \"C:\\my site.css\"",
       {"--no-dialog", "C:\\my site.css"},
       "C:\\my site.css",
       {},
       true},
      {"--no-dialogs.css", {"--no-dialogs.css"}, "--no-dialogs.css", {}, false},
      {"a.css --no-dialog",
       {"a.css", "--no-dialog"},
       "a.css --no-dialog",
       {"a.css", "--no-dialog"},
       false},
      {"", {}, "", {}, false},
      // A first "--", alone or after the switch, ends the options; a
      // later one, or one that is part of a word, is a path.
      {"-- -h", {"--", "-h"}, "-h", {}, false, true},
      {"--", {"--"}, "", {}, false, true},
      {"-- a.css b.css",
       {"--", "a.css", "b.css"},
       "a.css b.css",
       {"a.css", "b.css"},
       false,
       true},
      {"--no-dialog -- --no-dialog",
       {"--no-dialog", "--", "--no-dialog"},
       "--no-dialog",
       {},
       true,
       true},
      {"-- --no-dialog", {"--", "--no-dialog"}, "--no-dialog", {}, false, true},
      {"--x.css", {"--x.css"}, "--x.css", {}, false, false},
      {"a.css -- b.css",
       {"a.css", "--", "b.css"},
       "a.css -- b.css",
       {},
       false,
       false,
       {"--"}},
      // --view leads too, before or after --no-dialog, once.
      {"--view a.css",
       {"--view", "a.css"},
       "a.css",
       {},
       false,
       false,
       {},
       true},
      {"--no-dialog --view a.css b.css",
       {"--no-dialog", "--view", "a.css", "b.css"},
       "a.css b.css",
       {"a.css", "b.css"},
       true,
       false,
       {},
       true},
      {"--view --no-dialog -- -h",
       {"--view", "--no-dialog", "--", "-h"},
       "-h",
       {},
       true,
       true,
       {},
       true},
      {"--view --view",
       {"--view", "--view"},
       "--view",
       {},
       false,
       false,
       {},
       true},
      {"-- --view", {"--", "--view"}, "--view", {}, false, true, {}, false},
      {"--viewer.css", {"--viewer.css"}, "--viewer.css", {}, false},
  };
  for (const RequestCase& c : cases) {
    SCOPED_TRACE(c.argumentText);
    const RunRequest request =
        ReadRunRequest(c.argumentText, c.words, ExistsInCase);
    EXPECT_EQ(request.argumentText, c.expectedArgumentText);
    EXPECT_EQ(request.stylesheets, c.expectedStylesheets);
    EXPECT_EQ(request.noDialog, c.expectedNoDialog);
    EXPECT_EQ(request.optionsEnded, c.expectedOptionsEnded);
    EXPECT_EQ(request.missingWords, c.expectedMissingWords);
    EXPECT_EQ(request.view, c.expectedView);
  }
}

TEST(modStylesheets, NoteNamesTheMissingWords) {
  EXPECT_EQ(MissingWordsNote({}), "");
  EXPECT_EQ(MissingWordsNote({"gone.css", "my"}),
            "these words name no file: \"gone.css\" \"my\"");
}

TEST(modStylesheets, SummaryPutsTheWarningsFirst) {
  const std::vector<Message> outcomes{
      {"Saved to \"a.xml\"", "kelvogen", MessageIcon::None, ""},
      {"An error occurred while trying to open file b.css", "Open",
       MessageIcon::Warning, "No such file or directory"},
      {"Saved to \"c.xml\"", "kelvogen", MessageIcon::None, ""},
      {"An error occurred while trying to save file d.xml", "Save",
       MessageIcon::Warning, ""},
  };
  const Message summary = OutcomeSummary(outcomes);
  EXPECT_EQ(summary.caption, "kelvogen");
  EXPECT_EQ(summary.icon, MessageIcon::Warning);
  EXPECT_EQ(summary.text,
            "An error occurred while trying to open file b.css\n"
            "(No such file or directory)\n"
            "\n"
            "An error occurred while trying to save file d.xml\n"
            "\n"
            "Saved to \"a.xml\"\n"
            "Saved to \"c.xml\"");

  const Message allSaved = OutcomeSummary({outcomes[0], outcomes[2]});
  EXPECT_EQ(allSaved.icon, MessageIcon::None);
  EXPECT_EQ(allSaved.text, "Saved to \"a.xml\"\nSaved to \"c.xml\"");
}

}  // namespace
