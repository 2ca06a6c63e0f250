// The built program end to end: argument text, output naming, messages,
// exit statuses, and what is left on disk after success and failure.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

const std::string kProgram = KELVOGEN_PROGRAM;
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
  TemporaryFolder folder;
  const ProcessResult run = RunKelvogen(folder, {});
  EXPECT_EQ(run.exitStatus, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(FolderEntries(folder.path()), Names{});
}

TEST(Program, ConvertsTheWorkedExampleByteExact) {
  TemporaryFolder folder;
  WriteFileBytes(folder.path() / "Example.CSS",
                 ReadFileBytes(FixturePath("worked_example.css")));
  const ProcessResult run = RunKelvogen(folder, {"Example.CSS"});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.out, "kelvogen: Saved to \"example.xml\"\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(ReadFileBytes(folder.path() / "example.xml"),
            ReadFileBytes(FixturePath("worked_example.xml")));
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
  const ProcessResult run = RunKelvogen(folder, {"big.css"}, 64 * 1024);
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
      {"--help", "Usage: kelvogen [--no-dialog] STYLESHEET..."},
      {"-h", "Usage: kelvogen [--no-dialog] STYLESHEET..."},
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

}  // namespace
