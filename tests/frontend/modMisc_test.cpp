// File procedures and the repeated replace.
#include "modMisc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "modMain.h"

using namespace kelvogen::impl;

namespace {

namespace fs = std::filesystem;

TEST(ReplaceUntilStable, RepeatsUntilNothingChanges) {
  // The one match is the inner pair, and "; " then stands between the outer \r and \n, so they
  // never meet and no second match forms.
  EXPECT_EQ(ReplaceUntilStable("\r\r\n\n", "\r\n", "; "), "\r; \n");
  EXPECT_EQ(ReplaceUntilStable("abc", "x", "y"), "abc");
  // Each replacement makes the next match: aaab, aab, ab, b.
  EXPECT_EQ(ReplaceUntilStable("aaab", "ab", "b"), "b");
}

TEST(ReadTextFile, ReadsEveryByteAndDecodes) {
  TemporaryFolder folder;
  const fs::path file = folder.path() / "in.css";
  // The different line breaks must come back as they are, which a read in text mode would not
  // promise on every platform.
  std::string bytes = "a{b:c}\r\n\n\r";
  bytes += std::string(600000, 'x');  // several pieces of a read
  bytes += '\0';                      // a NUL does not end the text
  bytes += "end";
  WriteFileBytes(file, bytes);
  bool ok = false;
  EXPECT_EQ(ReadTextFile(file.string(), ok), bytes);
  EXPECT_TRUE(ok);

  // A lone E9 at the end is not valid UTF-8; the read still succeeds and gives é as the two bytes
  // C3 A9.
  WriteFileBytes(file, "caf\xE9");
  EXPECT_EQ(ReadTextFile(file.string(), ok), "caf\xC3\xA9");
  EXPECT_TRUE(ok);
}

TEST(ReadTextFile, FailsOnMissingFileAndFolder) {
  TemporaryFolder folder;
  // The last path is a folder in place of a file, which some platforms open and refuse only at the
  // read.
  for (const fs::path& path :
       {folder.path() / "missing.css", folder.path() / "no" / "such.css",
        folder.path()}) {
    // Starts true, so the check below holds only when the call itself clears it.
    bool ok = true;
    EXPECT_EQ(ReadTextFile(path.string(), ok), "") << path;
    EXPECT_FALSE(ok) << path;
  }
}

TEST(WriteTextFile, AddsTheFinalLineBreakAndReplaces) {
  TemporaryFolder folder;
  const fs::path file = folder.path() / "out.xml";
  // Writing over this without cutting it short would leave its tail after the new text.
  WriteFileBytes(file, "previous document, longer than the new one");
  bool ok = false;
  WriteTextFile(file.string(), "</kelvo>", "", ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(ReadFileBytes(file), "</kelvo>\r\n");
  EXPECT_EQ(FolderEntries(folder.path()), std::vector<std::string>{"out.xml"});
}

TEST(WriteTextFile, FailureLeavesNothingBehind) {
  TemporaryFolder folder;
  // A folder under the target's name makes the save fail; it must survive, with no temporary file
  // beside it.
  fs::create_directory(folder.path() / "out.xml");
  bool ok = true;
  WriteTextFile((folder.path() / "out.xml").string(), "doc", "", ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(FolderEntries(folder.path()), std::vector<std::string>{"out.xml"});

  // Set again, because the call above left it false.
  ok = true;
  WriteTextFile((folder.path() / "no" / "out.xml").string(), "doc", "", ok);
  EXPECT_FALSE(ok);
}

// The document is written as it is converted, over several pieces when it
// is big, and is the same bytes as the converted text with its final line
// break.
TEST(WriteDocumentFile, SavesTheConvertedStylesheet) {
  TemporaryFolder folder;
  const fs::path file = folder.path() / "out.xml";
  // One rule is 21 bytes of stylesheet, 200000 rules are 4200000.
  for (const std::size_t rules : {std::size_t{1}, std::size_t{200000}}) {
    SCOPED_TRACE(rules);
    std::string css;
    for (std::size_t i = 0; i < rules; ++i) css += "a, b { p: v; q: w }\r\n";
    WriteFileBytes(file, "previous");
    bool ok = false;
    WriteDocumentFile(file.string(), css, "", ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(ReadFileBytes(file), ConvertStylesheet(css) + "\r\n");
    EXPECT_EQ(FolderEntries(folder.path()),
              std::vector<std::string>{"out.xml"});
  }
}

TEST(WriteDocumentFile, FailureLeavesNothingBehind) {
  TemporaryFolder folder;
  fs::create_directory(folder.path() / "out.xml");
  bool ok = true;
  WriteDocumentFile((folder.path() / "out.xml").string(), "a{b:c}", "", ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(FolderEntries(folder.path()), std::vector<std::string>{"out.xml"});
}

}  // namespace
