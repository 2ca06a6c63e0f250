// Shell completion as a person meets it: zsh and fish run interactively in
// tmux, the test types a command line and Tab, and reads the screen. A
// syntax check of a completion file does not run its actions.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSource = KELVOGEN_SOURCE_DIR;

// A shell in a tmux session of its own, started in a folder of stylesheets
// with only the project's completion file and no user settings.
struct ShellInTmux {
  TemporaryFolder root;
  fs::path Socket() const { return root.path() / "tmux.socket"; }
  fs::path Files() const { return root.path() / "files"; }

  ProcessResult Tmux(std::vector<std::string> args) const {
    args.insert(args.begin(), {"-S", Socket().string()});
    ProcessOptions options;
    options.timeLimitSeconds = 60;
    const std::string home = (root.path() / "home").string();
    // fish completes only commands that exist: a stand-in is on PATH.
    options.environment = {
        "HOME=" + home,
        "ZDOTDIR=" + home,
        "XDG_CONFIG_HOME=" + home + "/.config",
        "XDG_DATA_HOME=" + home + "/.local/share",
        "PATH=" + (root.path() / "bin").string() + ":/usr/bin:/bin",
        "TMUX=",
        "TERM=xterm",
        "LC_ALL=C.UTF-8"};
    return RunProcess("tmux", args, options);
  }

  std::string Screen() const { return Tmux({"capture-pane", "-p"}).out; }

  // Waits until the screen holds text and stops changing; returns it. The
  // limit catches a shell that never answers.
  std::string SettledScreen(const std::string& before) const {
    using namespace std::chrono_literals;
    std::string last;
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < 60s) {
      std::this_thread::sleep_for(300ms);
      const std::string now = Screen();
      if (now != before && now == last) return now;
      last = now;
    }
    return last;
  }

  explicit ShellInTmux(const std::string& shell) {
    const fs::path home = root.path() / "home";
    fs::create_directories(home / ".config/fish");
    fs::create_directories(root.path() / "bin");
    WriteFileBytes(root.path() / "bin/kelvogen", "#!/bin/sh\n");
    fs::permissions(root.path() / "bin/kelvogen", fs::perms::owner_all);
    const std::string completions =
        (kSource / "packaging/completions").string();
    WriteFileBytes(home / ".zshrc",
                   "fpath=('" + completions +
                       "' $fpath)\n"
                       "autoload -Uz compinit && compinit -u -d '" +
                       (home / "zcompdump").string() +
                       "'\n"
                       "PS1='%% '\n");
    WriteFileBytes(home / ".config/fish/config.fish",
                   "set -g fish_complete_path '" + completions +
                       "' $fish_complete_path\n"
                       "function fish_prompt; echo '% '; end\n"
                       // Grey suggestions from history would fill the line.
                       "set -g fish_autosuggestion_enabled 0\n"
                       "function fish_greeting; end\n");
    fs::create_directories(Files() / "styles");
    for (const char* name :
         {"a.css", "B.CSS", "c.Css", "notes.txt", "my site.css"}) {
      WriteFileBytes(Files() / name, "");
    }
    Tmux({"new-session", "-d", "-x", "200", "-y", "20", "-c", Files().string(),
          shell + " -i"});
    // Keys sent before the shell reads its line would be echoed by the
    // terminal and drawn again after the prompt: wait for the prompt.
    using namespace std::chrono_literals;
    const auto start = std::chrono::steady_clock::now();
    while (!SettledScreen("").starts_with("%") &&
           std::chrono::steady_clock::now() - start < 60s) {
    }
  }
  ~ShellInTmux() { Tmux({"kill-server"}); }
  ShellInTmux(const ShellInTmux&) = delete;
  ShellInTmux& operator=(const ShellInTmux&) = delete;
};

// The screen after Tab: the command line as it stands, and the offers in
// the order shown, without their descriptions.
struct Completion {
  std::string line;
  std::vector<std::string> offers;
  bool operator==(const Completion&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Completion& c) {
  out << "[" << c.line << "]";
  for (const std::string& offer : c.offers) out << " {" << offer << "}";
  return out;
}

// Offers stand apart by two blanks or more; a description follows its
// offer as "-- text" (zsh) or "(text)" (fish).
Completion ReadScreen(const std::string& screen) {
  Completion completion;
  std::size_t at = 0;
  bool first = true;
  while (at < screen.size()) {
    std::size_t end = screen.find('\n', at);
    if (end == std::string::npos) end = screen.size();
    std::string line = screen.substr(at, end - at);
    at = end + 1;
    while (line.ends_with(' ')) line.pop_back();
    if (first) {
      completion.line = line;
      first = false;
      continue;
    }
    for (std::size_t from = 0; from < line.size();) {
      std::size_t gap = line.find("  ", from);
      if (gap == std::string::npos) gap = line.size();
      const std::string word = line.substr(from, gap - from);
      if (!word.empty() && !word.starts_with("-- ") && !word.starts_with("(")) {
        completion.offers.push_back(word);
      }
      from = line.find_first_not_of(' ', gap);
      if (from == std::string::npos) break;
    }
  }
  return completion;
}

struct TypedCase {
  const char* shell;
  const char* typed;
  Completion expected;
};

TEST(Completion, ZshAndFishCompleteAsTyped) {
  const TypedCase cases[] = {
      // Stylesheets in any letter case and folders; other files only when
      // no stylesheet matches.
      {"zsh",
       "kelvogen ",
       {"% kelvogen", {"B.CSS", "a.css", "c.Css", "my\\ site.css", "styles/"}}},
      {"zsh", "kelvogen n", {"% kelvogen notes.txt", {}}},
      {"zsh", "kelvogen my", {"% kelvogen my\\ site.css", {}}},
      {"zsh",
       "kelvogen --",
       {"% kelvogen --",
        {"--each", "--help", "--no-dialog", "--version", "--view"}}},
      // fish offers every file, the stylesheets first.
      {"fish",
       "kelvogen ",
       {"% kelvogen",
        {"a.css", "B.CSS", "c.Css", "my site.css", "styles/", "notes.txt"}}},
      {"fish", "kelvogen n", {"% kelvogen notes.txt", {}}},
      // fish fills its columns downwards: the screen reads across them.
      {"fish",
       "kelvogen --",
       {"% kelvogen --",
        {"--each", "--no-dialog", "--view", "--help", "--version"}}},
  };
  for (const char* program : {"tmux", "zsh", "fish"}) {
    if (!OnPath(program)) GTEST_SKIP() << program << " is not installed";
  }
  for (const TypedCase& c : cases) {
    SCOPED_TRACE(std::string(c.shell) + ": " + c.typed);
    ShellInTmux shell(c.shell);
    shell.Tmux({"send-keys", "-l", c.typed});
    const std::string typed = shell.SettledScreen("");
    shell.Tmux({"send-keys", "Tab"});
    const std::string screen = shell.SettledScreen(typed);
    EXPECT_EQ(ReadScreen(screen), c.expected) << screen;
  }
}

}  // namespace
