// The built program end to end: argument text, output naming, messages,
// exit statuses, and what is left on disk after success and failure; and a
// table of faults a user or an attacker can cause, each with the outcome
// the program must give.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <regex>
#include <sstream>
#include <thread>
#include <tuple>

#include "ConversionCases.h"
#include "TestSupport.h"
#include "modMain.h"

using namespace kelvogen::impl;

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

// The document's name leads to the stylesheet itself: nothing is written,
// the link included, so that the stylesheet is there to convert once the
// name is free.
TEST(Program, LinkAtTheOutputNameToTheStylesheetIsLeftAlone) {
  TemporaryFolder folder;
  WriteFileBytes(folder.path() / "s.css", kStylesheet);
  fs::create_symlink("s.css", folder.path() / "s.xml");
  const ProcessResult run = RunKelvogen(folder, {"s.css"});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.err,
            "Save: An error occurred while trying to save file s.xml\n"
            "    (the stylesheet itself)\n");
  EXPECT_TRUE(fs::is_symlink(folder.path() / "s.xml"));
  EXPECT_EQ(ReadFileBytes(folder.path() / "s.css"), kStylesheet);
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
      {"--help",
       "Usage: kelvogen [--no-dialog] [--view] [--each] [--] STYLESHEET..."},
      {"-h",
       "Usage: kelvogen [--no-dialog] [--view] [--each] [--] STYLESHEET..."},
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
  struct Case {
    const char* name;
    const char* opener;  // the xdg-open on PATH, or nullptr for none
    bool cacheIsAFile;
    const char* says;  // on standard error, or nullptr where it opens
  };
  const Case cases[] = {
      {"opens", "#!/bin/sh\nprintf '%s' \"$1\" > opened\n", false, nullptr},
      // As xdg-open where it recognises no desktop: it runs the browser and
      // ends when the browser is closed, here when the test is done.
      {"opener runs the browser",
       "#!/bin/sh\nprintf '%s' \"$1\" > opened\ni=0\n"
       "while [ ! -e done ] && [ $i -lt 600 ]; do /bin/sleep 0.1; i=$((i+1)); "
       "done\n",
       false, nullptr},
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
    WriteFileBytes(folder.path() / "done", "");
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

// A document that a save of BigStylesheet() replaces: big enough that its
// pages are let go on the writing thread, and unlike the new one.
const std::string& EarlierBigDocument() {
  static const std::string document = [] {
    std::string text;
    while (text.size() < 16 * kMegabyte) text += "earlier\r\n";
    return text;
  }();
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
  // The signal waits instead until the new file holds part of the document
  // and the program is stopped there, so that it comes mid-save.
  bool signalMidDocument = false;
};

void WriteStylesheet(const fs::path& file, mode_t mode) {
  WriteFileBytes(file, kStylesheet);
  fs::permissions(file, static_cast<fs::perms>(mode));
}

void ExpectMode(const fs::path& file, mode_t mode) {
  EXPECT_EQ(Mode(file), mode)
      << std::oct << "got 0" << Mode(file) << ", want 0" << mode;
}

// An access ACL as the system stores it: a version, then tag, permissions
// and id for each entry, little-endian.
std::string AccessAcl(std::initializer_list<
                      std::tuple<std::uint16_t, std::uint16_t, std::uint32_t>>
                          entries) {
  std::string value("\x02\0\0\0", 4);
  for (const auto& [tag, permissions, id] : entries) {
    for (const std::uint32_t part :
         {std::uint32_t{tag}, std::uint32_t{permissions}}) {
      value += static_cast<char>(part & 0xFF);
      value += static_cast<char>(part >> 8);
    }
    for (int shift = 0; shift < 32; shift += 8) {
      value += static_cast<char>((id >> shift) & 0xFF);
    }
  }
  return value;
}

std::string Attribute(const fs::path& file, const char* name) {
  char value[256];
  const ssize_t got = ::getxattr(file.c_str(), name, value, sizeof value);
  return got < 0 ? std::string("missing") : std::string(value, got);
}

// As cp -p and sed -i keep them: a document with a named user's entry in
// its ACL (shown as group "rw" by the mask, though the group has "r") and
// an attribute of the user's keeps both when it is replaced, instead of
// losing the entry and giving the group write.
TEST(Program, ReplacedDocumentKeepsItsAclAndAttributes) {
  TemporaryFolder folder;
  const fs::path document = folder.path() / "s.xml";
  WriteFileBytes(folder.path() / "s.css", kStylesheet);
  WriteFileBytes(document, "previous");
  fs::permissions(document, static_cast<fs::perms>(0640));
  const std::string acl =
      AccessAcl({{0x01, 6, 0xFFFFFFFF},    // the owner: rw
                 {0x02, 6, 65534},         // the user nobody: rw
                 {0x04, 4, 0xFFFFFFFF},    // the owning group: r
                 {0x10, 6, 0xFFFFFFFF},    // the mask: rw
                 {0x20, 0, 0xFFFFFFFF}});  // others: nothing
  if (::setxattr(document.c_str(), "system.posix_acl_access", acl.data(),
                 acl.size(), 0) != 0 ||
      ::setxattr(document.c_str(), "user.origin", "kept", 4, 0) != 0) {
    GTEST_SKIP() << "the file system of the temporary folder takes no ACL or "
                    "user attribute ("
                 << std::strerror(errno) << ")";
  }
  ASSERT_EQ(RunKelvogen(folder, {"s.css"}).exitStatus, 0);
  ExpectSavedDocument(document);
  EXPECT_EQ(Attribute(document, "system.posix_acl_access"), acl);
  EXPECT_EQ(Attribute(document, "user.origin"), "kept");
  ExpectMode(document, 0660);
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
       "a sparse 100 GB stylesheet claims more than the address-space limit "
       "holds: the \"Open\" warning says not enough memory at once, instead "
       "of an abort or a read of seconds",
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
      {"SparseStylesheetBeyondTheMachine",
       "a sparse 8 TiB stylesheet, without any limit, is more than any "
       "machine has: the \"Open\" warning says not enough memory at once, "
       "instead of reading for minutes and taking all memory first",
       [](const fs::path& folder) {
         WriteFileBytes(folder / "big.css", "");
         fs::resize_file(folder / "big.css", std::uintmax_t{8} << 40);
       },
       {"big.css"},
       plain,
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
      {"DecodingOutOfMemoryAmongSeveral",
       "among several stylesheets, one of 40 MB in Windows-1252 whose UTF-8 "
       "form does not fit in 100 MB beside it: it gets the \"Open\" "
       "warning, as a run of it alone does, and the other is saved",
       [](const fs::path& folder) {
         WriteFileBytes(folder / "a.css", kStylesheet);
         WriteFileBytes(folder / "w.css", std::string(40 * kMegabyte, '\xE9'));
       },
       {"a.css", "w.css"},
       [] {
         ProcessOptions options;
         options.addressSpaceLimit = 100 * kMegabyte;
         return options;
       }(),
       1,
       Saved("a.xml"),
       OpenWarning("w.css", "not enough memory"),
       {"a.css", "a.xml", "w.css"},
       nullptr},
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
         ASSERT_EQ(::chown((folder / "s.css").c_str(), 4321, 4322), 0);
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
      {"PlantedLinkAtTheDocument",
       "a symbolic link to a file open to all, planted where the document "
       "of a 0600 stylesheet goes, gives a 0600 document, instead of the "
       "mode of the file it points to; that file stays as it was",
       [](const fs::path& folder) {
         WriteStylesheet(folder / "s.css", 0600);
         WriteFileBytes(folder / "mine", "planted");
         fs::permissions(folder / "mine", static_cast<fs::perms>(0666));
         fs::create_symlink("mine", folder / "s.xml");
       },
       {"s.css"},
       plain,
       0,
       Saved("s.xml"),
       "",
       {"mine", "s.css", "s.xml"},
       [umask](const fs::path& folder) {
         EXPECT_FALSE(fs::is_symlink(folder / "s.xml"));
         ExpectMode(folder / "s.xml", 0600 & ~umask);
         EXPECT_EQ(ReadFileBytes(folder / "mine"), "planted");
         ExpectMode(folder / "mine", 0666);
       }},
      {"PlantedDocumentOfAnotherUser",
       "root converting a 0600 stylesheet where another user planted a 0666 "
       "document gives a document of root's, 0600, instead of that user's "
       "owner and mode",
       [](const fs::path& folder) {
         WriteStylesheet(folder / "s.css", 0600);
         WriteFileBytes(folder / "s.xml", "planted");
         ASSERT_EQ(::chown((folder / "s.xml").c_str(), 4321, 4322), 0);
         fs::permissions(folder / "s.xml", static_cast<fs::perms>(0666));
       },
       {"s.css"},
       plain,
       0,
       Saved("s.xml"),
       "",
       {"s.css", "s.xml"},
       [umask](const fs::path& folder) {
         struct stat info {};
         ASSERT_EQ(::stat((folder / "s.xml").c_str(), &info), 0);
         EXPECT_EQ(info.st_uid, ::geteuid());
         ExpectMode(folder / "s.xml", 0600 & ~umask);
         ExpectSavedDocument(folder / "s.xml");
       },
       0,
       true},
      // The stylesheet is never replaced by its own document.
      {"StylesheetLinkedToItsDocument",
       "a stylesheet that is a symbolic link to its own document is refused "
       "with the \"Save\" warning, instead of being replaced by it",
       [](const fs::path& folder) {
         WriteFileBytes(folder / "s.xml", kStylesheet);
         fs::create_symlink("s.xml", folder / "s.css");
       },
       {"s.css"},
       plain,
       1,
       "",
       "Save: An error occurred while trying to save file s.xml\n"
       "    (the stylesheet itself)\n",
       {"s.css", "s.xml"},
       [](const fs::path& folder) {
         EXPECT_EQ(ReadFileBytes(folder / "s.xml"), kStylesheet);
       }},
      {"StylesheetHardLinkedToItsDocument",
       "a document name that is a hard link to the stylesheet is refused in "
       "the same way, among several stylesheets too",
       [](const fs::path& folder) {
         WriteFileBytes(folder / "s.css", kStylesheet);
         fs::create_hard_link(folder / "s.css", folder / "s.xml");
         WriteFileBytes(folder / "t.css", kStylesheet);
       },
       {"s.css", "t.css"},
       plain,
       1,
       Saved("t.xml"),
       "Save: An error occurred while trying to save file s.xml\n"
       "    (the stylesheet itself)\n",
       {"s.css", "s.xml", "t.css", "t.xml"},
       [](const fs::path& folder) {
         EXPECT_EQ(ReadFileBytes(folder / "s.css"), kStylesheet);
       }},
      {"TwoStylesheetsOfOneDocument",
       "A.css and a.css both name a.xml: the first is saved, the second "
       "gets the \"Save\" warning naming the first and the run exits 1, "
       "instead of the first document being lost without a word",
       [](const fs::path& folder) {
         WriteFileBytes(folder / "A.css", "first{a:b}");
         WriteFileBytes(folder / "a.css", "second{a:b}");
       },
       {"A.css", "a.css"},
       plain,
       1,
       Saved("a.xml"),
       "Save: An error occurred while trying to save file a.xml\n"
       "    (already saved from A.css)\n",
       {"A.css", "a.css", "a.xml"},
       [](const fs::path& folder) {
         EXPECT_EQ(ReadFileBytes(folder / "a.xml"),
                   ConvertStylesheet("first{a:b}") + "\r\n");
       }},
      {"OneDocumentUnderTwoNames",
       "\"./s.css\" names the document of \"s.css\" another way: it is "
       "not saved twice either",
       [](const fs::path& folder) {
         WriteFileBytes(folder / "s.css", kStylesheet);
       },
       {"s.css", "./s.css"},
       plain,
       1,
       Saved("s.xml"),
       "Save: An error occurred while trying to save file ./s.xml\n"
       "    (already saved from s.css)\n",
       {"s.css", "s.xml"},
       nullptr},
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
      {"C1ControlsInTheConfirmation",
       "CSI as U+009B clears the screen of a terminal that honours C1 "
       "controls: each of its bytes is shown as \\ooo, while UTF-8 letters "
       "and a no-break space stay as they are",
       [](const fs::path& folder) {
         WriteFileBytes(folder /
                            "x\xC2\x9B"
                            "2J\xC3\xA9\xC2\xA0.css",
                        kStylesheet);
       },
       {"x\xC2\x9B"
        "2J\xC3\xA9\xC2\xA0.css"},
       plain,
       0,
       Saved("x\\302\\233"
             "2j\xC3\xA9\xC2\xA0.xml"),
       "",
       {"x\xC2\x9B"
        "2J\xC3\xA9\xC2\xA0.css",
        "x\xC2\x9B"
        "2j\xC3\xA9\xC2\xA0.xml"},
       nullptr},
      {"C1ControlsInTheWarning",
       "a missing stylesheet named with U+0085 (NEL) is told with its bytes "
       "as \\ooo",
       nullptr,
       {"\xC2\x85.css"},
       plain,
       1,
       "",
       OpenWarning("\\302\\205.css", "No such file or directory"),
       {},
       nullptr},
      {"C1BytesInTheConfirmation",
       "CSI as the byte 0x9B, not part of a UTF-8 character, clears the "
       "screen of an 8-bit terminal: it is shown as \\233, while a lone "
       "Latin-1 letter stays as it is",
       [](const fs::path& folder) {
         WriteFileBytes(folder /
                            "x\x9B"
                            "2J\xE9.css",
                        kStylesheet);
       },
       {"x\x9B"
        "2J\xE9.css"},
       plain,
       0,
       Saved("x\\233"
             "2j\xE9.xml"),
       "",
       {"x\x9B"
        "2J\xE9.css",
        "x\x9B"
        "2j\xE9.xml"},
       nullptr},
      {"C1BytesInTheWarning",
       "a byte 0x90 (DCS) cut from a UTF-8 character is told as \\220; "
       "the lead byte left alone is no control and stays",
       nullptr,
       {"\xE2\x90.css"},
       plain,
       1,
       "",
       OpenWarning("\xE2\\220.css", "No such file or directory"),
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
  // Each signal whose default action ends a process, during a big save:
  // from a terminal, from kill, from timers and limits, and the faults that
  // end it with a core file.
  const std::pair<std::string, int> endingSignals[] = {
      {"SIGINT", SIGINT},       {"SIGTERM", SIGTERM},
      {"SIGHUP", SIGHUP},       {"SIGQUIT", SIGQUIT},
      {"SIGALRM", SIGALRM},     {"SIGUSR1", SIGUSR1},
      {"SIGUSR2", SIGUSR2},     {"SIGVTALRM", SIGVTALRM},
      {"SIGPROF", SIGPROF},     {"SIGXCPU", SIGXCPU},
      {"SIGPOLL", SIGPOLL},     {"SIGPWR", SIGPWR},
      {"SIGSTKFLT", SIGSTKFLT}, {"SIGRTMIN", SIGRTMIN},
      {"SIGRTMAX", SIGRTMAX},   {"SIGSEGV", SIGSEGV},
      {"SIGBUS", SIGBUS},       {"SIGFPE", SIGFPE},
      {"SIGILL", SIGILL},       {"SIGTRAP", SIGTRAP},
      {"SIGABRT", SIGABRT},     {"SIGSYS", SIGSYS},
  };
  for (const auto& [name, signal] : endingSignals) {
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
  // The signals a user sends most, while the writing thread has part of the
  // document in hand and the earlier document is big: its cached pages are
  // being let go and the new file is growing beside it.
  for (const auto& [name, signal] :
       {std::pair{"SIGTERM", SIGTERM}, std::pair{"SIGHUP", SIGHUP},
        std::pair{"SIGINT", SIGINT}}) {
    FaultRow row;
    row.name = std::string(name) + "MidDocumentOverABigOne";
    row.outcome = std::string(name) +
                  " once part of the document is written, over an earlier "
                  "document of several megabytes, leaves the stylesheet and "
                  "the earlier or the new document whole, no new file";
    row.prepare = [](const fs::path& folder) {
      WriteFileBytes(folder / "big.css", BigStylesheet());
      WriteFileBytes(folder / "big.xml", EarlierBigDocument());
    };
    row.args = {"big.css"};
    row.entries = {"big.css", "big.xml"};
    row.endingSignal = signal;
    row.signalMidDocument = true;
    row.check = [](const fs::path& folder) {
      const std::string document = ReadFileBytes(folder / "big.xml");
      EXPECT_TRUE(document == EarlierBigDocument() || document == BigDocument())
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

// Whether the test itself may run on more than one core, as the program
// then writes its pieces on a thread of their own.
bool MoreThanOneCore() {
  cpu_set_t cores;
  CPU_ZERO(&cores);
  return ::sched_getaffinity(0, sizeof cores, &cores) == 0 &&
         CPU_COUNT(&cores) > 1;
}

// The size of the save's new file in folder, or -1 while there is none.
std::intmax_t NewFileSize(const fs::path& folder) {
  for (const std::string& name : FolderEntries(folder)) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(folder / name, error);
    if (name.starts_with(".") && !error) {
      return static_cast<std::intmax_t>(size);
    }
  }
  return -1;
}

// Whether the child stopped: true once it is, false if it ended first. The
// stop is taken as it is reported, so that the next wait waits for the next
// stop; the child's end stays to be waited for.
bool WaitUntilStopped(const RunningProcess& process) {
  for (;;) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(process.pid), &info,
                 WSTOPPED | WNOHANG) == 0 &&
        info.si_pid != 0) {
      return true;
    }
    if (!StillRunning(process)) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
}

// Runs the row's child, stopping it again and again until its new file holds
// part of the document, and sends the row's signal while it is stopped
// there: it is delivered as the child goes on, wherever the child is, with
// no guess at how long any step takes.
ProcessResult RunWithSignalMidDocument(const FaultRow& row,
                                       const ProcessOptions& options,
                                       const fs::path& folder) {
  const auto whole = static_cast<std::intmax_t>(BigDocument().size());
  RunningProcess process = StartProcess(kProgram, row.args, options);
  std::intmax_t caughtAt = -1;
  std::size_t threads = 0;
  // Only against a hang: FinishProcess then ends the child at its limit.
  const auto inTime = [&process] {
    const std::chrono::duration<double> elapsed =
        std::chrono::steady_clock::now() - process.start;
    return elapsed.count() < process.timeLimitSeconds;
  };
  while (caughtAt < 0 && inTime() && ::kill(process.pid, SIGSTOP) == 0 &&
         WaitUntilStopped(process)) {
    const std::intmax_t size = NewFileSize(folder);
    if (size > 0 && size < whole) {
      caughtAt = size;
      threads = FolderEntries(fs::path("/proc") / std::to_string(process.pid) /
                              "task")
                    .size();
      ::kill(process.pid, row.endingSignal);
    }
    ::kill(process.pid, SIGCONT);
    // A moment to go on before the next stop.
    if (caughtAt < 0) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
  ProcessResult result = FinishProcess(process);
  EXPECT_GE(caughtAt, 0) << "the save ended before part of it was seen";
  if (MoreThanOneCore()) {
    EXPECT_GE(threads, 2u) << "no thread wrote beside the conversion";
  }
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
  const ProcessResult run =
      row.signalMidDocument
          ? RunWithSignalMidDocument(row, options, folder.path())
      : row.endingSignal != 0 ? RunWithSignal(row, options, folder.path())
                              : RunProcess(kProgram, row.args, options);
  EXPECT_FALSE(run.timedOut);
  if (row.endingSignal != 0) {
    // Ended by the signal, or done just before it came.
    EXPECT_TRUE(run.signal == row.endingSignal || run.exitStatus == 0)
        << "signal " << run.signal << ", exit " << run.exitStatus;
    // Nothing else happens on the signal: no debugger, say, that tells
    // where it listens.
    EXPECT_EQ(run.err, "");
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

// Standard output or error that is a file already past the file-size
// limit, as "ulimit -f" leaves a log: the write fails with "File too large"
// and the run exits 1, instead of SIGXFSZ ending it without a word.
TEST(Program, StreamPastTheFileSizeLimitIsAWriteError) {
  struct Case {
    std::string name;
    std::string redirect;  // of the program's stream into the log
    std::string stylesheet;
    std::string err;  // exact
  };
  const Case cases[] = {
      {"standard output", ">> log", "s.css",
       "kelvogen: could not write to standard output\n"
       "    (File too large)\n"},
      {"standard error", "2>> log", "missing.css", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryFolder folder;
    WriteFileBytes(folder.path() / "s.css", kStylesheet);
    WriteFileBytes(folder.path() / "log", std::string(4096, 'l'));
    ProcessOptions options;
    options.workingFolder = folder.path();
    options.timeLimitSeconds = 30;
    // A block of 512 bytes: the log is past it before the run starts.
    const ProcessResult run =
        RunProcess("/bin/sh",
                   {"-c", "ulimit -f 1 && exec \"$0\" \"$1\" " + c.redirect,
                    kProgram, c.stylesheet},
                   options);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(ReadFileBytes(folder.path() / "log"), std::string(4096, 'l'));
  }
}

// A memory control group of its own, under the one the tests run in, or
// none where the system lets no such group be made (not root, or no
// memory controller to hand).
class MemoryControlGroup {
 public:
  explicit MemoryControlGroup(std::uint64_t limit) {
    const std::string groups = ReadFileBytes("/proc/self/cgroup");
    std::istringstream lines(groups);
    for (std::string line; std::getline(lines, line);) {
      const std::size_t first = line.find(':');
      const std::size_t second = line.find(':', first + 1);
      if (second == std::string::npos) continue;
      const std::string controllers =
          line.substr(first + 1, second - first - 1);
      const std::string own = line.substr(second + 1);
      if (controllers == "memory") {
        TryMake("/sys/fs/cgroup/memory" + own, "memory.limit_in_bytes", limit);
      } else if (controllers.empty()) {
        TryMake("/sys/fs/cgroup" + own, "memory.max", limit);
      }
      if (!path_.empty()) return;
    }
  }
  ~MemoryControlGroup() {
    if (!path_.empty()) ::rmdir(path_.c_str());
  }
  MemoryControlGroup(const MemoryControlGroup&) = delete;
  MemoryControlGroup& operator=(const MemoryControlGroup&) = delete;
  const std::string& path() const { return path_; }

 private:
  void TryMake(const std::string& parent, const char* limitFile,
               std::uint64_t limit) {
    const std::string path =
        parent + "/kelvogen-test-" + std::to_string(::getpid());
    if (::mkdir(path.c_str(), 0755) != 0) return;
    std::FILE* file = std::fopen((path + "/" + limitFile).c_str(), "w");
    const bool set =
        file != nullptr &&
        std::fprintf(file, "%llu", static_cast<unsigned long long>(limit)) > 0;
    if (file != nullptr && std::fclose(file) == 0 && set) {
      path_ = path;
    } else {
      ::rmdir(path.c_str());
    }
  }
  std::string path_;
};

// In a control group of 256 MiB a sparse stylesheet of 1 GiB is refused
// with "not enough memory" at once, instead of the kernel ending the run,
// with no message, once the read has filled the group.
TEST(Program, StylesheetBeyondTheControlGroupIsRefused) {
  const MemoryControlGroup group(std::uint64_t{256} << 20);
  if (group.path().empty()) {
    GTEST_SKIP() << "no memory control group can be made here (as root, "
                    "with a memory controller, it can)";
  }
  TemporaryFolder folder;
  WriteFileBytes(folder.path() / "big.css", "");
  fs::resize_file(folder.path() / "big.css", std::uintmax_t{1} << 30);
  ProcessOptions options;
  options.workingFolder = folder.path();
  options.timeLimitSeconds = 30;
  options.controlGroup = group.path();
  const ProcessResult run = RunProcess(kProgram, {"big.css"}, options);
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.err, OpenWarning("big.css", "not enough memory"));
  EXPECT_EQ(FolderEntries(folder.path()), Names{"big.css"});
}

// A small ext4 file system in a file, mounted on a folder while the object
// lives; path() is empty where it cannot be made (only root may mount).
class SmallFileSystem {
 public:
  SmallFileSystem(const fs::path& folder, long megabytes) {
    if (::geteuid() != 0 || !OnPath("mkfs.ext4") || !OnPath("mount")) return;
    const fs::path image = folder / "image";
    const fs::path mounted = folder / "mounted";
    WriteFileBytes(image, "");
    fs::resize_file(image, static_cast<std::uintmax_t>(megabytes * kMegabyte));
    fs::create_directory(mounted);
    ProcessOptions options;
    options.timeLimitSeconds = 60;
    if (RunProcess("mkfs.ext4", {"-q", "-F", image.string()}, options)
                .exitStatus != 0 ||
        RunProcess("mount", {"-o", "loop", image.string(), mounted.string()},
                   options)
                .exitStatus != 0) {
      return;
    }
    path_ = mounted;
  }
  ~SmallFileSystem() {
    if (path_.empty()) return;
    ProcessOptions options;
    options.timeLimitSeconds = 60;
    if (RunProcess("umount", {path_.string()}, options).exitStatus != 0) {
      RunProcess("umount", {"-l", path_.string()}, options);
    }
  }
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// On a real disk file system, where the document is sent to disk in parts
// while the rest is made: a document that fits is saved whole, and one that
// fills the disk half way gives the "Save" warning, leaves the earlier
// document as it was and no new file behind.
TEST(Program, SaveOnASmallDisk) {
  std::string css;
  for (int i = 0; css.size() < 2 * kMegabyte; ++i) {
    css += "r" + std::to_string(i) + " { p: v; q: w }\r\n";
  }
  const std::string document = ConvertStylesheet(css) + "\r\n";
  struct Row {
    const char* name;
    long megabytes;  // of the file system
    bool fits;
  };
  for (const Row& row : {Row{"fits", 96, true}, Row{"full", 12, false}}) {
    SCOPED_TRACE(row.name);
    TemporaryFolder folder;
    const SmallFileSystem disk(folder.path(), row.megabytes);
    if (disk.path().empty()) {
      GTEST_SKIP() << "no file system can be mounted here (as root, with "
                      "mkfs.ext4 and loop devices, it can)";
    }
    WriteFileBytes(disk.path() / "s.css", css);
    WriteFileBytes(disk.path() / "s.xml", "previous");
    // Root, who mounts, may also fill the blocks kept for root.
    const fs::space_info space = fs::space(disk.path());
    ASSERT_TRUE(row.fits ? space.free > document.size() + kMegabyte
                         : space.free < document.size())
        << space.free << " bytes free for " << document.size();
    ProcessOptions options;
    options.workingFolder = disk.path();
    options.timeLimitSeconds = 60;
    const ProcessResult run = RunProcess(kProgram, {"s.css"}, options);
    EXPECT_EQ(FolderEntries(disk.path()),
              (Names{"lost+found", "s.css", "s.xml"}));
    if (row.fits) {
      EXPECT_EQ(run.exitStatus, 0) << run.err;
      EXPECT_TRUE(ReadFileBytes(disk.path() / "s.xml") == document);
    } else {
      EXPECT_EQ(run.exitStatus, 1);
      EXPECT_EQ(run.err,
                "Save: An error occurred while trying to save file s.xml\n"
                "    (No space left on device)\n");
      EXPECT_EQ(ReadFileBytes(disk.path() / "s.xml"), "previous");
    }
  }
}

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
      {"-f", "-o", log.string(), "-e",
       "trace=openat,fchmod,fchown,write,fsync,rename,renameat,renameat2",
       kProgram, "s.css"},
      options);
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  ExpectMode(folder.path() / "s.xml", 0600);

  // Every thread's calls (the node command saves on a worker thread), each
  // line without the thread's number that -f puts first.
  std::vector<std::string> calls;
  std::istringstream lines(ReadFileBytes(log));
  const std::regex thread(R"(^\d+ +)");
  for (std::string line; std::getline(lines, line);) {
    calls.push_back(std::regex_replace(line, thread, ""));
  }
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
