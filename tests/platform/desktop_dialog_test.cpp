// The program's dialogs on a Linux desktop, with stand-in zenity and kdialog
// programs that record the argument vectors they were started with.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>

#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;

// KELVOGEN_PROGRAM_UNDER_TEST runs these tests against another build of the
// program, such as the node command of the npm package.
const std::string kProgram = [] {
  // A std::string must not be built from a null pointer, so the variable is tested before it is
  // used. The lambda runs once, while the globals are set up, and the tests then share the result.
  const char* other = std::getenv("KELVOGEN_PROGRAM_UNDER_TEST");
  return std::string(other != nullptr ? other : KELVOGEN_PROGRAM);
}();

// Equality compares the program and then the arguments one by one, so the expectations below fix
// the number and the order of arguments as well as their text.
struct Call {
  std::string program;
  std::vector<std::string> arguments;
  bool operator==(const Call&) const = default;
};

// googletest prints a Call with this when a comparison fails. The brackets keep an empty argument
// or one with blanks apart from its neighbours, as in zenity [--info] [--title=kelvogen].
std::ostream& operator<<(std::ostream& out, const Call& call) {
  out << call.program;
  for (const std::string& argument : call.arguments)
    out << " [" << argument << "]";
  return out;
}

// A folder of stand-in dialog programs. Each records its arguments as one
// numbered file in log, what it reads on standard input as the file of the
// same number in input, and exits with the next of its statuses (the last
// one repeats).
struct StandIns {
  // log and input are separate folders because the script numbers a call by counting the files in
  // log. An input file stored there would shift the numbers.
  TemporaryFolder bin, log, input;

  // statuses is a list separated by blanks, each entry an exit status or the word killed. The name
  // ends up in a grep pattern and in a file name, so it has to be a plain word.
  void Add(const std::string& name, const std::string& statuses) {
    const fs::path script = bin.path() / name;
    WriteFileBytes(
        script,
        "#!/bin/sh\n"
        "PATH=/usr/bin:/bin\n"
        "log='" +
            log.path().string() +
            "'\n"
            "n=$(ls \"$log\" | wc -l)\n"
            "k=$(ls \"$log\" | grep -c -e '-" +
            name +
            "$')\n"
            "printf '%s\\0' \"$@\" > \"$log/$n-" +
            name +
            "\"\n"
            "cat > '" +
            input.path().string() +
            "'/$n\n"
            "echo \"$0: cannot open display\" >&2\n"
            "echo \"$0: some output\"\n"
            "s=$(echo " +
            statuses +
            " | awk -v k=$((k + 1)) '{ print (k <= NF) ? $k : $NF }')\n"
            "[ \"$s\" = killed ] && kill -TERM $$\n"
            "exit $s\n");
    fs::permissions(script, fs::perms::owner_all);
  }

  // What the call of that number read on its standard input.
  std::string Input(int number) const {
    return ReadFileBytes(input.path() / std::to_string(number));
  }

  // Rebuilds the calls in the order they were made from the files in log. The map sorts by the
  // number itself, because as text "10-zenity" would come before "2-zenity".
  std::vector<Call> Calls() const {
    std::map<int, Call> byNumber;
    for (const std::string& name : FolderEntries(log.path())) {
      // The first hyphen ends the number, so what follows it is the program's name: "0-zenity"
      // gives zenity.
      Call call{name.substr(name.find('-') + 1), {}};
      const std::string bytes = ReadFileBytes(log.path() / name);
      // The script ends each argument with a NUL, which cannot occur inside one, so line breaks
      // and empty arguments come back unchanged. The loop relies on that closing NUL after the
      // last argument too: the position behind it equals the size and ends the loop.
      for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t end = bytes.find('\0', at);
        call.arguments.push_back(bytes.substr(at, end - at));
        at = end + 1;
      }
      // std::stoi reads the leading digits and stops at the hyphen, so "12-kdialog" gives 12.
      byNumber[std::stoi(name)] = call;
    }
    std::vector<Call> calls;
    for (auto& [number, call] : byNumber) calls.push_back(call);
    return calls;
  }
};

// The call expected for a success. With clearIcon false it is the second attempt, which is
// expected after zenity has exited with 255 on the first: the same arguments without the last.
Call ZenityInfo(const std::string& text, bool clearIcon = true) {
  Call call{"zenity",
            {"--info", "--title=kelvogen", "--text=" + text, "--no-markup"}};
  if (clearIcon) call.arguments.push_back("--icon-name=");
  return call;
}

// There is no icon argument here that could be left out, so a failing zenity is not asked a second
// time for a warning; kdialog comes next.
Call ZenityWarning(const std::string& text) {
  return {"zenity",
          {"--warning", "--title=Open", "--text=" + text, "--no-markup"}};
}

// markup: the text as kdialog must be given it to show it as it stands.
Call KdialogInfo(const std::string& markup) {
  // The caller passes finished markup. Nothing is escaped here, so a plain text with a quote or an
  // angle bracket would not match what the program sends.
  return {"kdialog", {"--title", "kelvogen", "--msgbox", markup}};
}

// The counterpart of ZenityWarning, with the same title and the text as markup.
Call KdialogWarning(const std::string& markup) {
  return {"kdialog", {"--title", "Open", "--sorry", markup}};
}

// The document is named after the stylesheet in lower case, so Site.css becomes site.xml.
const std::string kSaved = "Saved to \"site.xml\"";
// The same message for kdialog: the quotes become &quot;, and the pre-wrap style keeps blanks and
// line breaks that rich text would otherwise run together.
const std::string kSavedMarkup =
    "<qt><p style=\"white-space:pre-wrap\">Saved to &quot;site.xml&quot;"
    "</p></qt>";
// The warning, with the system's reason below it.
const std::string kNotOpened =
    "An error occurred while trying to open file missing.css\n\n"
    "No such file or directory";
// The blank line before the reason stays as two plain line breaks, which pre-wrap shows as such;
// no <br> is expected.
const std::string kNotOpenedMarkup =
    "<qt><p style=\"white-space:pre-wrap\">An error occurred while trying to "
    "open file missing.css\n\nNo such file or directory</p></qt>";
// On the terminal the dialog's title becomes the prefix and the reason moves to an indented second
// line in parentheses.
const std::string kNotOpenedLine =
    "Open: An error occurred while trying to open file missing.css\n"
    "    (No such file or directory)\n";

// Each case is run twice, once with a stylesheet that converts and once with a missing one, and
// has a list of expected calls for each run. An empty list means that no dialog program may be
// started.
struct DialogCase {
  const char* what;
  std::map<std::string, std::string> standIns;  // program -> exit statuses
  std::vector<std::string> environment;
  bool terminalInput;
  std::vector<Call> savedCalls;      // for a stylesheet that converts
  std::vector<Call> notOpenedCalls;  // for a stylesheet that is missing
};

// Exit statuses 0 and 1 both count as a dialog that was shown and closed. 255 makes the program
// try again without the icon argument where there was one, and then turn to kdialog. 134 leads to
// kdialog at once, and an end by signal leads to nothing further.
TEST(DesktopDialog, ChoosesTheDialogProgramAndItsArguments) {
  const std::vector<std::string> x11{"DISPLAY=:5"};
  // In the case with "255 0" the success needs two zenity calls: 255 for the first, 0 for the one
  // without the icon. The missing file is a separate run in which the statuses start again at 255,
  // and as a warning has nothing to leave out, kdialog is called second. An empty DISPLAY counts
  // as no desktop.
  const DialogCase cases[] = {
      {"zenity shows both messages",
       {{"zenity", "0"}, {"kdialog", "0"}},
       x11,
       false,
       {ZenityInfo(kSaved)},
       {ZenityWarning(kNotOpened)}},
      {"closing zenity's window is dismissing it",
       {{"zenity", "1"}, {"kdialog", "0"}},
       x11,
       false,
       {ZenityInfo(kSaved)},
       {ZenityWarning(kNotOpened)}},
      {"a zenity without --icon-name is asked again without it",
       {{"zenity", "255 0"}, {"kdialog", "0"}},
       x11,
       false,
       {ZenityInfo(kSaved), ZenityInfo(kSaved, false)},
       {ZenityWarning(kNotOpened), KdialogWarning(kNotOpenedMarkup)}},
      {"a failing zenity hands over to kdialog",
       {{"zenity", "255"}, {"kdialog", "0"}},
       x11,
       false,
       {ZenityInfo(kSaved), ZenityInfo(kSaved, false),
        KdialogInfo(kSavedMarkup)},
       {ZenityWarning(kNotOpened), KdialogWarning(kNotOpenedMarkup)}},
      {"a crashing zenity hands over to kdialog",
       {{"zenity", "134"}, {"kdialog", "0"}},
       x11,
       false,
       {ZenityInfo(kSaved), KdialogInfo(kSavedMarkup)},
       {ZenityWarning(kNotOpened), KdialogWarning(kNotOpenedMarkup)}},
      {"a zenity ended by a signal is not followed by kdialog",
       {{"zenity", "killed"}, {"kdialog", "0"}},
       x11,
       false,
       {ZenityInfo(kSaved)},
       {ZenityWarning(kNotOpened)}},
      {"kdialog without zenity",
       {{"kdialog", "0"}},
       x11,
       false,
       {KdialogInfo(kSavedMarkup)},
       {KdialogWarning(kNotOpenedMarkup)}},
      {"zenity failing and no kdialog",
       {{"zenity", "255"}},
       x11,
       false,
       {ZenityInfo(kSaved), ZenityInfo(kSaved, false)},
       {ZenityWarning(kNotOpened)}},
      {"neither program", {}, x11, false, {}, {}},
      {"a Wayland desktop",
       {{"zenity", "0"}},
       {"WAYLAND_DISPLAY=wayland-0"},
       false,
       {ZenityInfo(kSaved)},
       {ZenityWarning(kNotOpened)}},
      {"no desktop", {{"zenity", "0"}}, {"DISPLAY="}, false, {}, {}},
      {"a terminal to speak to", {{"zenity", "0"}}, x11, true, {}, {}},
  };
  for (const DialogCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The two runs share nothing: a new StandIns starts with an empty log, so the numbering and
    // the list of statuses begin anew.
    for (const bool saved : {true, false}) {
      StandIns standIns;
      for (const auto& [name, statuses] : c.standIns)
        standIns.Add(name, statuses);
      TemporaryFolder folder;
      // Only Site.css is written, in both runs; missing.css is left out so that opening it fails.
      WriteFileBytes(folder.path() / "Site.css", "a { b: c }\r\n");
      ProcessOptions options;
      options.workingFolder = folder.path();
      options.timeLimitSeconds = 30;
      options.environment = c.environment;
      options.environment.push_back("PATH=" + standIns.bin.path().string());
      options.terminalInput = c.terminalInput;
      const ProcessResult run =
          RunProcess(kProgram, {saved ? "Site.css" : "missing.css"}, options);
      // The dialog never replaces the terminal line or changes the outcome,
      // and what the dialog programs print is not kelvogen's to show.
      if (saved) {
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(run.out, "kelvogen: " + kSaved + "\n");
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(standIns.Calls(), c.savedCalls);
      } else {
        // The failure goes to standard error and exit status 1, whichever dialog program was
        // started and however it ended.
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, kNotOpenedLine);
        EXPECT_EQ(standIns.Calls(), c.notOpenedCalls);
      }
    }
  }
}

// The names hold what a switch parser, a shell or a markup reader would change: a leading hyphen,
// quotes, tags, doubled blanks, substitutions and a line break. Each has to reach the dialog as
// one unchanged argument.
TEST(DesktopDialog, PassesAnyPathAsItStands) {
  const std::string names[] = {
      "-a.css",
      "it's \"q\".css",
      "<b> & c.css",
      "  two  blanks .css",
      "$(touch x) `y` \\z;.css",
      "line\nbreak.css",
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    StandIns standIns;
    standIns.Add("zenity", "0");
    TemporaryFolder folder;
    WriteFileBytes(folder.path() / name, "a { b: c }\r\n");
    ProcessOptions options;
    options.workingFolder = folder.path();
    options.timeLimitSeconds = 30;
    options.environment = {"DISPLAY=:5",
                           "PATH=" + standIns.bin.path().string()};
    // Works out the document's name as the program does: lower case, then the last ".css", four
    // characters long, replaced by ".xml". So "-a.css" gives "-a.xml".
    std::string output = name;
    for (char& c : output) c = static_cast<char>(std::tolower(c));
    output.replace(output.rfind(".css"), 4, ".xml");
    const ProcessResult run = RunProcess(kProgram, {name}, options);
    EXPECT_EQ(run.exitStatus, 0);
    // The name is expected without any escaping, since --no-markup makes zenity take the text
    // literally.
    EXPECT_EQ(standIns.Calls(),
              std::vector<Call>{ZenityInfo("Saved to \"" + output + "\"")});
    EXPECT_TRUE(fs::exists(folder.path() / output));
    // x is the file that the command inside one of the names would create if it were carried out.
    EXPECT_FALSE(fs::exists(folder.path() / "x"));
  }
}

// Dialog programs take only UTF-8: a Latin-1 file name is shown in its
// Windows-1252 reading rather than refused, and the terminal line keeps the
// bytes as they are.
TEST(DesktopDialog, ShowsANameThatIsNotUtf8AsWindows1252) {
  StandIns standIns;
  standIns.Add("zenity", "0");
  TemporaryFolder folder;
  // The byte E9 is é in Latin-1 and in Windows-1252. In UTF-8 it would have to be followed by
  // continuation bytes, and the dot is none, so the name is not valid UTF-8.
  WriteFileBytes(folder.path() / "Caf\xE9.css", "a { b: c }\r\n");
  ProcessOptions options;
  options.workingFolder = folder.path();
  options.timeLimitSeconds = 30;
  options.environment = {"DISPLAY=:5", "PATH=" + standIns.bin.path().string()};
  const ProcessResult run = RunProcess(kProgram, {"Caf\xE9.css"}, options);
  EXPECT_EQ(run.exitStatus, 0);
  // Lower case changes the C alone; the byte E9 is printed as it was given.
  EXPECT_EQ(run.out, "kelvogen: Saved to \"caf\xE9.xml\"\n");
  // The dialog gets é in UTF-8, the two bytes C3 A9, in place of the single byte E9.
  EXPECT_EQ(standIns.Calls(),
            std::vector<Call>{ZenityInfo("Saved to \"caf\xC3\xA9.xml\"")});
}

// The expected result of one run with several words: status, both outputs, the complete folder
// listing and the dialog calls.
struct SeveralCase {
  const char* what;
  std::vector<std::string> arguments;
  int exitStatus;
  std::string out, err;
  std::vector<std::string> documents;  // the files of the folder afterwards
  std::vector<Call> calls;
  // The empty default lets the cases that need no such folder leave this member out.
  std::string folderInTheWay{};  // a folder where a document would go
};

// The folder holds A.css, b.css, "my file.css", file.css and the folder
// sub.css.
TEST(DesktopDialog, ConvertsSeveralStylesheetsWithOneDialog) {
  const std::string css = "a { b: c }\r\n";
  const std::vector<std::string> stylesheets{"A.css", "b.css", "file.css",
                                             "my file.css"};
  // Builds the listing expected after a run: the given documents, the stylesheets and sub.css,
  // sorted by bytes, where capitals come before small letters. with({"a.xml", "b.xml"}) gives
  // A.css, a.xml, b.css, b.xml, file.css, my file.css, sub.css.
  const auto with = [&](std::vector<std::string> extra) {
    extra.insert(extra.end(), stylesheets.begin(), stylesheets.end());
    extra.push_back("sub.css");
    std::sort(extra.begin(), extra.end());
    return extra;
  };
  // Without --each the words are first tried as one name joined by blanks, so "my" and "file.css"
  // convert "my file.css" and leave file.css alone. If they name no file together and one of them
  // names none by itself, nothing is converted, not even A.css. A failure to save is different:
  // b.xml is blocked, yet file.css after it is still converted, and the dialog puts the failure
  // above the saved names whatever their order. Mixed outcomes carry the title kelvogen, a single
  // failure the title Open.
  const SeveralCase cases[] = {
      {"each of several",
       {"A.css", "b.css"},
       0,
       "kelvogen: Saved to \"a.xml\"\nkelvogen: Saved to \"b.xml\"\n",
       "",
       with({"a.xml", "b.xml"}),
       {ZenityInfo("Saved to \"a.xml\"\nSaved to \"b.xml\"")}},
      {"the joined words name one file",
       {"my", "file.css"},
       0,
       "kelvogen: Saved to \"my file.xml\"\n",
       "",
       with({"my file.xml"}),
       {ZenityInfo("Saved to \"my file.xml\"")}},
      {"one missing among them",
       {"A.css", "gone.css"},
       1,
       "",
       "Open: An error occurred while trying to open file A.css gone.css\n"
       "    (No such file or directory; these words name no file: "
       "\"gone.css\")\n",
       with({}),
       {ZenityWarning("An error occurred while trying to open file A.css "
                      "gone.css\n\nNo such file or directory; these words "
                      "name no file: \"gone.css\"")}},
      {"one folder among them",
       {"A.css", "sub.css"},
       1,
       "",
       "Open: An error occurred while trying to open file A.css sub.css\n"
       "    (No such file or directory; these words name no file: "
       "\"sub.css\")\n",
       with({}),
       {ZenityWarning("An error occurred while trying to open file A.css "
                      "sub.css\n\nNo such file or directory; these words "
                      "name no file: \"sub.css\"")}},
      // As a file manager calls it: each word one stylesheet, so a missing
      // file or a folder in the selection spoils nothing else.
      {"a selection with a missing file and a folder",
       {"--each", "A.css", "gone.css", "sub.css", "my file.css"},
       1,
       "kelvogen: Saved to \"a.xml\"\nkelvogen: Saved to \"my file.xml\"\n",
       "Open: An error occurred while trying to open file gone.css\n"
       "    (No such file or directory)\n"
       "Open: An error occurred while trying to open file sub.css\n"
       "    (Is a directory)\n",
       with({"a.xml", "my file.xml"}),
       {{"zenity",
         {"--warning", "--title=kelvogen",
          "--text=An error occurred while trying to open file gone.css\n"
          "(No such file or directory)\n\n"
          "An error occurred while trying to open file sub.css\n"
          "(Is a directory)\n\n"
          "Saved to \"a.xml\"\nSaved to \"my file.xml\"",
          "--no-markup"}}}},
      {"a selection of one, found or not",
       {"--each", "gone.css"},
       1,
       "",
       "Open: An error occurred while trying to open file gone.css\n"
       "    (No such file or directory)\n",
       with({}),
       {ZenityWarning("An error occurred while trying to open file gone.css"
                      "\n\nNo such file or directory")}},
      {"going on past a failure, the warning first",
       {"A.css", "b.css", "file.css"},
       1,
       "kelvogen: Saved to \"a.xml\"\nkelvogen: Saved to \"file.xml\"\n",
       "Save: An error occurred while trying to save file b.xml\n"
       "    (Is a directory)\n",
       with({"a.xml", "b.xml", "file.xml"}),
       {{"zenity",
         {"--warning", "--title=kelvogen",
          "--text=An error occurred while trying to save file b.xml\n"
          "(Is a directory)\n\nSaved to \"a.xml\"\nSaved to \"file.xml\"",
          "--no-markup"}}},
       "b.xml"},
  };
  for (const SeveralCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Programs and folder are new for each case, since documents left by an earlier one would
    // upset the listing.
    StandIns standIns;
    standIns.Add("zenity", "0");
    TemporaryFolder folder;
    for (const std::string& name : stylesheets) {
      WriteFileBytes(folder.path() / name, css);
    }
    // A folder with a stylesheet's name exists but cannot be read as a file, which gives "Is a
    // directory" with --each.
    fs::create_directory(folder.path() / "sub.css");
    // A folder under the document's name makes saving fail for that one file while its stylesheet
    // can still be read.
    if (!c.folderInTheWay.empty()) {
      fs::create_directory(folder.path() / c.folderInTheWay);
    }
    ProcessOptions options;
    options.workingFolder = folder.path();
    options.timeLimitSeconds = 30;
    options.environment = {"DISPLAY=:5",
                           "PATH=" + standIns.bin.path().string()};
    const ProcessResult run = RunProcess(kProgram, c.arguments, options);
    EXPECT_EQ(run.exitStatus, c.exitStatus);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
    // Comparing the whole listing also catches a file too many, such as a document written in a
    // run that should have converted nothing.
    EXPECT_EQ(FolderEntries(folder.path()), c.documents);
    // Several stylesheets must lead to one call with the joined text, not to one dialog each.
    EXPECT_EQ(standIns.Calls(), c.calls);
  }
}

// environment holds just what the case adds; the desktop and the search path are appended in the
// loop.
struct NoDialogCase {
  const char* what;
  std::vector<std::string> arguments;
  std::vector<std::string> environment;
};

// Both dialog programs and a display are present in each case, so the missing dialog can come only
// from the switch or the variable.
TEST(DesktopDialog, TheSwitchAndTheVariableKeepDialogsAway) {
  const NoDialogCase cases[] = {
      {"the switch", {"--no-dialog", "Site.css"}, {}},
      {"the switch before several", {"--no-dialog", "Site.css", "b.css"}, {}},
      {"the variable", {"Site.css"}, {"KELVOGEN_NO_DIALOG=1"}},
  };
  for (const NoDialogCase& c : cases) {
    SCOPED_TRACE(c.what);
    StandIns standIns;
    standIns.Add("zenity", "0");
    standIns.Add("kdialog", "0");
    TemporaryFolder folder;
    WriteFileBytes(folder.path() / "Site.css", "a { b: c }\r\n");
    WriteFileBytes(folder.path() / "b.css", "a { b: c }\r\n");
    ProcessOptions options;
    options.workingFolder = folder.path();
    options.timeLimitSeconds = 30;
    options.environment = c.environment;
    options.environment.push_back("DISPLAY=:5");
    options.environment.push_back("PATH=" + standIns.bin.path().string());
    const ProcessResult run = RunProcess(kProgram, c.arguments, options);
    EXPECT_EQ(run.exitStatus, 0);
    // Compares the beginning only, because the case with two stylesheets prints a second line for
    // b.css.
    EXPECT_TRUE(run.out.starts_with("kelvogen: " + kSaved + "\n")) << run.out;
    EXPECT_EQ(standIns.Calls(), std::vector<Call>{});
    // Keeping the dialog away must not keep the document from being written.
    EXPECT_TRUE(fs::exists(folder.path() / "site.xml"));
  }
}

struct SearchPathCase {
  const char* what;
  std::string path;  // "STANDINS" stands for the stand-ins' absolute folder
  std::vector<Call> calls;
};

// A "zenity" planted in the working folder, or in a folder that a relative
// PATH entry names, must never run: whoever can write there would run a
// program as the user who converts.
TEST(DesktopDialog, FindsDialogProgramsOnlyInAbsoluteFolders) {
  const SearchPathCase cases[] = {
      {"an empty entry first", ":STANDINS", {ZenityInfo(kSaved)}},
      {"dot and a relative folder first",
       ".:planted:STANDINS",
       {ZenityInfo(kSaved)}},
      {"an empty entry last", "STANDINS:", {ZenityInfo(kSaved)}},
      {"only relative entries", ".:planted::", {}},
  };
  for (const SearchPathCase& c : cases) {
    SCOPED_TRACE(c.what);
    StandIns standIns;
    standIns.Add("zenity", "0");
    TemporaryFolder folder;
    WriteFileBytes(folder.path() / "Site.css", "a { b: c }\r\n");
    // The marker's path is absolute, so a planted script reports its run from whatever folder it
    // is started in.
    const fs::path marker = folder.path() / "planted-ran";
    fs::create_directory(folder.path() / "planted");
    for (const fs::path& planted :
         {folder.path() / "zenity", folder.path() / "kdialog",
          folder.path() / "planted/zenity",
          folder.path() / "planted/kdialog"}) {
      // echo is built into the shell, so the planted script can leave its marker with any PATH;
      // the redirection alone creates the file.
      WriteFileBytes(planted, "#!/bin/sh\necho >> '" + marker.string() + "'\n");
      fs::permissions(planted, fs::perms::owner_all);
    }
    std::string path = c.path;
    // The eight characters of STANDINS give way to the real folder. The case without the word must
    // skip this, because replacing at npos would throw.
    if (const std::size_t at = path.find("STANDINS"); at != std::string::npos) {
      path.replace(at, 8, standIns.bin.path().string());
    }
    ProcessOptions options;
    // The working folder is the one with the planted programs, so the relative entries "." and
    // "planted" lead to them.
    options.workingFolder = folder.path();
    options.timeLimitSeconds = 30;
    options.environment = {"DISPLAY=:5", "PATH=" + path};
    const ProcessResult run = RunProcess(kProgram, {"Site.css"}, options);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.out, "kelvogen: " + kSaved + "\n");
    EXPECT_EQ(standIns.Calls(), c.calls);
    EXPECT_FALSE(fs::exists(marker)) << "a planted dialog program ran";
  }
}

// Appends piece the given number of times; with 0 the result is empty.
std::string Repeated(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

// Only the named program is installed, so the kdialog case reaches kdialog directly and not after
// a failed zenity.
struct FitCase {
  const char* what;
  std::string missing;  // the path of a stylesheet that is not there
  const char* program;  // the one dialog program installed
  Call call;
};

// A long name is broken into lines after a folder separator or a blank in
// reach, else at 72 characters (never within a character), so that neither
// program grows the dialog past the screen or elides the middle.
TEST(DesktopDialog, WrapsLongNamesToFitTheScreen) {
  const std::string reason = "\n\nNo such file or directory";
  const std::string opening = "An error occurred while trying to open file ";
  // Eight times twelve letters and ".css" make 100 characters without a blank or a slash, more
  // than one line holds.
  const std::string name = Repeated("Stilvorlagen", 8) + ".css";
  // opening has 44 characters and ends in a blank, so the first line breaks there. The 100
  // characters are then cut at 72, six words, which leaves two words and ".css". In the second
  // case "ab/" still fits behind the opening, and the remaining 66 characters fit on one line. In
  // the third each é is two bytes, so 72 characters are 144 bytes; a count of bytes would cut
  // after 36.
  const FitCase cases[] = {
      {"a name without a break", name, "zenity",
       ZenityWarning(opening + "\n" + Repeated("Stilvorlagen", 6) + "\n" +
                     Repeated("Stilvorlagen", 2) + ".css" + reason)},
      {"after the folder", "ab/" + Repeated("c", 60) + "/d.css", "zenity",
       ZenityWarning(opening + "ab/\n" + Repeated("c", 60) + "/d.css" +
                     reason)},
      {"characters, not bytes", Repeated("\xC3\xA9", 80) + ".css", "zenity",
       ZenityWarning(opening + "\n" + Repeated("\xC3\xA9", 72) + "\n" +
                     Repeated("\xC3\xA9", 8) + ".css" + reason)},
      {"kdialog too", name, "kdialog",
       KdialogWarning("<qt><p style=\"white-space:pre-wrap\">" + opening +
                      "\n" + Repeated("Stilvorlagen", 6) + "\n" +
                      Repeated("Stilvorlagen", 2) + ".css" + reason +
                      "</p></qt>")},
  };
  for (const FitCase& c : cases) {
    SCOPED_TRACE(c.what);
    StandIns standIns;
    standIns.Add(c.program, "0");
    TemporaryFolder folder;
    ProcessOptions options;
    options.workingFolder = folder.path();
    options.timeLimitSeconds = 30;
    options.environment = {"DISPLAY=:5",
                           "PATH=" + standIns.bin.path().string()};
    const ProcessResult run = RunProcess(kProgram, {c.missing}, options);
    EXPECT_EQ(run.exitStatus, 1);
    // The terminal line keeps the name whole.
    EXPECT_EQ(run.err, "Open: " + opening + c.missing +
                           "\n    (No such file or directory)\n");
    // The single expected call also shows that wrapping splits the text into lines within one
    // argument, not into several.
    EXPECT_EQ(standIns.Calls(), std::vector<Call>{c.call});
  }
}

// Twenty outcomes do not fit a message box on a small screen: zenity's
// scrolling text box shows them, with OK in view, read from its input.
TEST(DesktopDialog, ShowsManyOutcomesInAScrollingBox) {
  StandIns standIns;
  standIns.Add("zenity", "0");
  TemporaryFolder folder;
  // --each makes each word a stylesheet of its own, so gone.css adds a failure to the twenty
  // successes and does not stop them.
  std::vector<std::string> arguments{"--each", "gone.css"};
  std::string expected =
      "An error occurred while trying to open file gone.css\n"
      "(No such file or directory)\n";
  // The failure's text ends with a line break and each success begins with one, which leaves a
  // blank line between them and no line break at the very end.
  for (int i = 0; i < 20; ++i) {
    const std::string name = "s" + std::to_string(i);
    WriteFileBytes(folder.path() / (name + ".css"), "a { b: c }\r\n");
    arguments.push_back(name + ".css");
    expected += "\nSaved to \"" + name + ".xml\"";
  }
  ProcessOptions options;
  options.workingFolder = folder.path();
  options.timeLimitSeconds = 30;
  options.environment = {"DISPLAY=:5", "PATH=" + standIns.bin.path().string()};
  const ProcessResult run = RunProcess(kProgram, arguments, options);
  EXPECT_EQ(run.exitStatus, 1);
  // The text must not be among the arguments here; it goes to zenity's standard input, and the
  // size is fixed so that a long list scrolls.
  EXPECT_EQ(standIns.Calls(),
            (std::vector<Call>{{"zenity",
                                {"--title=kelvogen", "--text-info",
                                 "--width=600", "--height=440"}}}));
  EXPECT_EQ(standIns.Input(0), expected);
}

}  // namespace
