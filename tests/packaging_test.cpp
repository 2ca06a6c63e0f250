// What ships besides the program: the desktop entry, the manual page, and
// where an install puts them.
#include <gtest/gtest.h>

#include <algorithm>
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

// What an install puts under its prefix, and nothing else.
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
    "share/kelvo/kelvo.dtd",
    "share/kelvo/kelvo_view.html",
    "share/kelvo/kelvo_view.xsl",
    "share/man/man1/kelvogen.1",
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

}  // namespace
