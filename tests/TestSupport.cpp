// Test helpers. Child processes get their output redirected into files so
// that a chatty child can never block on a full pipe.
#include "TestSupport.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

// POSIX leaves declaring it to the program.
extern char** environ;  // NOLINT(readability-redundant-declaration)

namespace fs = std::filesystem;

namespace {

[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error(what);
}

}  // namespace

// mkdtemp overwrites the six X's in pattern itself, so the string must be writable, and afterwards
// it holds the name of the folder just created.
TemporaryFolder::TemporaryFolder() {
  std::string pattern = (fs::temp_directory_path() / "kelvogen-test-XXXXXX");
  if (::mkdtemp(pattern.data()) == nullptr) Fail("mkdtemp failed");
  path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
  // The error_code overload reports failure instead of throwing, since an exception leaving a
  // destructor ends the program.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::string ReadFileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail("cannot read " + path.string());
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteFileBytes(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) Fail("cannot write " + path.string());
}

std::vector<std::string> FolderEntries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  // A directory iterator gives entries in no defined order, so sorting lets a test compare the
  // list directly.
  std::sort(names.begin(), names.end());
  return names;
}

// Everything that allocates is prepared before the fork. After it the child reports only through
// its exit status: 126 when a checked setup step fails, 127 when the program cannot be executed.
// The caller must pass the result to FinishProcess to collect the child.
RunningProcess StartProcess(const std::string& program,
                            const std::vector<std::string>& args,
                            const ProcessOptions& options) {
  RunningProcess process;
  // Shared, so that copies of the RunningProcess keep the output files alive until the last copy
  // goes.
  process.capture = std::make_shared<TemporaryFolder>();
  process.timeLimitSeconds = options.timeLimitSeconds;
  process.cpuTimeLimitSeconds = options.cpuTimeLimitSeconds;
  // Computed before the fork, like everything the child needs.
  const auto cpuSeconds =
      static_cast<rlim_t>(std::ceil(options.cpuTimeLimitSeconds));
  const std::string outPath = (process.capture->path() / "out").string();
  const std::string errPath = (process.capture->path() / "err").string();

  std::vector<std::string> words{program};
  words.insert(words.end(), args.begin(), args.end());
  // argv points into words, which must stay unchanged until the exec; argv[0] is the program name.
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  // The environment is built here, since the child may only make calls
  // that are safe after fork.
  std::vector<std::string> settings;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view setting(*entry);
    if (setting.starts_with("DISPLAY=") ||
        setting.starts_with("WAYLAND_DISPLAY=")) {
      continue;
    }
    settings.emplace_back(setting);
  }
  for (const std::string& setting : options.environment) {
    // The name keeps its "=", so "LANG=C" replaces an inherited "LANG=de" but leaves "LANGUAGE=de"
    // alone. Of two options with the same name, the later one wins.
    const std::string name = setting.substr(0, setting.find('=') + 1);
    std::erase_if(settings,
                  [&](const std::string& s) { return s.starts_with(name); });
    settings.push_back(setting);
  }
  // Pointers are taken only once settings is final, because growing or erasing would move the
  // strings.
  std::vector<char*> envp;
  for (std::string& setting : settings) envp.push_back(setting.data());
  envp.push_back(nullptr);

  std::string terminalName;
  if (options.terminalInput) {
    process.terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (process.terminal < 0 || ::grantpt(process.terminal) != 0 ||
        ::unlockpt(process.terminal) != 0) {
      Fail("no pseudo-terminal");
    }
    // Copied at once, since ptsname returns a buffer that a later call may overwrite. The parent
    // keeps the master side open, as closing it would hang up the child's input.
    terminalName = ::ptsname(process.terminal);
  }

  process.start = std::chrono::steady_clock::now();
  process.pid = ::fork();
  if (process.pid < 0) Fail("fork failed");
  if (process.pid == 0) {
    const int in =
        ::open(terminalName.empty() ? "/dev/null" : terminalName.c_str(),
               O_RDONLY | O_NOCTTY);
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // _exit skips the exit handlers and stdio buffers inherited from the test runner, which would
    // otherwise run or be written twice.
    if (in < 0 || out < 0 || err < 0) ::_exit(126);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    // The capture file for output already exists at this point and merely stays empty, so
    // FinishProcess can read it in these cases too.
    if (options.output == ProcessOptions::Output::Full) {
      const int full = ::open("/dev/full", O_WRONLY);
      if (full < 0) ::_exit(126);
      ::dup2(full, 1);
    } else if (options.output == ProcessOptions::Output::ClosedPipe) {
      // The pipe is made after the fork, so the parent never holds its read end. Once the child
      // closes that end, a write raises SIGPIPE or fails with EPIPE.
      int ends[2];
      if (::pipe(ends) != 0) ::_exit(126);
      ::close(ends[0]);
      ::dup2(ends[1], 1);
    }
    // Whatever the test runner ignores or blocks, the child starts with
    // every signal at its default action and none blocked, and leaves no
    // core file when a signal ends it.
    for (int signal = 1; signal < NSIG; ++signal) {
      if (signal != SIGKILL && signal != SIGSTOP) ::signal(signal, SIG_DFL);
    }
    // Ignored signals and the blocked mask both survive an exec, so each has to be reset here.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    if (!options.workingFolder.empty() &&
        ::chdir(options.workingFolder.c_str()) != 0) {
      ::_exit(126);
    }
    // Zero is a real limit, hence the test for negative values. The limit also covers the captured
    // output, which goes to regular files.
    if (options.fileSizeLimit >= 0) {
      const rlimit limit{static_cast<rlim_t>(options.fileSizeLimit),
                         static_cast<rlim_t>(options.fileSizeLimit)};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (options.addressSpaceLimit >= 0) {
      const rlimit limit{static_cast<rlim_t>(options.addressSpaceLimit),
                         static_cast<rlim_t>(options.addressSpaceLimit)};
      ::setrlimit(RLIMIT_AS, &limit);
    }
    if (!options.controlGroup.empty()) {
      const std::string procs = options.controlGroup + "/cgroup.procs";
      const int group = ::open(procs.c_str(), O_WRONLY);
      // Writing 0 to cgroup.procs moves the writing process itself, so the program is in the group
      // from its first instruction.
      if (group < 0 || ::write(group, "0", 1) != 1) ::_exit(126);
      ::close(group);
    }
    if (options.closedStandardStreams) {
      for (int fd = 0; fd <= 2; ++fd) ::close(fd);
    }
    // A limit of 2.5 was rounded up to 3, giving a soft limit of 3 and a hard limit of 5 seconds.
    // Rounding up also keeps 0.5 from becoming 0, which means no limit here.
    if (cpuSeconds > 0) {
      // SIGXCPU at the soft limit, SIGKILL should the child ignore it.
      const rlimit limit{cpuSeconds, cpuSeconds + 2};
      ::setrlimit(RLIMIT_CPU, &limit);
    }
    ::execvpe(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  return process;
}

// WNOWAIT leaves an ended child collectable, so FinishProcess can still get its status and usage.
// With WNOHANG, si_pid stays 0 while the child runs. Once the child has been collected, waitid
// fails and the answer is false.
bool StillRunning(const RunningProcess& process) {
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(process.pid), &info,
                  WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == 0;
}

// Call this once for each child, since wait4 collects it for good. It polls because wait4 takes no
// timeout, and it reads the output files only after the child has ended.
ProcessResult FinishProcess(RunningProcess& process) {
  ProcessResult result;
  int status = 0;
  rusage usage{};
  for (;;) {
    const pid_t done = ::wait4(process.pid, &status, WNOHANG, &usage);
    if (done == process.pid) break;
    const std::chrono::duration<double> elapsed =
        std::chrono::steady_clock::now() - process.start;
    // Only the child itself is killed, not processes it started. The blocking wait4 then collects
    // it and fills in status and usage.
    if (process.timeLimitSeconds > 0 &&
        elapsed.count() > process.timeLimitSeconds) {
      ::kill(process.pid, SIGKILL);
      ::wait4(process.pid, &status, 0, &usage);
      result.timedOut = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (process.terminal >= 0) ::close(process.terminal);
  process.terminal = -1;
  if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  // The kernel enforces the processor limit, so it shows only as the ending signal. SIGKILL counts
  // because the hard limit sends it; with this limit set, one from elsewhere counts as well.
  if (process.cpuTimeLimitSeconds > 0 &&
      (result.signal == SIGXCPU || result.signal == SIGKILL)) {
    result.timedOut = true;
  }
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  result.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  result.out = ReadFileBytes(process.capture->path() / "out");
  result.err = ReadFileBytes(process.capture->path() / "err");
  return result;
}

ProcessResult RunProcess(const std::string& program,
                         const std::vector<std::string>& args,
                         const ProcessOptions& options) {
  RunningProcess process = StartProcess(program, args, options);
  return FinishProcess(process);
}

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string_view folders = path ? path : "";
  while (!folders.empty()) {
    // For "/bin:/usr/bin" the first pass tries "/bin" and drops five characters. The second finds
    // no colon, so substr takes the whole rest and the loop ends after it.
    const std::size_t colon = folders.find(':');
    if (::access(
            (std::string(folders.substr(0, colon)) + "/" + program).c_str(),
            X_OK) == 0) {
      return true;
    }
    if (colon == std::string_view::npos) break;
    folders.remove_prefix(colon + 1);
  }
  return false;
}

std::string XmlDocumentErrors(std::string_view document) {
  TemporaryFolder folder;
  const fs::path file = folder.path() / "document.xml";
  WriteFileBytes(file, document);
  // Beside the document, where its DOCTYPE names it.
  fs::copy_file(SharedFilePath("kelvo.dtd"), folder.path() / "kelvo.dtd");
  const ProcessResult lint =
      RunProcess("xmllint", {"--noout", "--valid", file.string()});
  // Text on the error stream counts as a failure even with exit status 0. A missing xmllint gives
  // status 127, so it is reported rather than passing as a valid document.
  if (lint.exitStatus == 0 && lint.err.empty()) return {};
  return "xmllint exit " + std::to_string(lint.exitStatus) + ": " + lint.err;
}

fs::path FixturePath(std::string_view name) {
  return fs::path(KELVOGEN_FIXTURES) / name;
}

fs::path SharedFilePath(std::string_view name) {
  return fs::path(KELVOGEN_SHARE) / name;
}
