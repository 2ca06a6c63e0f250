// The platform seam for POSIX systems: messages become lines on standard
// output and standard error, and dialogs as well when the program was
// started from a desktop without a terminal; files are read and replaced
// with POSIX calls so that every failure has an errno to report.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "DesktopDialog.h"
#include "Platform.h"

namespace {

std::string ErrorText(int error) { return std::strerror(error); }

void WriteLine(std::FILE* stream, std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stream);
  std::fputc('\n', stream);
  std::fflush(stream);
}

// Writes all of data to fd, resuming after interrupted or partial writes.
bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t written = ::write(fd, data.data(), data.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Without this a write beyond the file-size limit would kill the process
// instead of failing with EFBIG, and the new file would be left behind.
struct FileSizeSignalIgnored {
  struct sigaction previous {};
  FileSizeSignalIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, &previous);
  }
  ~FileSizeSignalIgnored() { sigaction(SIGXFSZ, &previous, nullptr); }
  FileSizeSignalIgnored(const FileSizeSignalIgnored&) = delete;
  FileSizeSignalIgnored& operator=(const FileSizeSignalIgnored&) = delete;
};

}  // namespace

std::string ArgumentText(int argc, char* argv[]) {
  // Joined by single spaces, so that an unquoted path with blanks names the
  // same file as it would where the command line is one text.
  std::string text;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) text += ' ';
    text += argv[i];
  }
  return text;
}

std::string_view FolderSeparators() { return "/"; }

std::vector<std::string> ArgumentWords(int argc, char* argv[]) {
  return std::vector<std::string>(argv + std::min(argc, 1), argv + argc);
}

bool IsExistingFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

void KeepDialogsAway() { ::setenv(kNoDialogVariable, "1", 1); }

namespace {

void WriteMessageLines(std::string_view text, std::string_view caption,
                       MessageIcon icon, std::string_view reason) {
  std::FILE* stream = icon == MessageIcon::Warning ? stderr : stdout;
  std::string line(caption);
  line += ": ";
  line += text;
  WriteLine(stream, line);
  if (!reason.empty()) {
    WriteLine(stream, "    (" + std::string(reason) + ")");
  }
}

}  // namespace

void ShowOutcomes(const std::vector<Message>& messages,
                  const Message& summary) {
  for (const Message& m : messages) {
    WriteMessageLines(m.text, m.caption, m.icon, m.reason);
  }
  if (DesktopDialogWanted()) {
    ShowDesktopDialog(summary.text, summary.caption, summary.icon);
  }
}

void ShowMessage(std::string_view text, std::string_view caption,
                 MessageIcon icon, std::string_view reason) {
  WriteMessageLines(text, caption, icon, reason);
  if (DesktopDialogWanted()) {
    ShowDesktopDialog(DialogText(text, reason), caption, icon);
  }
}

void PrintInformation(std::string_view text) { WriteLine(stdout, text); }

bool ReadWholeFile(const std::string& path, std::string& content,
                   std::string& reason) {
  content.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    reason = ErrorText(errno);
    return false;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    reason = ErrorText(S_ISDIR(info.st_mode) ? EISDIR : errno);
    ::close(fd);
    return false;
  }
  // The size is only a hint: the file is read to its end, whatever it holds.
  if (S_ISREG(info.st_mode) && info.st_size > 0) {
    content.reserve(static_cast<std::size_t>(info.st_size));
  }
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      reason = ErrorText(errno);
      ::close(fd);
      content.clear();
      return false;
    }
    content.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return true;
}

bool ReplaceWholeFile(const std::string& path,
                      std::initializer_list<std::string_view> parts,
                      std::string& reason) {
  const FileSizeSignalIgnored guard;
  std::string temporary = FolderOf(path) + ".kelvogen-XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) {
    reason = ErrorText(errno);
    return false;
  }
  const mode_t mask = ::umask(0);
  ::umask(mask);
  bool ok = ::fchmod(fd, 0666 & ~mask) == 0;
  for (std::string_view part : parts) ok = ok && WriteAll(fd, part);
  ok = ok && ::fsync(fd) == 0;
  int error = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok && ::rename(temporary.c_str(), path.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    ::unlink(temporary.c_str());
    reason = ErrorText(error);
  }
  return ok;
}
