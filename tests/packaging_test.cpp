// What ships besides the program: the desktop entry, the manual page, and
// where an install puts them.
#include <gtest/gtest.h>

#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSource = KELVOGEN_SOURCE_DIR;

TEST(Packaging, DesktopEntryIsValid) {
  if (!OnPath("desktop-file-validate")) {
    GTEST_SKIP() << "desktop-file-validate is not installed";
  }
  const ProcessResult check =
      RunProcess("desktop-file-validate",
                 {(kSource / "packaging/kelvogen.desktop").string()});
  EXPECT_EQ(check.exitStatus, 0) << check.out << check.err;
  EXPECT_EQ(check.out + check.err, "");
}

TEST(Packaging, DesktopEntryOpensOneStylesheetWithoutATerminal) {
  const std::string entry =
      ReadFileBytes(kSource / "packaging/kelvogen.desktop");
  for (const char* line : {"\nExec=kelvogen %f\n", "\nTerminal=false\n",
                           "\nMimeType=text/css;\n"}) {
    EXPECT_NE(entry.find(line), std::string::npos) << line;
  }
}

TEST(Packaging, ManualPageRendersWithoutWarnings) {
  if (!OnPath("groff")) GTEST_SKIP() << "groff is not installed";
  const ProcessResult render =
      RunProcess("groff", {"-ww", "-man", "-Tutf8", "-P-cbou",
                           (kSource / "man/kelvogen.1").string()});
  EXPECT_EQ(render.exitStatus, 0);
  EXPECT_EQ(render.err, "");
  for (const char* heading : {"SYNOPSIS", "OUTPUT NAMING", "MESSAGES",
                              "EXIT STATUS", "FILES", "EXAMPLES"}) {
    EXPECT_NE(render.out.find(heading), std::string::npos) << heading;
  }
}

TEST(Packaging, InstallPutsEveryFileInPlace) {
  TemporaryFolder prefix;
  const ProcessResult install = RunProcess(
      "cmake",
      {"--install", KELVOGEN_BUILD_DIR, "--prefix", prefix.path().string()});
  ASSERT_EQ(install.exitStatus, 0) << install.out << install.err;
  for (const char* file :
       {"bin/kelvogen", "share/kelvo/kelvo.dtd", "share/kelvo/kelvo_view.xsl",
        "share/kelvo/kelvo_view.html", "share/man/man1/kelvogen.1",
        "share/applications/kelvogen.desktop"}) {
    EXPECT_TRUE(fs::exists(prefix.path() / file)) << file;
  }
}

}  // namespace
