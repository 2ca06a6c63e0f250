// What ships besides the program: the desktop entry, the manual page, and
// where an install puts them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSource = KELVOGEN_SOURCE_DIR;

// Installs the build under test into prefix with the environment of
// options; returns the install's result, and sets manifest, when given, to
// the install_manifest.txt it wrote. Every install of the build writes that
// one file, so tests that run at once take turns.
ProcessResult Install(const std::filesystem::path& prefix,
                      ProcessOptions options = {},
                      std::string* manifest = nullptr) {
  const fs::path build = KELVOGEN_BUILD_DIR;
  const int lock = ::open((build / "install.lock").c_str(),
                          O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (lock >= 0) ::flock(lock, LOCK_EX);
  ProcessResult result = RunProcess(
      "cmake", {"--install", build.string(), "--prefix", prefix.string()},
      options);
  if (manifest != nullptr) {
    *manifest = ReadFileBytes(build / "install_manifest.txt");
  }
  if (lock >= 0) ::close(lock);
  return result;
}

// The entry as installed, under a prefix of its own and under one whose
// name needs quoting in an Exec line.
TEST(Packaging, InstalledDesktopEntryIsValid) {
  if (!OnPath("desktop-file-validate")) {
    GTEST_SKIP() << "desktop-file-validate is not installed";
  }
  for (const char* name : {"prefix", "my \"pre\" $fix"}) {
    SCOPED_TRACE(name);
    TemporaryFolder root;
    const fs::path prefix = root.path() / name;
    ASSERT_EQ(Install(prefix).exitStatus, 0);
    const ProcessResult check =
        RunProcess("desktop-file-validate",
                   {(prefix / "share/applications/kelvogen.desktop").string()});
    EXPECT_EQ(check.exitStatus, 0) << check.out << check.err;
    EXPECT_EQ(check.out + check.err, "");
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
// as a word of its own, which --each takes as one stylesheet each. The
// entry names no type, so that it never becomes a default.
TEST(Packaging, FileManagerActionsConvertTheSelectedStylesheets) {
  const ActionCase cases[] = {
      {"packaging/linux/kelvogen.desktop",
       "Desktop Entry",
       {{"Exec", "@KELVOGEN_COMMAND@ --each %F"},
        {"Terminal", "false"},
        {"MimeType", "(none)"},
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
        {"Exec", "@KELVOGEN_COMMAND@ --each %F"},
        {"Icon", "kelvogen"}}},
      {"packaging/linux/kelvogen-convert.desktop",
       "Desktop Action view",
       {{"Name", "Convert and view"},
        {"Exec", "@KELVOGEN_COMMAND@ --view --each %F"}}},
      {"packaging/linux/kelvogen.desktop",
       "Desktop Action view",
       {{"Name", "Convert and view"},
        {"Exec", "@KELVOGEN_COMMAND@ --view --each %F"}}},
      {"packaging/linux/kelvogen-view.nemo_action",
       "Nemo Action",
       {{"Name", "Convert and view"},
        {"Exec", "@KELVOGEN_COMMAND@ --view --each %F"},
        {"Quote", "double"}}},
      // Without Quote, Nemo passes a path with blanks as several words.
      {"packaging/linux/kelvogen.nemo_action",
       "Nemo Action",
       {{"Name", "Convert to kelvo document"},
        {"Exec", "@KELVOGEN_COMMAND@ --each %F"},
        {"Dependencies", "@KELVOGEN_PROGRAM@;"},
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
      {"--", {"--each", "--help", "--no-dialog", "--version", "--view"}},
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
  // Each option heads an entry of its own, not a sentence of the one before.
  for (const char* option : {"--version", "--no-dialog", "--view", "--each"}) {
    EXPECT_TRUE(std::regex_search(
        render.out, std::regex(std::string("\n {7}") + option + "[ \n]")))
        << option << "\n"
        << render.out;
  }
}

// What an install puts under its prefix on every machine, and nothing else
// but kDesktopStateFiles. The CMake package's per-configuration file stands
// as "-CONFIG".
const std::vector<std::string> kInstalledFiles = {
    "bin/kelvogen",
    "include/kelvogen/kelvogen.h",
    "include/kelvogen/kelvogen_c.h",
    "include/kelvogen/kelvogen_export.h",
    "include/kelvogen/kelvogen_version.h",
    "lib/cmake/kelvogen/kelvogenConfig.cmake",
    "lib/cmake/kelvogen/kelvogenConfigVersion.cmake",
    "lib/cmake/kelvogen/kelvogenTargets-CONFIG.cmake",
    "lib/cmake/kelvogen/kelvogenTargets.cmake",
    "lib/libkelvogen.a",
    "lib/libkelvogen.so",
    "lib/libkelvogen.so.1",
    "lib/libkelvogen.so.1.0.0",
    "lib/pkgconfig/kelvogen-static.pc",
    "lib/pkgconfig/kelvogen.pc",
    "share/applications/kelvogen.desktop",
    "share/bash-completion/completions/kelvogen",
    "share/doc/kelvogen/LICENSE",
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

// What the install writes as the machine's desktop stands: the desktop
// database's mimeinfo.cache where update-desktop-database is installed.
const std::vector<std::string> kDesktopStateFiles = {
    "share/applications/mimeinfo.cache",
};

bool IsDesktopStateFile(const std::string& file) {
  return std::find(kDesktopStateFiles.begin(), kDesktopStateFiles.end(),
                   file) != kDesktopStateFiles.end();
}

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
std::vector<std::string> InstallInto(const fs::path& prefix,
                                     std::string* manifest = nullptr) {
  const ProcessResult install = Install(prefix, {}, manifest);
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

// install_manifest.txt, which packagers and `xargs rm` rely on, names
// every file written, those written by the install's own scripts included;
// and Dolphin runs a service menu from a user's folder only when it may be
// executed.
TEST(Packaging, InstallPutsExactlyTheseFilesAndListsThem) {
  TemporaryFolder prefix;
  std::string manifest;
  std::vector<std::string> files = InstallInto(prefix.path(), &manifest);
  const bool cached =
      std::find(files.begin(), files.end(),
                "share/applications/mimeinfo.cache") != files.end();
  EXPECT_EQ(cached, OnPath("update-desktop-database"))
      << "the desktop database is refreshed exactly where its tool is";
  std::vector<std::string> listed;
  for (std::size_t at = 0; at < manifest.size();) {
    std::size_t end = manifest.find('\n', at);
    if (end == std::string::npos) end = manifest.size();
    listed.push_back(std::regex_replace(fs::path(manifest.substr(at, end - at))
                                            .lexically_relative(prefix.path())
                                            .generic_string(),
                                        kPerConfiguration, "$1CONFIG$2"));
    at = end + 1;
  }
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, files) << "install_manifest.txt names every file written";
  std::erase_if(files, IsDesktopStateFile);
  EXPECT_EQ(files, ExpectedInstall(kInstalledFiles, kConverterFiles));
  const fs::perms menu =
      fs::status(prefix.path() /
                 "share/kio/servicemenus/kelvogen-convert.desktop")
          .permissions();
  EXPECT_NE(menu & fs::perms::owner_exec, fs::perms::none);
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

TEST(Packaging, BuildingPageListsExactlyTheInstalledFiles) {
  TemporaryFolder prefix;
  const std::vector<std::string> files = InstallInto(prefix.path());
  const std::string readme = ReadFileBytes(kSource / "docs/building.md");
  const std::vector<std::string> always =
      ListAfter(readme, "installs exactly these files");
  ASSERT_FALSE(always.empty())
      << "docs/building.md has no list of installed files";
  const std::vector<std::string> converter =
      ListAfter(readme, "the WebAssembly converter installs also");
  EXPECT_EQ(converter, kConverterFiles);
  EXPECT_EQ(ListAfter(readme, "as the machine's desktop stands"),
            kDesktopStateFiles);
  std::vector<std::string> installed = files;
  std::erase_if(installed, IsDesktopStateFile);
  EXPECT_EQ(ExpectedInstall(always, converter), installed);
}

// The words of text after start up to the line's end or a ';', sorted;
// empty when text lacks start.
std::vector<std::string> SortedWordsAfter(const std::string& text,
                                          const std::string& start) {
  std::vector<std::string> words;
  const std::size_t at = text.find(start);
  if (at == std::string::npos) return words;
  const std::size_t from = at + start.size();
  std::istringstream line(
      text.substr(from, text.find_first_of(";\n", from) - from));
  for (std::string word; line >> word;) words.push_back(word);
  std::sort(words.begin(), words.end());
  return words;
}

// The README's one line of packages for every test must be what the tests'
// names can ask for beyond the test group, which the test command installs:
// a package left out there leaves a newcomer with tests that skip, one too
// many costs them an install.
TEST(Packaging, TestingPageInstallsEveryPackageTheTestsNeed) {
  const std::vector<std::string> testGroup = SortedWordsAfter(
      ReadFileBytes(kSource / ".ci/install-deps"), "\n    test) echo ");
  ASSERT_FALSE(testGroup.empty()) << ".ci/install-deps has no test group";
  const std::vector<std::string> named = SortedWordsAfter(
      ReadFileBytes(fs::path(KELVOGEN_BUILD_DIR) / "tests/named_packages.txt"),
      "");
  std::vector<std::string> expected;
  std::set_difference(named.begin(), named.end(), testGroup.begin(),
                      testGroup.end(), std::back_inserter(expected));
  EXPECT_EQ(SortedWordsAfter(ReadFileBytes(kSource / "docs/testing.md"),
                             "\n    sudo apt-get install "),
            expected);
}

// A desktop of its own: applications in a data folder, with the MIME
// database of the machine (without which GIO does not know that text/css is
// a kind of text/plain) but none of its applications, and no user or system
// choices. The prefix's bin is not on PATH, as for most prefixes other than
// the system's.
struct PrivateDesktop {
  TemporaryFolder root;
  PrivateDesktop() {
    fs::create_directories(root.path() / "system");
    fs::create_directory_symlink("/usr/share/mime",
                                 root.path() / "system/mime");
  }
  fs::path Applications() const { return root.path() / "system/applications"; }
  fs::path Prefix() const { return root.path() / "my prefix"; }
  fs::path Home() const { return root.path() / "home"; }

  ProcessOptions Options() const {
    ProcessOptions options;
    options.timeLimitSeconds = 120;
    const std::string home = Home().string();
    options.environment = {
        "PATH=" + (root.path() / "bin").string() + ":/usr/bin:/bin",
        "XDG_DATA_DIRS=" + (Prefix() / "share").string() + ":" +
            (root.path() / "system").string(),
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

  // As a package removal takes the application away.
  void RemoveApplication(const std::string& id) {
    fs::remove(Applications() / (id + ".desktop"));
    fs::remove(root.path() / "bin" / id);
    RunProcess("update-desktop-database", {Applications().string()});
  }

  // What gio says about text/css: the default, and whether kelvogen is
  // among the applications registered for it.
  std::pair<std::string, bool> StylesheetApplications() const {
    const ProcessResult answer =
        RunProcess("gio", {"mime", "text/css"}, Options());
    const std::size_t colon = answer.out.find(": ");
    const std::size_t end = answer.out.find('\n');
    const std::string first = answer.out.substr(0, end);
    return {colon < end ? first.substr(colon + 2) : "",
            answer.out.find("\tkelvogen.desktop\n") != std::string::npos};
  }
};

// The mimeapps.list files under folder, which an install must not write.
std::vector<std::string> MimeappsLists(const fs::path& folder) {
  std::vector<std::string> found;
  for (const fs::directory_entry& entry :
       fs::recursive_directory_iterator(folder)) {
    if (entry.path().filename().string().ends_with("mimeapps.list")) {
      found.push_back(entry.path().lexically_relative(folder).string());
    }
  }
  return found;
}

struct StylesheetDefaultCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> applications;
  std::string userChoice;  // set with gio after the install, if any
  std::vector<std::string> removedLater;
  std::string expectedDefault;
};

// Whatever the installed editors, now or later, a double click on a
// stylesheet converts it only where the user chose kelvogen.
TEST(Packaging, InstallNeverMakesKelvogenTheDefault) {
  for (const char* program : {"gio", "update-desktop-database"}) {
    if (!OnPath(program)) GTEST_SKIP() << program << " is not installed";
  }
  const StylesheetDefaultCase cases[] = {
      // Debian's editors name text/plain, a parent of text/css, only.
      {"plain-text editor",
       {{"editor", "text/plain;"}},
       "",
       {},
       "editor.desktop"},
      {"stylesheet editor beside it",
       {{"editor", "text/plain;"}, {"cssedit", "text/css;"}},
       "",
       {},
       "cssedit.desktop"},
      {"no editor at all", {}, "", {}, ""},
      {"the editor removed later",
       {{"editor", "text/plain;"}},
       "",
       {"editor"},
       ""},
      {"the user's own choice of another",
       {{"editor", "text/plain;"}, {"cssedit", "text/css;"}},
       "editor.desktop",
       {},
       "editor.desktop"},
      // The entry works by its installed path, the prefix's bin not on PATH.
      {"the user chose kelvogen",
       {{"editor", "text/plain;"}},
       "kelvogen.desktop",
       {"editor"},
       "kelvogen.desktop"},
  };
  for (const StylesheetDefaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    PrivateDesktop desktop;
    for (const auto& [id, types] : c.applications) {
      desktop.AddApplication(id, types);
    }
    const auto [defaultBefore, offeredBefore] =
        desktop.StylesheetApplications();
    EXPECT_FALSE(offeredBefore);
    const ProcessResult install = Install(desktop.Prefix(), desktop.Options());
    ASSERT_EQ(install.exitStatus, 0) << install.out << install.err;
    EXPECT_EQ(MimeappsLists(desktop.root.path()), std::vector<std::string>{});
    if (!c.userChoice.empty()) {
      RunProcess("gio", {"mime", "text/css", c.userChoice}, desktop.Options());
    }
    for (const std::string& id : c.removedLater) {
      desktop.RemoveApplication(id);
    }
    const auto [defaultAfter, offeredAfter] = desktop.StylesheetApplications();
    EXPECT_EQ(defaultAfter, c.expectedDefault);
    EXPECT_EQ(offeredAfter, c.userChoice == "kelvogen.desktop");
  }
}

// As a file manager starts the entry: gio launches it with the selection,
// from a prefix whose name needs quoting and whose bin is not on PATH; a
// missing file and a folder in the selection spoil nothing else.
TEST(Packaging, InstalledEntryConvertsASelection) {
  if (!OnPath("gio")) GTEST_SKIP() << "gio is not installed";
  PrivateDesktop desktop;
  const ProcessResult install = Install(desktop.Prefix(), desktop.Options());
  ASSERT_EQ(install.exitStatus, 0) << install.out << install.err;
  TemporaryFolder folder;
  for (const char* name : {"a.css", "b c.css"}) {
    WriteFileBytes(folder.path() / name, "a { b: c }\r\n");
  }
  fs::create_directory(folder.path() / "sub.css");
  std::vector<std::string> args{
      "launch",
      (desktop.Prefix() / "share/applications/kelvogen.desktop").string()};
  for (const char* name : {"a.css", "gone.css", "sub.css", "b c.css"}) {
    args.push_back((folder.path() / name).string());
  }
  const ProcessResult launch = RunProcess("gio", args, desktop.Options());
  EXPECT_EQ(launch.exitStatus, 0) << launch.err;
  // gio does not wait for the program it starts.
  for (int i = 0; i < 300 && !fs::exists(folder.path() / "b c.xml"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(FolderEntries(folder.path()),
            (std::vector<std::string>{"a.css", "a.xml", "b c.css", "b c.xml",
                                      "sub.css"}));
}

// The installed program gives the dialog programs its own icon, from
// beside it, as the window's icon.
TEST(Packaging, InstalledProgramGivesDialogsItsIcon) {
  TemporaryFolder root;
  const fs::path prefix = root.path() / "prefix";
  ASSERT_EQ(Install(prefix).exitStatus, 0);
  fs::create_directories(root.path() / "bin");
  for (const char* program : {"zenity", "kdialog"}) {
    const fs::path standIn = root.path() / "bin" / program;
    WriteFileBytes(
        standIn,
        std::string("#!/bin/sh\nprintf '%s\\n' \"$@\" > '") +
            (root.path() / program).string() + "'\n" +
            (program == std::string("zenity") ? "exit 9\n" : "exit 0\n"));
    fs::permissions(standIn, fs::perms::owner_all);
  }
  ProcessOptions options;
  options.workingFolder = root.path();
  options.timeLimitSeconds = 30;
  options.environment = {"DISPLAY=:5",
                         "PATH=" + (root.path() / "bin").string()};
  RunProcess((prefix / "bin/kelvogen").string(), {"gone.css"}, options);
  const std::string icon =
      (prefix / "share/icons/hicolor/48x48/apps/kelvogen.png").string();
  // zenity fails here, so kdialog shows the message after it.
  EXPECT_NE(ReadFileBytes(root.path() / "zenity")
                .find("--window-icon=" + icon + "\n"),
            std::string::npos);
  EXPECT_NE(
      ReadFileBytes(root.path() / "kdialog").find("--icon\n" + icon + "\n"),
      std::string::npos);
}

}  // namespace
