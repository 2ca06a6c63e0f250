// The built program end to end: argument text, output naming, messages,
// exit statuses, and what is left on disk after success and failure; and a
// table of faults a user or an attacker can cause, each with the outcome
// the program must give.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <regex>
#include <sstream>
#include <thread>

#include "ConversionCases.h"
#include "TestSupport.h"
#include "modMain.h"

namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// KELVOGEN_PROGRAM_UNDER_TEST runs these tests against another build of the
// program, such as the node command of the npm package.
const std::string kProgram = [] {
  const char* other = std::getenv("KELVOGEN_PROGRAM_UNDER_TEST");
  return std::string(other != nullptr ? other : KELVOGEN_PROGRAM);
}();
constexpr std::string_view kStylesheet = "h1, h2 { color: red }\r\n";

ProcessResult RunKelvogen(const TemporaryFolder& folder,
                          const std::vector<std::string>& args,
                          long sizeLimit = -1) {
  ProcessOptions options;
  options.workingFolder = folder.path();
  options.timeLimitSeconds = 30;
  options.fileSizeLimit = sizeLimit;
  return RunProcess(kProgram, args, options);
}

void ExpectSavedDocument(const fs::path& file) {
  const std::string document = ReadFileBytes(file);
  ASSERT_GE(document.size(), 10u);
  EXPECT_EQ(document.substr(document.size() - 10), "</kelvo>\r\n");
  EXPECT_EQ(XmlDocumentErrors(document), "");
}

TEST(Program, WithoutArgumentEndsSilently) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{"--"}}) {
    SCOPED_TRACE(args.size());
    TemporaryFolder folder;
    const ProcessResult run = RunKelvogen(folder, args);
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(FolderEntries(folder.path()), Names{});
  }
}

// The converter's cases, fixtures with their golden documents included: the
// saved document is the library's, byte for byte, and a final line break.
TEST(Program, SavesTheDocumentOfEveryConversionCase) {
  TemporaryFolder folder;
  for (const ConversionCase& c : AllConversionCases(FixturePath(""))) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(folder.path() / "case.css", c.css);
    const ProcessResult run = RunKelvogen(folder, {"case.css"});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.out, "kelvogen: Saved to \"case.xml\"\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(ReadFileBytes(folder.path() / "case.xml"), c.document + "\r\n");
  }
}

struct NamingCase {
  std::vector<std::string> folders;  // to create first
  std::vector<std::string> args;     // the argument words
  std::string input;                 // the stylesheet's path
  std::string output;                // where the document must land
};

TEST(Program, NamesTheDocumentBesideTheStylesheet) {
  const NamingCase cases[] = {
      {{}, {"Site.Css"}, "Site.Css", "site.xml"},
      {{"Styles"}, {"Styles/Main.CSS"}, "Styles/Main.CSS", "Styles/main.xml"},
      {{}, {"a.css.css"}, "a.css.css", "a.xml.xml"},
      {{}, {"x.cssfile"}, "x.cssfile", "x.xmlfile"},
      {{},
       {"C:\\Styles\\Main.CSS"},
       "C:\\Styles\\Main.CSS",
       "c:\\styles\\main.xml"},
      {{}, {"Style.txt"}, "Style.txt", "style.txt.xml"},
      {{"my.css.d"}, {"my.css.d/A.css"}, "my.css.d/A.css", "my.css.d/a.xml"},
      // quotes belong to the name
      {{}, {"\"Q.css\""}, "\"Q.css\"", "\"q.xml\""},
      // the words after the program's name are joined by single spaces
      {{}, {"My", "Site.css"}, "My Site.css", "my site.xml"},
      {{}, {"-dash.css"}, "-dash.css", "-dash.xml"},
      // a first "--" ends the options; a later one is part of the name
      {{}, {"--", "--help"}, "--help", "--help.xml"},
      {{}, {"--", "--", "x.css"}, "-- x.css", "-- x.xml"},
      {{}, {"--", "My", "Site.css"}, "My Site.css", "my site.xml"},
      // the longest name a folder holds: the save's new file, named after
      // the document, must still fit
      {{},
       {std::string(251, 'n') + ".css"},
       std::string(251, 'n') + ".css",
       std::string(251, 'n') + ".xml"},
  };
  for (const NamingCase& c : cases) {
    SCOPED_TRACE(c.input);
    TemporaryFolder folder;
    for (const std::string& name : c.folders) {
      fs::create_directory(folder.path() / name);
    }
    WriteFileBytes(folder.path() / c.input, kStylesheet);
    const ProcessResult run = RunKelvogen(folder, c.args);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.out, "kelvogen: Saved to \"" + c.output + "\"\n");
    ExpectSavedDocument(folder.path() / c.output);
    EXPECT_EQ(ReadFileBytes(folder.path() / c.input), kStylesheet);
  }
}

TEST(Program, UnreadableStylesheetIsReportedAndNothingWritten) {
  struct Case {
    std::string arg;
    bool makeFolder;
    std::string reason;
  };
  const Case cases[] = {
      {"Missing.CSS", false, "No such file or directory"},
      {"\"Missing.CSS\"", false, "No such file or directory"},
      {"Gone/Missing.CSS", false, "No such file or directory"},
      {"Folder.css", true, "Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg);
    TemporaryFolder folder;
    if (c.makeFolder) fs::create_directory(folder.path() / c.arg);
    const Names before = FolderEntries(folder.path());
    const ProcessResult run = RunKelvogen(folder, {c.arg});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "Open: An error occurred while trying to open file " +
                           c.arg + "\n    (" + c.reason + ")\n");
    EXPECT_EQ(FolderEntries(folder.path()), before);
  }
}

TEST(Program, FailedSaveIsReportedAndLeavesNoTrace) {
  TemporaryFolder folder;
  WriteFileBytes(folder.path() / "out.css", kStylesheet);
  fs::create_directory(folder.path() / "out.xml");
  const ProcessResult run = RunKelvogen(folder, {"out.css"});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "Save: An error occurred while trying to save file out.xml\n"
            "    (Is a directory)\n");
  EXPECT_EQ(FolderEntries(folder.path()), (Names{"out.css", "out.xml"}));
}

TEST(Program, WriteCutShortKeepsThePreviousDocument) {
  TemporaryFolder folder;
  std::string big;
  for (int i = 0; i < 2000; ++i) big += "rule { property: value }\r\n";
  WriteFileBytes(folder.path() / "big.css", big);
  WriteFileBytes(folder.path() / "big.xml", "previous");
  const ProcessResult run = RunKelvogen(folder, {"big.css"}, 64L * 1024);
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.err,
            "Save: An error occurred while trying to save file big.xml\n"
            "    (File too large)\n");
  EXPECT_EQ(ReadFileBytes(folder.path() / "big.xml"), "previous");
  EXPECT_EQ(FolderEntries(folder.path()), (Names{"big.css", "big.xml"}));
}

TEST(Program, LinkAtTheOutputNameIsReplacedNotFollowed) {
  TemporaryFolder folder;
  WriteFileBytes(folder.path() / "s.css", kStylesheet);
  fs::create_symlink("s.css", folder.path() / "s.xml");
  const ProcessResult run = RunKelvogen(folder, {"s.css"});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_FALSE(fs::is_symlink(folder.path() / "s.xml"));
  EXPECT_EQ(ReadFileBytes(folder.path() / "s.css"), kStylesheet);
  ExpectSavedDocument(folder.path() / "s.xml");
}

TEST(Program, DocumentGetsTheUsualPermissions) {
  TemporaryFolder folder;
  WriteFileBytes(folder.path() / "p.css", kStylesheet);
  ASSERT_EQ(RunKelvogen(folder, {"p.css"}).exitStatus, 0);
  struct stat info {};
  ASSERT_EQ(::stat((folder.path() / "p.xml").c_str(), &info), 0);
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
}

TEST(Program, Windows1252StylesheetBecomesUtf8) {
  TemporaryFolder folder;
  WriteFileBytes(folder.path() / "w.css", "caf\xE9 { content: \x93x\x94 }");
  ASSERT_EQ(RunKelvogen(folder, {"w.css"}).exitStatus, 0);
  const std::string document = ReadFileBytes(folder.path() / "w.xml");
  EXPECT_NE(document.find("<selector>caf\xC3\xA9</selector>"),
            std::string::npos);
  EXPECT_NE(document.find("\xE2\x80\x9Cx\xE2\x80\x9D</property>"),
            std::string::npos);
  EXPECT_EQ(XmlDocumentErrors(document), "");
}

TEST(Program, HelpAndVersionTouchNoFile) {
  const std::pair<std::string, std::string> cases[] = {
      {"--help", "Usage: kelvogen [--no-dialog] [--view] [--] STYLESHEET..."},
      {"-h", "Usage: kelvogen [--no-dialog] [--view] [--] STYLESHEET..."},
      {"--version", "kelvogen "},
  };
  for (const auto& [arg, start] : cases) {
    SCOPED_TRACE(arg);
    TemporaryFolder folder;
    const ProcessResult run = RunKelvogen(folder, {arg});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.out.substr(0, start.size()), start);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(FolderEntries(folder.path()), Names{});
  }
}

// --view saves as without it, then hands a page of the document in the
// cache folder to the desktop's opener; where that cannot be done it says so
// and fails, and the document stays saved.
TEST(Program, ViewOpensThePageOrSaysWhyNot) {
  if (std::getenv("KELVOGEN_PROGRAM_UNDER_TEST") != nullptr) {
    GTEST_SKIP() << "--view is the native program's; the node command has none";
  }
  struct Case {
    const char* name;
    const char* opener;  // the xdg-open on PATH, or nullptr for none
    bool cacheIsAFile;
    const char* says;  // on standard error, or nullptr where it opens
  };
  const Case cases[] = {
      {"opens", "#!/bin/sh\nprintf '%s' \"$1\" > opened\n", false, nullptr},
      {"no opener", nullptr, false,
       "View: An error occurred while trying to view file v.xml\n"
       "    (xdg-open: No such file or directory)\n"},
      {"opener fails", "#!/bin/sh\nexit 3\n", false,
       "View: An error occurred while trying to view file v.xml\n"
       "    (xdg-open ended with status 3)\n"},
      {"cache is a file", "#!/bin/sh\nexit 0\n", true,
       "View: An error occurred while trying to view file v.xml\n"
       "    (Not a directory)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryFolder folder;
    WriteFileBytes(folder.path() / "v.css", std::string(kStylesheet));
    fs::permissions(folder.path() / "v.css", fs::perms::owner_read);
    fs::create_directory(folder.path() / "bin");
    if (c.opener != nullptr) {
      WriteFileBytes(folder.path() / "bin" / "xdg-open", c.opener);
      fs::permissions(folder.path() / "bin" / "xdg-open", fs::perms::owner_all);
    }
    if (c.cacheIsAFile) WriteFileBytes(folder.path() / "cache", "");
    ProcessOptions options;
    options.workingFolder = folder.path();
    options.timeLimitSeconds = 30;
    options.environment = {
        "PATH=" + (folder.path() / "bin").string(),
        "XDG_CACHE_HOME=" + (folder.path() / "cache").string()};
    const ProcessResult run =
        RunProcess(kProgram, {"--no-dialog", "--view", "v.css"}, options);
    EXPECT_EQ(run.out, "kelvogen: Saved to \"v.xml\"\n");
    ExpectSavedDocument(folder.path() / "v.xml");
    if (c.says != nullptr) {
      EXPECT_EQ(run.exitStatus, 1);
      EXPECT_EQ(run.err, c.says);
      continue;
    }
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    const fs::path page = ReadFileBytes(folder.path() / "opened");
    EXPECT_EQ(page.parent_path(),
              folder.path() / "cache" / "kelvogen" / "view");
    EXPECT_EQ(fs::status(page.parent_path()).permissions(),
              fs::perms::owner_all);
    // No one gets more access to the page than to the document.
    EXPECT_EQ(fs::status(page).permissions() &
                  ~fs::status(folder.path() / "v.xml").permissions(),
              fs::perms::none);
    EXPECT_NE(
        ReadFileBytes(page).find("id=\"kelvo-document\" data-name=\"v.xml\">"),
        std::string::npos);
  }
}

// --- Faults a user or an attacker can cause -------------------------------

// AddressSanitizer reserves terabytes of shadow memory at start, so a child
// under an address-space limit dies before main.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitized = true;
#else
constexpr bool kAddressSanitized = false;
#endif
#else
constexpr bool kAddressSanitized = false;
#endif

constexpr long kMegabyte = 1L << 20;

std::string Saved(std::string_view document) {
  return "kelvogen: Saved to \"" + std::string(document) + "\"\n";
}

std::string OpenWarning(std::string_view path, std::string_view reason) {
  return "Open: An error occurred while trying to open file " +
         std::string(path) + "\n    (" + std::string(reason) + ")\n";
}

const std::string kLostOutput =
    "kelvogen: could not write to standard output\n    (";

mode_t Mode(const fs::path& file) {
  struct stat info {};
  EXPECT_EQ(::stat(file.c_str(), &info), 0) << file;
  return info.st_mode & 07777;
}

mode_t CurrentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// Many small rules, so that the document is large and its save takes long
// enough to be interrupted.
const std::string& BigStylesheet() {
  static const std::string text = [] {
    std::string css;
    for (int i = 0; css.size() < 8 * kMegabyte; ++i) {
      css += 'r';
      css += std::to_string(i);
      css += " { p: v; q: w }\r\n";
    }
    return css;
  }();
  return text;
}

const std::string& BigDocument() {
  static const std::string document =
      ConvertStylesheet(BigStylesheet()) + "\r\n";
  return document;
}

struct FaultRow {
  std::string name;     // the test's name
  std::string outcome;  // the fault, and the sound outcome the row checks
  std::function<void(const fs::path& folder)> prepare;
  std::vector<std::string> args;
  ProcessOptions options;  // workingFolder and time limit are set by the run
  int exitStatus = 0;
  std::string out;  // exact
  std::string err;  // exact, or its start when it ends in "("
  Names entries;    // the folder's entries afterwards
  // Checks of what is on disk afterwards, beyond the entries.
  std::function<void(const fs::path& folder)> check;
  int endingSignal = 0;  // sent once the save's new file appears
  bool needsRoot = false;
};

void WriteStylesheet(const fs::path& file, mode_t mode) {
  WriteFileBytes(file, kStylesheet);
  fs::permissions(file, static_cast<fs::perms>(mode));
}

void ExpectMode(const fs::path& file, mode_t mode) {
  EXPECT_EQ(Mode(file), mode)
      << std::oct << "got 0" << Mode(file) << ", want 0" << mode;
}

std::vector<FaultRow> FaultRows() {
  const ProcessOptions plain;
  ProcessOptions gigabyte;
  gigabyte.addressSpaceLimit = 1024 * kMegabyte;
  ProcessOptions full;
  full.output = ProcessOptions::Output::Full;
  ProcessOptions closedPipe;
  closedPipe.output = ProcessOptions::Output::ClosedPipe;
  ProcessOptions closedStreams;
  closedStreams.closedStandardStreams = true;
  const mode_t umask = CurrentUmask();

  std::vector<FaultRow> rows = {
      // What is read: only a regular file, without blocking, and a size that
      // is wrong or huge must not abort the run.
      {"SparseHugeStylesheet",
       "a sparse 100 GB stylesheet claims more than memory holds: the "
       "\"Open\" warning says not enough memory, instead of an abort",
       [](const fs::path& folder) {
         WriteFileBytes(folder / "big.css", "");
         fs::resize_file(folder / "big.css",
                         std::uintmax_t{100} * 1024 * kMegabyte);
       },
       {"big.css"},
       gigabyte,
       1,
       "",
       OpenWarning("big.css", "not enough memory"),
       {"big.css"},
       nullptr},
      {"EndlessDevice",
       "/dev/zero never ends: it is refused as not a regular file, instead "
       "of being read until memory runs out",
       nullptr,
       {"/dev/zero"},
       gigabyte,
       1,
       "",
       OpenWarning("/dev/zero", "not a regular file"),
       {},
       nullptr},
      {"FifoWithoutWriter",
       "a FIFO without a writer would block the open forever: it is refused "
       "at once as not a regular file",
       [](const fs::path& folder) {
         ASSERT_EQ(::mkfifo((folder / "p.css").c_str(), 0600), 0);
       },
       {"p.css"},
       plain,
       1,
       "",
       OpenWarning("p.css", "not a regular file"),
       {"p.css"},
       nullptr},
      {"LinkToAStylesheet",
       "a symbolic link to a regular file is a stylesheet like any other",
       [](const fs::path& folder) {
         WriteFileBytes(folder / "real.css", kStylesheet);
         fs::create_symlink("real.css", folder / "l.css");
       },
       {"l.css"},
       plain,
       0,
       Saved("l.xml"),
       "",
       {"l.css", "l.xml", "real.css"},
       [](const fs::path& folder) { ExpectSavedDocument(folder / "l.xml"); }},
      // What the document needs is bounded by the document.
      {"SemicolonsInOneRule",
       "64 MB of \";\" in one rule give a document of one empty rule: its "
       "size bound must not reserve 36 bytes for each of them",
       [](const fs::path& folder) {
         WriteFileBytes(folder / "semi.css",
                        "a{" + std::string(64 * kMegabyte, ';') + "}");
       },
       {"semi.css"},
       [] {
         ProcessOptions options;
         options.addressSpaceLimit = 1536 * kMegabyte;
         return options;
       }(),
       0,
       Saved("semi.xml"),
       "",
       {"semi.css", "semi.xml"},
       [](const fs::path& folder) {
         EXPECT_EQ(ReadFileBytes(folder / "semi.xml"),
                   ConvertStylesheet("a{}") + "\r\n");
       }},
      {"DocumentBiggerThanMemory",
       "4 MB of \",\" make a document of 108 MB that does not fit in 64 MB: "
       "it is written as it is built, so it is saved whole",
       [](const fs::path& folder) {
         WriteFileBytes(folder / "c.css",
                        std::string(4 * kMegabyte, ',') + "{}");
         WriteFileBytes(folder / "c.xml", "previous");
       },
       {"c.css"},
       [] {
         ProcessOptions options;
         options.addressSpaceLimit = 64 * kMegabyte;
         return options;
       }(),
       0,
       Saved("c.xml"),
       "",
       {"c.css", "c.xml"},
       [](const fs::path& folder) {
         EXPECT_EQ(ReadFileBytes(folder / "c.xml"),
                   ConvertStylesheet(std::string(4 * kMegabyte, ',') + "{}") +
                       "\r\n");
       }},
      {"ConversionOutOfMemory",
       "a property name of 24 MB of \"&\" escapes to a line of 120 MB, which "
       "does not fit in 128 MB beside the stylesheet: the \"Save\" warning "
       "says not enough memory, the old document stays and the new file, "
       "already begun, is gone",
       [](const fs::path& folder) {
         WriteFileBytes(folder / "c.css", "a{b:c}" + BigStylesheet() + "a{" +
                                              std::string(24 * kMegabyte, '&') +
                                              ":v}");
         WriteFileBytes(folder / "c.xml", "previous");
       },
       {"c.css"},
       [] {
         ProcessOptions options;
         options.addressSpaceLimit = 128 * kMegabyte;
         return options;
       }(),
       1,
       "",
       "Save: An error occurred while trying to save file c.xml\n"
       "    (not enough memory)\n",
       {"c.css", "c.xml"},
       [](const fs::path& folder) {
         EXPECT_EQ(ReadFileBytes(folder / "c.xml"), "previous");
       }},
      {"FileSizeLimitWhileConverting",
       "the file-size limit cuts the document short while the rest is still "
       "being converted: the \"Save\" warning says why, the old document "
       "stays and no new file is left",
       [](const fs::path& folder) {
         WriteFileBytes(folder / "big.css", BigStylesheet());
         WriteFileBytes(folder / "big.xml", "previous");
       },
       {"big.css"},
       [] {
         ProcessOptions options;
         options.fileSizeLimit = kMegabyte;
         return options;
       }(),
       1,
       "",
       "Save: An error occurred while trying to save file big.xml\n"
       "    (File too large)\n",
       {"big.css", "big.xml"},
       [](const fs::path& folder) {
         EXPECT_EQ(ReadFileBytes(folder / "big.xml"), "previous");
       }},
      // Permissions and owner: nothing is widened.
      {"PrivateStylesheet",
       "a 0600 stylesheet without a document gives a 0600 document, not one "
       "that everyone may read",
       [](const fs::path& folder) { WriteStylesheet(folder / "s.css", 0600); },
       {"s.css"},
       plain,
       0,
       Saved("s.xml"),
       "",
       {"s.css", "s.xml"},
       [umask](const fs::path& folder) {
         ExpectMode(folder / "s.xml", 0600 & ~umask);
       }},
      {"GroupReadableStylesheet",
       "a 0640 stylesheet gives group read at most, and the umask still "
       "applies",
       [](const fs::path& folder) { WriteStylesheet(folder / "s.css", 0640); },
       {"s.css"},
       plain,
       0,
       Saved("s.xml"),
       "",
       {"s.css", "s.xml"},
       [umask](const fs::path& folder) {
         ExpectMode(folder / "s.xml", 0640 & 0666 & ~umask);
       }},
      {"KeptPrivateDocument",
       "a 0600 document stays 0600 when it is replaced, though the stylesheet "
       "is 0644",
       [](const fs::path& folder) {
         WriteStylesheet(folder / "s.css", 0644);
         WriteFileBytes(folder / "s.xml", "previous");
         fs::permissions(folder / "s.xml", static_cast<fs::perms>(0600));
       },
       {"s.css"},
       plain,
       0,
       Saved("s.xml"),
       "",
       {"s.css", "s.xml"},
       [](const fs::path& folder) {
         ExpectMode(folder / "s.xml", 0600);
         ExpectSavedDocument(folder / "s.xml");
       }},
      {"KeptReadOnlyDocument",
       "a 0444 document stays read-only, instead of being made writable",
       [](const fs::path& folder) {
         WriteStylesheet(folder / "s.css", 0644);
         WriteFileBytes(folder / "s.xml", "previous");
         fs::permissions(folder / "s.xml", static_cast<fs::perms>(0444));
       },
       {"s.css"},
       plain,
       0,
       Saved("s.xml"),
       "",
       {"s.css", "s.xml"},
       [](const fs::path& folder) {
         ExpectMode(folder / "s.xml", 0444);
         ExpectSavedDocument(folder / "s.xml");
       }},
      {"KeptOwner",
       "root converting another user's stylesheet keeps that user's document "
       "theirs: owner, group and mode stay",
       [](const fs::path& folder) {
         WriteStylesheet(folder / "s.css", 0644);
         WriteFileBytes(folder / "s.xml", "previous");
         ASSERT_EQ(::chown((folder / "s.xml").c_str(), 4321, 4322), 0);
         fs::permissions(folder / "s.xml", static_cast<fs::perms>(0640));
       },
       {"s.css"},
       plain,
       0,
       Saved("s.xml"),
       "",
       {"s.css", "s.xml"},
       [](const fs::path& folder) {
         struct stat info {};
         ASSERT_EQ(::stat((folder / "s.xml").c_str(), &info), 0);
         EXPECT_EQ(info.st_uid, 4321u);
         EXPECT_EQ(info.st_gid, 4322u);
         ExpectMode(folder / "s.xml", 0640);
         ExpectSavedDocument(folder / "s.xml");
       },
       0,
       true},
      // How it ends: standard output that cannot be written is a failure,
      // told on standard error; the document stays saved.
      {"FullStandardOutput",
       "with standard output on /dev/full the lost confirmation is told on "
       "standard error and the exit status is 1, instead of 0",
       [](const fs::path& folder) { WriteStylesheet(folder / "s.css", 0644); },
       {"s.css"},
       full,
       1,
       "",
       kLostOutput + "No space left on device)\n",
       {"s.css", "s.xml"},
       [](const fs::path& folder) { ExpectSavedDocument(folder / "s.xml"); }},
      {"ClosedPipe",
       "a reader that has gone makes the confirmation fail with exit 1, "
       "instead of SIGPIPE ending the process",
       [](const fs::path& folder) { WriteStylesheet(folder / "s.css", 0644); },
       {"s.css"},
       closedPipe,
       1,
       "",
       kLostOutput + "Broken pipe)\n",
       {"s.css", "s.xml"},
       [](const fs::path& folder) { ExpectSavedDocument(folder / "s.xml"); }},
      {"ClosedStandardStreams",
       "started with descriptors 0, 1 and 2 closed, the run still saves the "
       "document and succeeds: no file takes the place of standard output",
       [](const fs::path& folder) { WriteStylesheet(folder / "s.css", 0644); },
       {"s.css"},
       closedStreams,
       0,
       "",
       "",
       {"s.css", "s.xml"},
       [](const fs::path& folder) {
         EXPECT_EQ(ReadFileBytes(folder / "s.xml"),
                   ConvertStylesheet(std::string(kStylesheet)) + "\r\n");
       }},
      // What it prints: a name cannot drive the terminal.
      {"ControlCharactersInTheConfirmation",
       "a stylesheet named with ESC, CR, LF, TAB and DEL is confirmed with "
       "each of them as \\ooo; the document's own name is untouched",
       [](const fs::path& folder) {
         WriteFileBytes(folder / "x\033[2J\r\n\t\177.css", kStylesheet);
       },
       {"x\033[2J\r\n\t\177.css"},
       plain,
       0,
       Saved("x\\033[2j\\015\\012\\011\\177.xml"),
       "",
       {"x\033[2J\r\n\t\177.css", "x\033[2j\r\n\t\177.xml"},
       nullptr},
      {"ControlCharactersInTheWarning",
       "a missing stylesheet named with ESC is told with it as \\033",
       nullptr,
       {"\033]0;owned\007.css"},
       plain,
       1,
       "",
       OpenWarning("\\033]0;owned\\007.css", "No such file or directory"),
       {},
       nullptr},
      {"DoubleDashBeforeAnOptionName",
       "\"kelvogen -- -h\" converts the file \"-h\" instead of printing help",
       [](const fs::path& folder) {
         WriteFileBytes(folder / "-h", kStylesheet);
       },
       {"--", "-h"},
       plain,
       0,
       Saved("-h.xml"),
       "",
       {"-h", "-h.xml"},
       [](const fs::path& folder) { ExpectSavedDocument(folder / "-h.xml"); }},
  };
  // Each signal that ends a process, during a big save.
  for (const auto& [name, signal] :
       {std::pair{"SIGINT", SIGINT}, std::pair{"SIGTERM", SIGTERM},
        std::pair{"SIGHUP", SIGHUP}, std::pair{"SIGQUIT", SIGQUIT}}) {
    FaultRow row;
    row.name = std::string(name) + "DuringASave";
    row.outcome = std::string(name) +
                  " while the document is written leaves only the stylesheet "
                  "and the old or the new complete document, no new file";
    row.prepare = [](const fs::path& folder) {
      WriteFileBytes(folder / "big.css", BigStylesheet());
      WriteFileBytes(folder / "big.xml", "previous");
    };
    row.args = {"big.css"};
    row.entries = {"big.css", "big.xml"};
    row.endingSignal = signal;
    row.check = [](const fs::path& folder) {
      const std::string document = ReadFileBytes(folder / "big.xml");
      EXPECT_TRUE(document == "previous" || document == BigDocument())
          << document.size() << " bytes";
    };
    rows.push_back(std::move(row));
  }
  return rows;
}

// A failing row is shown by its name, not as bytes.
void PrintTo(const FaultRow& row, std::ostream* out) { *out << row.name; }

class Fault : public testing::TestWithParam<FaultRow> {};

// Runs the row's child and sends its signal once the save's new file, named
// after the document, appears in the folder.
ProcessResult RunWithSignal(const FaultRow& row, const ProcessOptions& options,
                            const fs::path& folder) {
  RunningProcess process = StartProcess(kProgram, row.args, options);
  std::string seen;
  while (seen.empty() && StillRunning(process)) {
    for (const std::string& name : FolderEntries(folder)) {
      if (name.starts_with(".")) seen = name;
    }
    if (seen.empty()) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
  if (!seen.empty()) ::kill(process.pid, row.endingSignal);
  ProcessResult result = FinishProcess(process);
  EXPECT_NE(seen, "") << "the save ended before its new file was seen";
  // Named after the document, so that a file a SIGKILL leaves says whose.
  EXPECT_TRUE(seen.empty() || seen.starts_with(".big.xml.")) << seen;
  return result;
}

TEST_P(Fault, EndsSoundly) {
  const FaultRow& row = GetParam();
  SCOPED_TRACE(row.outcome);
  if (row.options.addressSpaceLimit >= 0 && kAddressSanitized) {
    GTEST_SKIP() << "an address-space limit stops AddressSanitizer's shadow "
                    "memory before main; this row runs in the builds without "
                    "it (release, clang)";
  }
  if (row.needsRoot && ::geteuid() != 0) {
    GTEST_SKIP() << "only root may give a file to another owner; the tests "
                    "do not run as root";
  }
  TemporaryFolder folder;
  if (row.prepare) row.prepare(folder.path());
  if (HasFatalFailure()) return;
  ProcessOptions options = row.options;
  options.workingFolder = folder.path();
  options.timeLimitSeconds = 30;
  const ProcessResult run = row.endingSignal != 0
                                ? RunWithSignal(row, options, folder.path())
                                : RunProcess(kProgram, row.args, options);
  EXPECT_FALSE(run.timedOut);
  if (row.endingSignal != 0) {
    // Ended by the signal, or done just before it came.
    EXPECT_TRUE(run.signal == row.endingSignal || run.exitStatus == 0)
        << "signal " << run.signal << ", exit " << run.exitStatus;
  } else {
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exitStatus, row.exitStatus);
    EXPECT_EQ(run.out, row.out);
    EXPECT_EQ(run.err, row.err);
  }
  EXPECT_EQ(FolderEntries(folder.path()), row.entries);
  if (row.check) row.check(folder.path());
}

INSTANTIATE_TEST_SUITE_P(Program, Fault, testing::ValuesIn(FaultRows()),
                         [](const testing::TestParamInfo<FaultRow>& info) {
                           return info.param.name;
                         });

// The order of the save's system calls: the new file gets its permissions
// before any byte is written to it, so no one may read the document who may
// not read the old one, and the folder is synced after the rename, so that
// "Saved" lasts through a power cut.
TEST(Program, SaveSetsPermissionsFirstAndSyncsTheFolderLast) {
  if (!OnPath("strace")) {
    GTEST_SKIP() << "strace is not installed (.ci/run installs it)";
  }
  TemporaryFolder folder;
  WriteFileBytes(folder.path() / "s.css", kStylesheet);
  WriteFileBytes(folder.path() / "s.xml", "previous");
  fs::permissions(folder.path() / "s.xml", static_cast<fs::perms>(0600));
  const fs::path log = folder.path() / "calls";
  ProcessOptions options;
  options.workingFolder = folder.path();
  options.timeLimitSeconds = 60;
  // LeakSanitizer cannot work under ptrace and would fail the run.
  options.environment = {"ASAN_OPTIONS=detect_leaks=0"};
  const ProcessResult run = RunProcess(
      "strace",
      {"-o", log.string(), "-e",
       "trace=openat,fchmod,fchown,write,fsync,rename,renameat,renameat2",
       kProgram, "s.css"},
      options);
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  ExpectMode(folder.path() / "s.xml", 0600);

  std::vector<std::string> calls;
  std::istringstream lines(ReadFileBytes(log));
  for (std::string line; std::getline(lines, line);) calls.push_back(line);
  // Finds the first call at or after from that matches pattern; returns
  // calls.size() when there is none, with the match in found.
  std::smatch found;
  const auto find = [&](std::size_t from, const std::string& pattern) {
    const std::regex expression(pattern);
    for (std::size_t i = from; i < calls.size(); ++i) {
      if (std::regex_search(calls[i], found, expression)) return i;
    }
    return calls.size();
  };
  const std::size_t created =
      find(0, R"(^openat\(AT_FDCWD, "\.s\.xml\.\w{6}", .*O_CREAT.*\) = (\d+))");
  ASSERT_LT(created, calls.size()) << ReadFileBytes(log);
  const std::string fd = found[1];
  const std::size_t chmod = find(created, "^fchmod\\(" + fd + ", 0600\\) += 0");
  const std::size_t write = find(created, "^write\\(" + fd + ", ");
  const std::size_t sync = find(created, "^fsync\\(" + fd + "\\) += 0");
  const std::size_t rename =
      find(created, R"(^rename(at2?)?\(.*"\.s\.xml\.\w{6}".*"s\.xml".* += 0)");
  const std::size_t folderOpened = find(
      rename, R"(^openat\(AT_FDCWD, "\.", O_RDONLY.*O_DIRECTORY.*\) = (\d+))");
  ASSERT_LT(folderOpened, calls.size()) << ReadFileBytes(log);
  const std::string folderFd = found[1];
  const std::size_t folderSync =
      find(folderOpened, "^fsync\\(" + folderFd + "\\) += 0");
  EXPECT_LT(chmod, write) << ReadFileBytes(log);
  EXPECT_LT(write, sync) << ReadFileBytes(log);
  EXPECT_LT(sync, rename) << ReadFileBytes(log);
  EXPECT_LT(folderSync, calls.size()) << ReadFileBytes(log);
}

}  // namespace
