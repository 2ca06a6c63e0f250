// What happens to a file kelvogen is still writing when a signal ends the
// process: every signal whose default action ends it removes the file
// first, so that an interrupted save leaves nothing behind. Only SIGKILL,
// which no process can catch, and a power cut can still leave it.
#pragma once

#include <signal.h>

#include <memory>

// The signals whose default action ends the process, with or without a core
// file, the real-time ones included; SIGKILL and SIGSTOP cannot be caught.
sigset_t EndingSignalSet();

// Holds back every ending signal (EndingSignalSet) while alive; one that
// arrives meanwhile is delivered when the object goes.
struct EndingSignalsHeld {
  sigset_t previous{};
  EndingSignalsHeld();
  ~EndingSignalsHeld();
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;
};

// While alive, every ending signal removes the file named by Arm and then
// ends the process as it would have, with the same status. The handler runs
// on a stack of its own, so that a stack overflow (SIGSEGV) still removes
// the file. A signal the process ignores stays ignored. Arm and Disarm are
// called with the signals held, so that no signal sees a file that is half
// created or already renamed; the armed path must stay valid until Disarm.
struct TemporaryFileRemovedOnSignal {
  struct sigaction previous[NSIG] {};
  bool installed[NSIG]{};
  std::unique_ptr<char[]> stack;
  stack_t previousStack{};
  bool stackInstalled = false;
  TemporaryFileRemovedOnSignal();
  ~TemporaryFileRemovedOnSignal();
  TemporaryFileRemovedOnSignal(const TemporaryFileRemovedOnSignal&) = delete;
  TemporaryFileRemovedOnSignal& operator=(const TemporaryFileRemovedOnSignal&) =
      delete;
  void Arm(const char* path);
  void Disarm();
};
