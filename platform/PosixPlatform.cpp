// The platform seam for POSIX systems: messages become lines on standard
// output and standard error, and dialogs as well when the program was
// started from a desktop without a terminal; files are read and replaced
// with POSIX calls so that every failure has an errno to report.
#include <fcntl.h>
#include <limits.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "DesktopDialog.h"
#include "DocumentPermissions.h"
#include "Platform.h"
#include "PosixMemory.h"
#include "PosixSignals.h"
#include "TerminalText.h"

namespace {

std::string ErrorText(int error) { return std::strerror(error); }

// Tells the user, on standard error, that what standard output was given
// is lost.
void ReportLostOutput(int error) {
  std::fputs(LostOutputLines(std::strerror(error)).c_str(), stderr);
  std::fflush(stderr);
}

// Writes line and a line feed to stream. A loss on standard output is told
// once, on its first failed line.
void WriteLine(std::FILE* stream, std::string_view line) {
  const bool lostBefore = std::ferror(stream) != 0;
  const bool written =
      std::fwrite(line.data(), 1, line.size(), stream) == line.size() &&
      std::fputc('\n', stream) != EOF && std::fflush(stream) == 0;
  if (!written && stream == stdout && !lostBefore) ReportLostOutput(errno);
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

// The new file is named after the document, hidden, so that what a power
// cut or SIGKILL leaves behind says whose it is: ".site.xml.XXXXXX". A long
// name is shortened so that the whole, dot and suffix included, stays
// within a file name's limit.
std::string TemporaryPathFor(const std::string& path) {
  const std::string folder = FolderOf(path);
  constexpr std::size_t kNameRoom = NAME_MAX - sizeof(".XXXXXX");
  const std::string name = path.substr(folder.size(), kNameRoom);
  return folder + "." + name + ".XXXXXX";
}

// The names of the extended attributes of the file at fd, or at path when
// fd is -1, each ended by a zero byte; empty when it has none or they
// cannot be listed.
std::vector<char> AttributeNames(int fd, const std::string& path) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    const ssize_t size = fd >= 0 ? ::flistxattr(fd, nullptr, 0)
                                 : ::llistxattr(path.c_str(), nullptr, 0);
    if (size <= 0) return {};
    std::vector<char> names(static_cast<std::size_t>(size));
    const ssize_t got =
        fd >= 0 ? ::flistxattr(fd, names.data(), names.size())
                : ::llistxattr(path.c_str(), names.data(), names.size());
    if (got >= 0) {
      names.resize(static_cast<std::size_t>(got));
      return names;
    }
    if (errno != ERANGE) return {};  // else the list grew meanwhile
  }
  return {};
}

// The value of the extended attribute name of the file at fd (or path);
// false when it cannot be read.
bool AttributeValue(int fd, const std::string& path, const char* name,
                    std::vector<char>& value) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    const ssize_t size = fd >= 0 ? ::fgetxattr(fd, name, nullptr, 0)
                                 : ::lgetxattr(path.c_str(), name, nullptr, 0);
    if (size < 0) return false;
    value.resize(static_cast<std::size_t>(size));
    const ssize_t got =
        fd >= 0 ? ::fgetxattr(fd, name, value.data(), value.size())
                : ::lgetxattr(path.c_str(), name, value.data(), value.size());
    if (got >= 0) {
      value.resize(static_cast<std::size_t>(got));
      return true;
    }
    if (errno != ERANGE) return false;
  }
  return false;
}

// The access ACL as the system stores it in an extended attribute: a
// version, then entries of a tag, permissions and an id.
constexpr const char* kAccessAclName = "system.posix_acl_access";
constexpr std::uint16_t kAclOwningGroup = 0x04;
constexpr std::uint16_t kAclMask = 0x10;

// What the owning group may do by the ACL value, as mode bits for the
// group (0070), the mask included; 070 when the value holds no such entry.
mode_t OwningGroupByAcl(const std::vector<char>& value) {
  constexpr std::size_t kHeader = 4;
  constexpr std::size_t kEntry = 8;
  mode_t group = 07;
  mode_t mask = 07;
  for (std::size_t at = kHeader; at + kEntry <= value.size(); at += kEntry) {
    std::uint16_t tag = 0;
    std::uint16_t permissions = 0;
    std::memcpy(&tag, value.data() + at, sizeof tag);
    std::memcpy(&permissions, value.data() + at + 2, sizeof permissions);
    if (tag == kAclOwningGroup) group = permissions & 07;
    if (tag == kAclMask) mask = permissions & 07;
  }
  return (group & mask) << 3;
}

// Gives the new file at to, which already has mode, the extended
// attributes of the document it replaces (at from, or at fromPath when from
// is -1), its ACL among them where withAcl, as cp -p and sed -i keep them.
// An ACL that cannot be copied leaves the mode alone to decide, and its
// group bits are then the ACL's mask, which may be more than the owning
// group had, so they become what the group had.
void CopyAttributes(int from, const std::string& fromPath, int to, bool withAcl,
                    mode_t mode) {
  const std::vector<char> names = AttributeNames(from, fromPath);
  std::vector<char> value;
  for (std::size_t at = 0; at < names.size();) {
    const char* name = names.data() + at;
    at += std::strlen(name) + 1;
    const bool acl = std::strcmp(name, kAccessAclName) == 0;
    if (acl && !withAcl) continue;
    if (!AttributeValue(from, fromPath, name, value)) continue;
    // Set after the mode, which would otherwise overwrite the ACL's mask.
    if (::fsetxattr(to, name, value.data(), value.size(), 0) != 0 && acl) {
      mode = (mode & ~mode_t{070}) | (mode & OwningGroupByAcl(value));
      ::fchmod(to, mode);
    }
  }
}

// What stat found, or nothing seen.
FileFacts FactsOf(bool seen, const struct stat& info) {
  if (!seen) return {};
  return {true, S_ISREG(info.st_mode), info.st_uid, info.st_gid,
          static_cast<unsigned>(info.st_mode & 07777)};
}

// Lets the system take back the memory that caches the document about to
// be replaced, which is dropped at the rename anyway, so that the new
// document's pages are those it just held: a page the process has not used
// for a while costs far more to hand out again on some virtual machines.
// Only advice: the document on disk stays as it is until it is replaced.
void ReleaseCachedPages(int fd) {
#if defined(POSIX_FADV_DONTNEED)
  if (fd >= 0) ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
#else
  (void)fd;
#endif
}

// Gives the new file at fd the permissions, extended attributes and ACL,
// and where the process may the owner and group, of the document it
// replaces, or makes it a new document (DocumentPermissions.h). replaced is
// set to a descriptor of the document replaced, for the caller to close, or
// to -1.
bool SetOwnerAndMode(int fd, const std::string& path,
                     const std::string& stylesheetPath, int& replaced) {
  replaced = -1;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  struct stat stylesheet {};
  const FileFacts stylesheetFacts =
      FactsOf(::stat(stylesheetPath.c_str(), &stylesheet) == 0, stylesheet);
  struct stat existing {};
  bool replaces =
      ReplacesDocument(FactsOf(::lstat(path.c_str(), &existing) == 0, existing),
                       stylesheetFacts);
  // The attributes are read through a descriptor of the very file whose
  // owner was checked; one its owner may not read is looked up by name.
  int old = -1;
  if (replaces) {
    old = ::open(path.c_str(),
                 O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat opened {};
    if (old >= 0 &&
        (::fstat(old, &opened) != 0 || opened.st_dev != existing.st_dev ||
         opened.st_ino != existing.st_ino)) {
      replaces = false;  // replaced meanwhile
    }
  }
  if (!replaces) {
    if (old >= 0) ::close(old);
    return ::fchmod(fd, NewDocumentMode(mask, stylesheetFacts)) == 0;
  }
  mode_t mode = existing.st_mode & 0777;
  // Only root may give a file away; anyone may try a group of their own.
  // A failure is not an error, but then the group the file gets instead must
  // not receive what only the old group had, by the mode or by the ACL.
  bool groupKept = true;
  if (::fchown(fd, existing.st_uid, existing.st_gid) != 0) {
    struct stat created {};
    if (::fstat(fd, &created) != 0 || created.st_gid != existing.st_gid) {
      mode = ModeWithoutTheOldGroup(mode);
      groupKept = false;
    }
  }
  const bool ok = ::fchmod(fd, mode) == 0;
  if (ok) CopyAttributes(old, path, fd, groupKept, mode);
  replaced = old;
  return ok;
}

// Makes the rename itself last through a power cut. The document is already
// in place by then, so a folder that cannot be synced is no failure.
void SyncFolder(const std::string& path) {
  const std::string folder = FolderOf(path);
  const int fd = ::open(folder.empty() ? "." : folder.c_str(),
                        O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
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

// Room beyond the file's size that the converter may take for its own
// use, so that it does not make the whole buffer move.
constexpr std::size_t kReadRoom = 4096;

// The most a stylesheet is read at a time: few reads, and small enough for
// the caches.
constexpr std::size_t kReadPiece = std::size_t{256} << 10;

// Asks for the big buffer at data to be backed by huge pages where the
// system offers them, so that filling it takes a fault per 2 MB instead of
// one per 4 KB. Only the whole pages inside the buffer are named, so that
// no memory around it changes; it is only advice, and a refusal changes
// nothing.
void AdviseHugePages(char* data, std::size_t size) {
#if defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t last = (start + size) & ~(kHugePage - 1);
  if (last > first) {
    ::madvise(data + (first - start), last - first, MADV_HUGEPAGE);
  }
#else
  (void)data;
  (void)size;
#endif
}

}  // namespace

void PrepareStandardStreams() {
  // A descriptor 0, 1 or 2 that the caller closed would otherwise be the
  // next file opened, and a message would be written into the document.
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      ::open("/dev/null", O_RDWR);  // takes the lowest free descriptor: fd
    }
  }
  // A reader that went away makes the write fail with EPIPE, which is
  // reported, instead of ending the process after the save.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, nullptr);
  // Likewise a write past the file-size limit, to the document or to a
  // standard stream that is a file, fails with EFBIG instead of ending
  // the process without a word.
  ::sigaction(SIGXFSZ, &ignore, nullptr);
}

bool StandardOutputWritten() {
  if (std::ferror(stdout)) return false;
  if (std::fflush(stdout) != 0) {
    ReportLostOutput(errno);
    return false;
  }
  return true;
}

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

bool IdentifyFile(const std::string& path, FileIdentity& identity) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return false;
  identity.device = info.st_dev;
  identity.file = info.st_ino;
  return true;
}

void KeepDialogsAway() { ::setenv(kNoDialogVariable, "1", 1); }

namespace {

void WriteMessageLines(std::string_view text, std::string_view caption,
                       MessageIcon icon, std::string_view reason) {
  WriteLine(icon == MessageIcon::Warning ? stderr : stdout,
            MessageLines(text, caption, reason));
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
  // Without O_NONBLOCK a FIFO without a writer would hold the open forever;
  // it is refused below like anything else that is not a regular file.
  const int fd =
      ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    reason = ErrorText(errno);
    return false;
  }
  struct stat info {};
  const bool statted = ::fstat(fd, &info) == 0;
  if (!statted || !S_ISREG(info.st_mode)) {
    reason = !statted                ? ErrorText(errno)
             : S_ISDIR(info.st_mode) ? ErrorText(EISDIR)
                                     : std::string(kNotARegularFile);
    ::close(fd);
    return false;
  }
  // A size that cannot fit is refused at once, instead of after reading
  // until memory runs out, or until the kernel ends the process without a
  // word. A size that is too small, as /proc gives, or a file that grows is
  // still read to its end below.
  if (static_cast<std::uint64_t>(info.st_size) > MemoryLeftForTheProcess()) {
    reason = kNotEnoughMemory;
    ::close(fd);
    return false;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  try {
    // The size is only a hint: a sparse file or one whose size is wrong
    // must not fail the read before it starts; the file is read to its end,
    // whatever it holds, and only what it really holds must fit in memory.
    std::size_t hint = 0;
    try {
      if (info.st_size > 0) {
        hint = static_cast<std::size_t>(info.st_size);
        content.reserve(hint + kReadRoom);
        AdviseHugePages(content.data(), content.capacity());
      }
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    // The file is read a piece at a time into a buffer that stays in the
    // caches and appended from there, so that the stylesheet's big buffer
    // is written once: a string grows only by filling its new bytes, and a
    // read into it would then write every byte a second time.
    const std::size_t pieceSize =
        std::clamp(hint, std::size_t{4096}, kReadPiece);
    const auto piece = std::make_unique_for_overwrite<char[]>(pieceSize);
    for (;;) {
      const ssize_t got = ::read(fd, piece.get(), pieceSize);
      if (got == 0) break;
      if (got < 0) {
        if (errno == EINTR) continue;
        reason = ErrorText(errno);
        ::close(fd);
        content.clear();
        return false;
      }
      content.append(piece.get(), static_cast<std::size_t>(got));
    }
  } catch (const std::bad_alloc&) {
    ::close(fd);
    std::string().swap(content);
    reason = kNotEnoughMemory;
    return false;
  }
  ::close(fd);
  return true;
}

namespace {

// How a piece that could not be written ends the content's producer.
struct PieceNotWritten {
  int error = 0;
};

// How much is written before it is sent to disk beside the rest: enough
// that a small document costs no call, in whole 64 KB blocks, so that no
// page is sent while the next piece still has to write to it.
constexpr off_t kStoreFrom = off_t{1} << 20;
constexpr off_t kStoreBlock = off_t{64} << 10;

// Starts writing the size bytes at from of the file at fd to disk, and
// returns without waiting, so that the disk stores the document while the
// rest is made and the final fsync has only the tail and the disk's cache
// left to wait for. It flushes no cache itself, and a failure here is only
// a lost head start: the final fsync reports any failure to store the file.
void StartStoring(int fd, off_t from, off_t size) {
#if defined(SYNC_FILE_RANGE_WRITE)
  ::sync_file_range(fd, from, size, SYNC_FILE_RANGE_WRITE);
#else
  (void)fd;
  (void)from;
  (void)size;
#endif
}

// Writes piece to fd after the written bytes before it, and sends what is
// written to disk a megabyte or more at a time; false, with errno set, when
// the piece cannot be written.
bool WriteAndSend(int fd, std::string_view piece, off_t& written, off_t& sent) {
  if (!WriteAll(fd, piece)) return false;
  written += static_cast<off_t>(piece.size());
  const off_t end = written - written % kStoreBlock;
  if (end - sent >= kStoreFrom) {
    StartStoring(fd, sent, end - sent);
    sent = end;
  }
  return true;
}

// Whether the process may run on more than one processor at a time.
bool MoreThanOneCore() {
#if defined(CPU_COUNT)
  cpu_set_t cores;
  CPU_ZERO(&cores);
  return ::sched_getaffinity(0, sizeof cores, &cores) == 0 &&
         CPU_COUNT(&cores) > 1;
#else
  return true;
#endif
}

// Writes pieces to fd on a thread of its own, and sends them to disk, so
// that the system copies one into the file while the next is made: that
// copy and the file system's work for it are a third of a big save's time
// on one processor. Each piece is copied into one of two buffers first, as
// the caller makes its next piece in the same place at once. The thread
// takes no signal, so that a signal's clean-up runs on the thread that
// holds signals back while it renames or removes the new file.
struct PieceWriterThread {
  int fd;
  off_t written;  // by the thread, once it runs
  off_t sent;
  int release;  // the replaced document, whose pages go first, or -1
  std::mutex lock;
  std::condition_variable changed;
  std::array<std::string, 2> buffers;
  int next = 0;      // the buffer the next piece is copied into
  int waiting = -1;  // the buffer the thread is to write, or -1
  bool done = false;
  int error = 0;  // the first failed write's
  std::thread thread;

  PieceWriterThread(int file, off_t writtenBefore, off_t sentBefore,
                    int toRelease = -1)
      : fd(file), written(writtenBefore), sent(sentBefore), release(toRelease) {
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    try {
      thread = std::thread([this] { Run(); });
    } catch (...) {
      ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
      throw;
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  }
  ~PieceWriterThread() { Finish(); }
  PieceWriterThread(const PieceWriterThread&) = delete;
  PieceWriterThread& operator=(const PieceWriterThread&) = delete;

  void Write(std::string_view piece) {
    buffers[next].assign(piece);
    std::unique_lock<std::mutex> held(lock);
    changed.wait(held, [this] { return waiting < 0 || error != 0; });
    if (error != 0) throw PieceNotWritten{error};
    waiting = next;
    next = 1 - next;
    changed.notify_all();
  }

  // Waits for every piece to be written; returns the first error or 0.
  int Finish() {
    {
      std::unique_lock<std::mutex> held(lock);
      done = true;
      changed.notify_all();
    }
    if (thread.joinable()) thread.join();
    return error;
  }

  void Run() {
    if (release >= 0) {
      ReleaseCachedPages(release);
      ::close(release);
    }
    std::unique_lock<std::mutex> held(lock);
    for (;;) {
      changed.wait(held, [this] { return waiting >= 0 || done; });
      if (waiting < 0) return;
      const std::string& piece = buffers[waiting];
      held.unlock();
      const int failure = WriteAndSend(fd, piece, written, sent) ? 0 : errno;
      held.lock();
      waiting = -1;
      if (failure != 0 && error == 0) error = failure;
      changed.notify_all();
      if (error != 0) return;
    }
  }
};

// Lets the system take back the cached pages of the document replaced,
// at replaced, and closes it: on a thread that then writes the pieces of the
// new file at fd, which it returns, where the replaced document is big, as
// its replacement most likely is, and there is a second core, so that the
// pages go while the first piece is made.
std::unique_ptr<PieceWriterThread> LetGoOfReplaced(int fd, int replaced) {
  if (replaced < 0) return nullptr;
  struct stat info {};
  if (::fstat(replaced, &info) == 0 && info.st_size >= kStoreFrom &&
      MoreThanOneCore()) {
    try {
      return std::make_unique<PieceWriterThread>(fd, 0, 0, replaced);
    } catch (const std::system_error&) {
      // No thread to be had: the pages go here, the pieces are written here.
    }
  }
  ReleaseCachedPages(replaced);
  ::close(replaced);
  return nullptr;
}

}  // namespace

bool ReplaceWholeFileAsMade(
    const std::string& path,
    const std::function<void(const PieceWriter&)>& produce,
    const std::string& stylesheetPath, std::string& reason) {
  const FileSizeSignalIgnored guard;
  TemporaryFileRemovedOnSignal cleanup;
  std::string temporary = TemporaryPathFor(path);
  int fd = -1;
  {
    const EndingSignalsHeld held;
    fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd >= 0) cleanup.Arm(temporary.c_str());
  }
  if (fd < 0) {
    reason = ErrorText(errno);
    return false;
  }
  // Before any byte is written, so that no one who may not read the
  // document can open it while it is being written.
  int replaced = -1;
  bool ok = SetOwnerAndMode(fd, path, stylesheetPath, replaced);
  int error = errno;
  // The replaced document's pages go only if the new file is written.
  std::unique_ptr<PieceWriterThread> beside =
      ok ? LetGoOfReplaced(fd, replaced) : nullptr;
  if (!ok && replaced >= 0) ::close(replaced);
  if (ok) {
    off_t written = 0;
    off_t sent = 0;  // what StartStoring was given
    const PieceWriter write = [fd, &written, &sent,
                               &beside](std::string_view piece) {
      if (!beside && piece.size() >= static_cast<std::size_t>(kStoreFrom) &&
          MoreThanOneCore()) {
        try {
          beside = std::make_unique<PieceWriterThread>(fd, written, sent);
        } catch (const std::system_error&) {
          // No thread to be had: the pieces are written here instead.
        }
      }
      if (beside) {
        beside->Write(piece);
        return;
      }
      if (!WriteAndSend(fd, piece, written, sent)) {
        throw PieceNotWritten{errno};
      }
    };
    try {
      produce(write);
      if (beside) {
        if (const int failure = beside->Finish()) {
          throw PieceNotWritten{failure};
        }
      }
    } catch (const PieceNotWritten& failure) {
      beside.reset();
      ok = false;
      error = failure.error;
    } catch (...) {
      // Running out of memory, say: the new file goes, the failure goes on.
      beside.reset();
      ::close(fd);
      const EndingSignalsHeld held;
      ::unlink(temporary.c_str());
      cleanup.Disarm();
      throw;
    }
  }
  if (ok && ::fsync(fd) != 0) {
    ok = false;
    error = errno;
  }
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  {
    const EndingSignalsHeld held;
    if (ok && ::rename(temporary.c_str(), path.c_str()) != 0) {
      ok = false;
      error = errno;
    }
    if (!ok) ::unlink(temporary.c_str());
    cleanup.Disarm();
  }
  if (!ok) {
    reason = ErrorText(error);
    return false;
  }
  SyncFolder(path);
  return true;
}
