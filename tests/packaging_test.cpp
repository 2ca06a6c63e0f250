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
                 {(kSource / "packaging/linux/kelvogen.desktop").string()});
  EXPECT_EQ(check.exitStatus, 0) << check.out << check.err;
  EXPECT_EQ(check.out + check.err, "");
}

TEST(Packaging, DesktopEntryOpensStylesheetsWithoutATerminal) {
  const std::string entry =
      ReadFileBytes(kSource / "packaging/linux/kelvogen.desktop");
  for (const char* line : {"\nExec=kelvogen %F\n", "\nTerminal=false\n",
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
        "share/man/man1/kelvogen.1", "share/applications/kelvogen.desktop"}) {
    EXPECT_TRUE(fs::exists(prefix.path() / file)) << file;
  }
}

// A desktop of its own: applications in a data folder, with the MIME
// database of the machine, and no user or system choices.
struct PrivateDesktop {
  TemporaryFolder root;
  fs::path Applications() const { return root.path() / "system/applications"; }
  fs::path Prefix() const { return root.path() / "prefix"; }

  ProcessOptions Options() const {
    ProcessOptions options;
    options.timeLimitSeconds = 120;
    const std::string home = (root.path() / "home").string();
    options.environment = {
        "PATH=" + (Prefix() / "bin").string() + ":" +
            (root.path() / "bin").string() + ":/usr/bin:/bin",
        "XDG_DATA_DIRS=" + (Prefix() / "share").string() + ":" +
            (root.path() / "system").string() + ":/usr/share",
        "XDG_DATA_HOME=" + home,
        "XDG_CONFIG_HOME=" + home,
        "HOME=" + home,
        "XDG_CONFIG_DIRS=" + (root.path() / "none").string(),
        "XDG_CURRENT_DESKTOP=",
        "DESTDIR="};
    return options;
  }

  // An application that opens files of the types, with a program on PATH,
  // as a package would install it.
  void AddApplication(const std::string& id, const std::string& types) {
    fs::create_directories(Applications());
    fs::create_directories(root.path() / "bin");
    WriteFileBytes(Applications() / (id + ".desktop"),
                   "[Desktop Entry]\nType=Application\nName=" + id +
                       "\nExec=" + id + " %F\nMimeType=" + types + "\n");
    WriteFileBytes(root.path() / "bin" / id, "#!/bin/sh\n");
    fs::permissions(root.path() / "bin" / id, fs::perms::owner_all);
    RunProcess("update-desktop-database", {Applications().string()});
  }

  // What gio says about text/css: the default, and whether kelvogen is
  // among the applications offered.
  std::pair<std::string, bool> StylesheetApplications() const {
    const ProcessResult answer =
        RunProcess("gio", {"mime", "text/css"}, Options());
    const std::size_t colon = answer.out.find(": ");
    const std::size_t end = answer.out.find('\n');
    const std::string first = answer.out.substr(0, end);
    return {colon < end ? first.substr(colon + 2) : "",
            answer.out.find("\tkelvogen.desktop\n") != std::string::npos};
  }

  ProcessResult Install() const {
    return RunProcess(
        "cmake",
        {"--install", KELVOGEN_BUILD_DIR, "--prefix", Prefix().string()},
        Options());
  }
};

struct StylesheetDefaultCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> applications;
  std::string before;  // mimeapps.list in the install's folder, if any
  int installs;
  std::string expectedDefault;
  std::string expectedList;
};

TEST(Packaging, InstallOffersKelvogenForStylesheetsWithoutTakingTheDefault) {
  for (const char* program : {"gio", "update-desktop-database"}) {
    if (!OnPath(program)) GTEST_SKIP() << program << " is not installed";
  }
  const StylesheetDefaultCase cases[] = {
      // Debian's editors name text/plain, a parent of text/css, only.
      {"plain-text editor",
       {{"editor", "text/plain;"}},
       "",
       1,
       "editor.desktop",
       "[Default Applications]\ntext/css=editor.desktop;\n"},
      {"stylesheet editor beside it",
       {{"editor", "text/plain;"}, {"cssedit", "text/css;"}},
       "",
       1,
       "cssedit.desktop",
       "[Default Applications]\ntext/css=cssedit.desktop;\n"},
      {"installed again",
       {{"editor", "text/plain;"}},
       "",
       2,
       "editor.desktop",
       "[Default Applications]\ntext/css=editor.desktop;\n"},
      {"other defaults there already",
       {{"editor", "text/plain;"}},
       "[Added Associations]\nimage/png=viewer.desktop;\n\n"
       "[Default Applications]\ntext/html=browser.desktop;\n",
       1,
       "editor.desktop",
       "[Added Associations]\nimage/png=viewer.desktop;\n\n"
       "[Default Applications]\ntext/css=editor.desktop;\n"
       "text/html=browser.desktop;\n"},
  };
  for (const StylesheetDefaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    PrivateDesktop desktop;
    for (const auto& [id, types] : c.applications) {
      desktop.AddApplication(id, types);
    }
    const fs::path list = desktop.Prefix() / "share/applications/mimeapps.list";
    if (!c.before.empty()) {
      fs::create_directories(list.parent_path());
      WriteFileBytes(list, c.before);
    }
    const auto [defaultBefore, offeredBefore] =
        desktop.StylesheetApplications();
    EXPECT_FALSE(offeredBefore);
    for (int i = 0; i < c.installs; ++i) {
      const ProcessResult install = desktop.Install();
      ASSERT_EQ(install.exitStatus, 0) << install.out << install.err;
    }
    const auto [defaultAfter, offeredAfter] = desktop.StylesheetApplications();
    EXPECT_EQ(defaultAfter, c.expectedDefault);
    EXPECT_EQ(defaultAfter, defaultBefore);
    EXPECT_TRUE(offeredAfter);
    EXPECT_EQ(fs::exists(list) ? ReadFileBytes(list) : "", c.expectedList);
  }
}

}  // namespace
