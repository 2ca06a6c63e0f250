// Removal of a half-written file on the signals that end a process, with
// only async-signal-safe calls in the handler.
#include "PosixSignals.h"

#include <unistd.h>

#include <atomic>

namespace {

constexpr int kEndingSignals[4] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The one piece of state outside any call: a signal handler can reach
// nothing else. It is set only while a save has its file open.
std::atomic<const char*> armedPath{nullptr};
static_assert(std::atomic<const char*>::is_always_lock_free,
              "the handler may only touch a lock-free atomic");

sigset_t EndingSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : kEndingSignals) sigaddset(&set, signal);
  return set;
}

extern "C" void RemoveArmedFileAndEnd(int signal) {
  const char* path = armedPath.exchange(nullptr);
  if (path != nullptr) ::unlink(path);
  // The signal is blocked while its handler runs, so the raised one waits
  // until the handler returns and then ends the process by the default
  // action: the parent sees the same status as without the handler.
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  ::sigaction(signal, &standard, nullptr);
  ::raise(signal);
}

}  // namespace

EndingSignalsHeld::EndingSignalsHeld() {
  const sigset_t set = EndingSignalSet();
  ::sigprocmask(SIG_BLOCK, &set, &previous);
}

EndingSignalsHeld::~EndingSignalsHeld() {
  ::sigprocmask(SIG_SETMASK, &previous, nullptr);
}

TemporaryFileRemovedOnSignal::TemporaryFileRemovedOnSignal() {
  struct sigaction handler {};
  handler.sa_handler = RemoveArmedFileAndEnd;
  handler.sa_mask = EndingSignalSet();
  for (int i = 0; i < 4; ++i) {
    struct sigaction current {};
    if (::sigaction(kEndingSignals[i], nullptr, &current) != 0 ||
        current.sa_handler == SIG_IGN) {
      continue;  // as under nohup: the user asked for the signal to be ignored
    }
    installed[i] = ::sigaction(kEndingSignals[i], &handler, &previous[i]) == 0;
  }
}

TemporaryFileRemovedOnSignal::~TemporaryFileRemovedOnSignal() {
  const EndingSignalsHeld held;
  armedPath.store(nullptr);
  for (int i = 0; i < 4; ++i) {
    if (installed[i]) ::sigaction(kEndingSignals[i], &previous[i], nullptr);
  }
}

// Arming is the live guard's business, though the state it sets is shared
// with the handler.
// NOLINTNEXTLINE(readability-convert-member-functions-to-static)
void TemporaryFileRemovedOnSignal::Arm(const char* path) {
  armedPath.store(path);
}

// NOLINTNEXTLINE(readability-convert-member-functions-to-static)
void TemporaryFileRemovedOnSignal::Disarm() { armedPath.store(nullptr); }
