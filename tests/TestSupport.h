// Helpers shared by the test programs: temporary folders, whole files, and
// child processes with captured output and an optional time limit.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct ProcessResult {
  int exitStatus = -1;    // the child's exit status, -1 when it did not exit
  int signal = 0;         // the signal that ended it, 0 when it exited
  bool timedOut = false;  // killed because it ran past a time limit
  double cpuSeconds = 0;  // processor time the child used, user and system
  std::string out;
  std::string err;
};

struct ProcessOptions {
  std::filesystem::path workingFolder;  // empty: the test's own
  double timeLimitSeconds = 0;          // wall-clock seconds, 0: no limit
  // Processor seconds (RLIMIT_CPU, whole seconds up), 0: no limit. A busy
  // machine stretches the wall clock, hardly the processor time a child uses.
  double cpuTimeLimitSeconds = 0;
  long fileSizeLimit = -1;  // RLIMIT_FSIZE in bytes, -1: none
  // "NAME=value" settings for the child's environment. DISPLAY and
  // WAYLAND_DISPLAY are removed unless set here, so that no test opens a
  // dialog on the desktop it happens to run on.
  std::vector<std::string> environment;
  bool terminalInput = false;   // standard input a new pseudo-terminal
  long addressSpaceLimit = -1;  // RLIMIT_AS in bytes, -1: none
  // Where standard output goes: captured into ProcessResult::out, the
  // device that is always full, or a pipe whose reader has gone.
  enum class Output { Captured, Full, ClosedPipe } output = Output::Captured;
  bool closedStandardStreams = false;  // descriptors 0, 1 and 2 closed
  // The folder of a control group the child joins before it starts, or
  // empty.
  std::string controlGroup;
};

class TemporaryFolder;

// A child started by StartProcess, with its output going to files.
struct RunningProcess {
  pid_t pid = -1;
  std::shared_ptr<TemporaryFolder> capture;
  std::chrono::steady_clock::time_point start;
  double timeLimitSeconds = 0;
  double cpuTimeLimitSeconds = 0;
  int terminal = -1;  // the pseudo-terminal's master side, if any
};

// Starts program (found on PATH when it holds no "/") with args and no
// input, and with the default action for the signals that end a process,
// whatever the test runner ignores. Throws when it cannot be started.
RunningProcess StartProcess(const std::string& program,
                            const std::vector<std::string>& args,
                            const ProcessOptions& options = {});

// Whether the child is still running (it is not waited for).
bool StillRunning(const RunningProcess& process);

// Waits for the child, killing it once it runs past its time limit.
ProcessResult FinishProcess(RunningProcess& process);

// Whether program is an executable file in a folder on PATH.
bool OnPath(const std::string& program);

// StartProcess and FinishProcess in one.
ProcessResult RunProcess(const std::string& program,
                         const std::vector<std::string>& args,
                         const ProcessOptions& options = {});

// A new empty folder, removed with everything in it when the object goes.
class TemporaryFolder {
 public:
  TemporaryFolder();
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

std::string ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, std::string_view bytes);

// Names of the entries of folder, sorted.
std::vector<std::string> FolderEntries(const std::filesystem::path& folder);

// Empty when xmllint accepts document as well-formed XML that is valid
// against the shipped kelvo document type, else its report.
std::string XmlDocumentErrors(std::string_view document);

// The path of a file the project ships under share/.
std::filesystem::path SharedFilePath(std::string_view name);

// The path of a file in the test fixtures.
std::filesystem::path FixturePath(std::string_view name);
