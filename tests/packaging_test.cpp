// What ships besides the program: the desktop entry, the manual page, and
// where an install puts them.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>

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

// The lines of a key file group: "key=value" by key.
std::map<std::string, std::string> KeyFileGroup(const std::string& text,
                                                const std::string& group) {
  std::map<std::string, std::string> keys;
  std::size_t at = text.find("[" + group + "]\n");
  if (at == std::string::npos) return keys;
  at = text.find('\n', at) + 1;
  while (at < text.size() && text[at] != '[') {
    const std::size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end - at);
    const std::size_t equals = line.find('=');
    if (equals != std::string::npos) {
      keys[line.substr(0, equals)] = line.substr(equals + 1);
    }
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return keys;
}

struct ActionCase {
  const char* file;
  const char* group;
  std::map<std::string, std::string> expected;
};

// Each file manager's way to the same command: every selected stylesheet
// as a word of its own, which kelvogen converts one after the other.
TEST(Packaging, FileManagerActionsConvertTheSelectedStylesheets) {
  const ActionCase cases[] = {
      {"packaging/linux/kelvogen.desktop",
       "Desktop Entry",
       {{"Exec", "kelvogen %F"},
        {"MimeType", "text/css;"},
        {"Icon", "kelvogen"}}},
      {"packaging/linux/kelvogen-convert.desktop",
       "Desktop Entry",
       {{"Type", "Service"},
        {"MimeType", "text/css;"},
        {"Actions", "convert;view;"},
        {"X-KDE-ServiceTypes", "KonqPopupMenu/Plugin"}}},
      {"packaging/linux/kelvogen-convert.desktop",
       "Desktop Action convert",
       {{"Name", "Convert to kelvo document"},
        {"Exec", "kelvogen %F"},
        {"Icon", "kelvogen"}}},
      {"packaging/linux/kelvogen-convert.desktop",
       "Desktop Action view",
       {{"Name", "Convert and view"}, {"Exec", "kelvogen --view %F"}}},
      {"packaging/linux/kelvogen.desktop",
       "Desktop Action view",
       {{"Name", "Convert and view"}, {"Exec", "kelvogen --view %F"}}},
      {"packaging/linux/kelvogen-view.nemo_action",
       "Nemo Action",
       {{"Name", "Convert and view"},
        {"Exec", "kelvogen --view %F"},
        {"Quote", "double"}}},
      // Without Quote, Nemo passes a path with blanks as several words.
      {"packaging/linux/kelvogen.nemo_action",
       "Nemo Action",
       {{"Name", "Convert to kelvo document"},
        {"Exec", "kelvogen %F"},
        {"Mimetypes", "text/css;"},
        {"Selection", "notnone"},
        {"Quote", "double"},
        {"Icon-Name", "kelvogen"}}},
  };
  for (const ActionCase& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.group);
    const std::map<std::string, std::string> keys =
        KeyFileGroup(ReadFileBytes(kSource / c.file), c.group);
    for (const auto& [key, value] : c.expected) {
      EXPECT_EQ(keys.contains(key) ? keys.at(key) : "(none)", value) << key;
    }
  }
}

// The width and height in a PNG file's header.
std::pair<int, int> PngSize(const std::string& png) {
  const auto word = [&](std::size_t at) {
    int value = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
      value = value * 256 + static_cast<unsigned char>(png[i]);
    }
    return value;
  };
  if (png.size() < 24 || png.compare(12, 4, "IHDR") != 0) return {0, 0};
  return {word(16), word(20)};
}

TEST(Packaging, IconComesInEverySizeItsNameSays) {
  for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
    SCOPED_TRACE(size);
    const std::string png =
        ReadFileBytes(kSource / ("packaging/icons/kelvogen-" +
                                 std::to_string(size) + ".png"));
    EXPECT_EQ(PngSize(png), std::make_pair(size, size));
  }
  // The Windows icon: a directory of images, each with its width and height
  // (0 for 256) in the first two bytes of its entry.
  const std::string ico =
      ReadFileBytes(kSource / "packaging/icons/kelvogen.ico");
  ASSERT_GE(ico.size(), 6u);
  const int count = static_cast<unsigned char>(ico[4]);
  std::vector<int> sizes;
  for (int i = 0; i < count && 6u + 16 * i + 16 <= ico.size(); ++i) {
    const int width = static_cast<unsigned char>(ico[6 + 16 * i]);
    sizes.push_back(width == 0 ? 256 : width);
  }
  EXPECT_EQ(sizes, (std::vector<int>{16, 24, 32, 48, 64, 256}));
}

struct CompletionCase {
  const char* word;
  std::vector<std::string> expected;  // sorted
};

TEST(Packaging, BashCompletesStylesheetsFirstAndTheOptions) {
  if (!OnPath("bash")) GTEST_SKIP() << "bash is not installed";
  TemporaryFolder folder;
  for (const char* name : {"a.css", "B.CSS", "notes.txt", "my site.css"}) {
    WriteFileBytes(folder.path() / name, "");
  }
  fs::create_directory(folder.path() / "styles");
  const CompletionCase cases[] = {
      {"", {"B.CSS", "a.css", "my site.css", "styles"}},
      {"n", {"notes.txt"}},  // no stylesheet: any file
      {"my", {"my site.css"}},
      {"--", {"--help", "--no-dialog", "--version", "--view"}},
      {"--vi", {"--view"}},
      {"--no", {"--no-dialog"}},
  };
  for (const CompletionCase& c : cases) {
    SCOPED_TRACE(c.word);
    ProcessOptions options;
    options.workingFolder = folder.path();
    options.timeLimitSeconds = 30;
    const ProcessResult run = RunProcess(
        "bash",
        {"--norc", "--noprofile", "-c",
         "source \"$0\"; COMP_WORDS=(kelvogen \"$1\"); COMP_CWORD=1; "
         "_kelvogen; printf '%s\\n' \"${COMPREPLY[@]}\" | LC_ALL=C sort",
         (kSource / "packaging/completions/kelvogen.bash").string(), c.word},
        options);
    EXPECT_EQ(run.err, "");
    std::string expected;
    for (const std::string& word : c.expected) expected += word + "\n";
    EXPECT_EQ(run.out, expected);
  }
}

struct ShellSyntaxCase {
  const char* shell;
  std::vector<std::string> check;
  const char* file;
};

TEST(Packaging, OtherShellsReadTheirCompletions) {
  const ShellSyntaxCase cases[] = {
      {"zsh", {"-n"}, "packaging/completions/_kelvogen"},
      {"fish", {"--no-execute"}, "packaging/completions/kelvogen.fish"},
  };
  int checked = 0;
  for (const ShellSyntaxCase& c : cases) {
    if (!OnPath(c.shell)) continue;
    SCOPED_TRACE(c.shell);
    std::vector<std::string> args = c.check;
    args.push_back((kSource / c.file).string());
    const ProcessResult run = RunProcess(c.shell, args);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    ++checked;
  }
  if (checked == 0) GTEST_SKIP() << "neither zsh nor fish is installed";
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

// What an install puts under its prefix, and nothing else. The install
// writes mimeapps.list, which keeps what opened stylesheets before as their
// default, and the desktop database's mimeinfo.cache.
// The CMake package's per-configuration file stands as "-CONFIG".
const std::vector<std::string> kInstalledFiles = {
    "bin/kelvogen",
    "include/kelvogen/kelvogen.h",
    "include/kelvogen/kelvogen_c.h",
    "lib/cmake/kelvogen/kelvogenConfig.cmake",
    "lib/cmake/kelvogen/kelvogenConfigVersion.cmake",
    "lib/cmake/kelvogen/kelvogenTargets-CONFIG.cmake",
    "lib/cmake/kelvogen/kelvogenTargets.cmake",
    "lib/libkelvogen.a",
    "lib/libkelvogen.so",
    "lib/libkelvogen.so.1",
    "lib/libkelvogen.so.1.0.0",
    "lib/pkgconfig/kelvogen.pc",
    "share/applications/kelvogen.desktop",
    "share/applications/mimeapps.list",
    "share/applications/mimeinfo.cache",
    "share/bash-completion/completions/kelvogen",
    "share/fish/vendor_completions.d/kelvogen.fish",
    "share/icons/hicolor/128x128/apps/kelvogen.png",
    "share/icons/hicolor/16x16/apps/kelvogen.png",
    "share/icons/hicolor/24x24/apps/kelvogen.png",
    "share/icons/hicolor/256x256/apps/kelvogen.png",
    "share/icons/hicolor/32x32/apps/kelvogen.png",
    "share/icons/hicolor/48x48/apps/kelvogen.png",
    "share/icons/hicolor/64x64/apps/kelvogen.png",
    "share/icons/hicolor/scalable/apps/kelvogen.svg",
    "share/kelvo/kelvo.dtd",
    "share/kelvo/kelvo_to_css.xsl",
    "share/kelvo/kelvo_view.html",
    "share/kelvo/kelvo_view.xsl",
    "share/kio/servicemenus/kelvogen-convert.desktop",
    "share/man/man1/kelvogen.1",
    "share/nemo/actions/kelvogen-view.nemo_action",
    "share/nemo/actions/kelvogen.nemo_action",
    "share/zsh/site-functions/_kelvogen",
};

// What a build that makes the WebAssembly converter installs besides.
const std::vector<std::string> kConverterFiles = {
    "share/kelvo/kelvogen_convert.js",
};

// The files the build under test installs: kConverterFiles only where it
// makes the WebAssembly converter.
std::vector<std::string> ExpectedInstall(std::vector<std::string> files,
                                         const std::vector<std::string>& more) {
#ifdef KELVOGEN_INSTALLS_BROWSER_CONVERTER
  files.insert(files.end(), more.begin(), more.end());
#else
  static_cast<void>(more);
#endif
  std::sort(files.begin(), files.end());
  return files;
}

const std::regex kPerConfiguration(
    "^(lib/cmake/kelvogen/kelvogenTargets-)"
    "[a-z]+(\\.cmake)$");

// Installs the build under test into prefix; returns the files it holds
// then, relative to it with '/' between folders, sorted, with the build
// type in the CMake package's file names as "CONFIG".
std::vector<std::string> InstallInto(const fs::path& prefix) {
  const ProcessResult install = RunProcess(
      "cmake", {"--install", KELVOGEN_BUILD_DIR, "--prefix", prefix.string()});
  EXPECT_EQ(install.exitStatus, 0) << install.out << install.err;
  std::vector<std::string> files;
  for (const fs::directory_entry& entry :
       fs::recursive_directory_iterator(prefix)) {
    if (!entry.is_directory()) {
      files.push_back(std::regex_replace(
          entry.path().lexically_relative(prefix).generic_string(),
          kPerConfiguration, "$1CONFIG$2"));
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(Packaging, InstallPutsExactlyTheseFiles) {
  TemporaryFolder prefix;
  EXPECT_EQ(InstallInto(prefix.path()),
            ExpectedInstall(kInstalledFiles, kConverterFiles));
}

// Whether path, as a text names it, is an installed file, or an installed
// folder when it ends in '/' or names no file.
bool IsInstalled(const std::vector<std::string>& files,
                 const std::string& path) {
  const std::string folder = path.ends_with('/') ? path : path + '/';
  return std::any_of(files.begin(), files.end(), [&](const std::string& f) {
    return f == path || f.starts_with(folder);
  });
}

TEST(Packaging, ManualPageNamesOnlyInstalledPaths) {
  TemporaryFolder prefix;
  const std::vector<std::string> files = InstallInto(prefix.path());
  std::string page = ReadFileBytes(kSource / "man/kelvogen.1");
  for (std::size_t at = 0; (at = page.find("\\-", at)) != std::string::npos;) {
    page.replace(at, 2, "-");
  }
  // A path below the prefix, bare or under the default prefix.
  const std::regex path(
      "(^|[^A-Za-z0-9_./-])(/usr/local/)?((bin|share)/[A-Za-z0-9_.+/-]*)");
  std::size_t named = 0;
  for (auto it = std::sregex_iterator(page.begin(), page.end(), path);
       it != std::sregex_iterator(); ++it) {
    std::string p = (*it)[3].str();
    while (p.ends_with('.')) p.pop_back();
    EXPECT_TRUE(IsInstalled(files, p)) << p << " is not installed";
    ++named;
  }
  EXPECT_GT(named, 0u) << "the manual page names no installed path";
}

// The lines of the indented block after the sentence that holds intro.
std::vector<std::string> ListAfter(const std::string& readme,
                                   const std::string& intro) {
  std::vector<std::string> listed;
  std::size_t at = readme.find(intro);
  if (at == std::string::npos) return listed;
  at = readme.find("\n\n", at);
  if (at == std::string::npos) return listed;
  for (at += 2; readme.compare(at, 4, "    ") == 0;) {
    const std::size_t end = readme.find('\n', at);
    listed.push_back(readme.substr(at + 4, end - at - 4));
    at = end + 1;
  }
  return listed;
}

TEST(Packaging, ReadmeListsExactlyTheInstalledFiles) {
  TemporaryFolder prefix;
  const std::vector<std::string> files = InstallInto(prefix.path());
  const std::string readme = ReadFileBytes(kSource / "README.md");
  const std::vector<std::string> always =
      ListAfter(readme, "installs exactly these files");
  ASSERT_FALSE(always.empty()) << "README has no list of installed files";
  const std::vector<std::string> converter =
      ListAfter(readme, "the WebAssembly converter installs also");
  EXPECT_EQ(converter, kConverterFiles);
  EXPECT_EQ(ExpectedInstall(always, converter), files);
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
