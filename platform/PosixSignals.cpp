// Removal of a half-written file on the signals that end a process, with
// only async-signal-safe calls in the handler.
#include "PosixSignals.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>

namespace {

// The signals that end a process by default, apart from the real-time
// ones, which the C library numbers at run time. The first ones come from
// outside (a terminal, kill, a timer, a limit); the rest are the faults the
// program itself may cause, which end it with a core file.
constexpr int kEndingSignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGTERM,   SIGUSR1, SIGUSR2, SIGPIPE,
    SIGALRM,   SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGPOLL,
#if defined(SIGPWR)
    SIGPWR,
#endif
#if defined(SIGSTKFLT)
    SIGSTKFLT,
#endif
    SIGSEGV,   SIGBUS,  SIGFPE,  SIGILL,    SIGTRAP, SIGABRT, SIGSYS,
};

// Enough for the handler's few calls, a sanitizer's wrappers around them
// included.
constexpr std::size_t kHandlerStackSize = std::size_t{64} << 10;

// The one piece of state outside any call: a signal handler can reach
// nothing else. It is set only while a save has its file open.
std::atomic<const char*> armedPath{nullptr};
static_assert(std::atomic<const char*>::is_always_lock_free,
              "the handler may only touch a lock-free atomic");

template <typename Visit>
void ForEachEndingSignal(Visit visit) {
  for (const int signal : kEndingSignals) visit(signal);
#if defined(SIGRTMIN) && defined(SIGRTMAX)
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) visit(signal);
#endif
}

extern "C" void RemoveArmedFileAndEnd(int signal) {
  const char* path = armedPath.exchange(nullptr);
  if (path != nullptr) ::unlink(path);
  // The signal is blocked while its handler runs, so the raised one waits
  // until the handler returns and then ends the process by the default
  // action: the parent sees the same status as without the handler. A fault
  // that is not raised but caused comes again when the handler returns, and
  // then ends the process the same way.
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  ::sigaction(signal, &standard, nullptr);
  ::raise(signal);
}

}  // namespace

sigset_t EndingSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  ForEachEndingSignal([&set](int signal) { sigaddset(&set, signal); });
  return set;
}

EndingSignalsHeld::EndingSignalsHeld() {
  const sigset_t set = EndingSignalSet();
  ::sigprocmask(SIG_BLOCK, &set, &previous);
}

EndingSignalsHeld::~EndingSignalsHeld() {
  ::sigprocmask(SIG_SETMASK, &previous, nullptr);
}

TemporaryFileRemovedOnSignal::TemporaryFileRemovedOnSignal()
    : stack(new char[std::max<std::size_t>(
          kHandlerStackSize, static_cast<std::size_t>(SIGSTKSZ))]) {
  stack_t own{};
  own.ss_sp = stack.get();
  own.ss_size = std::max<std::size_t>(kHandlerStackSize,
                                      static_cast<std::size_t>(SIGSTKSZ));
  stackInstalled = ::sigaltstack(&own, &previousStack) == 0;
  struct sigaction handler {};
  handler.sa_handler = RemoveArmedFileAndEnd;
  handler.sa_mask = EndingSignalSet();
  handler.sa_flags = SA_ONSTACK;
  ForEachEndingSignal([this, &handler](int signal) {
    struct sigaction current {};
    if (::sigaction(signal, nullptr, &current) != 0 ||
        current.sa_handler == SIG_IGN) {
      return;  // as under nohup: the user asked for the signal to be ignored
    }
    installed[signal] = ::sigaction(signal, &handler, &previous[signal]) == 0;
  });
}

TemporaryFileRemovedOnSignal::~TemporaryFileRemovedOnSignal() {
  const EndingSignalsHeld held;
  armedPath.store(nullptr);
  for (int signal = 1; signal < NSIG; ++signal) {
    if (installed[signal]) ::sigaction(signal, &previous[signal], nullptr);
  }
  if (stackInstalled) ::sigaltstack(&previousStack, nullptr);
}

// Arming is the live guard's business, though the state it sets is shared
// with the handler.
// NOLINTNEXTLINE(readability-convert-member-functions-to-static)
void TemporaryFileRemovedOnSignal::Arm(const char* path) {
  armedPath.store(path);
}

// NOLINTNEXTLINE(readability-convert-member-functions-to-static)
void TemporaryFileRemovedOnSignal::Disarm() { armedPath.store(nullptr); }
