// What happens to a file kelvogen is still writing when a signal ends the
// process: SIGINT, SIGTERM, SIGHUP and SIGQUIT remove it first, so that an
// interrupted save leaves nothing behind.
#pragma once

#include <signal.h>

// Holds back SIGINT, SIGTERM, SIGHUP and SIGQUIT while alive; one that
// arrives meanwhile is delivered when the object goes.
struct EndingSignalsHeld {
  sigset_t previous{};
  EndingSignalsHeld();
  ~EndingSignalsHeld();
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;
};

// While alive, SIGINT, SIGTERM, SIGHUP and SIGQUIT remove the file named by
// Arm and then end the process as they would have, with the same status. A
// signal the process ignores stays ignored. Arm and Disarm are called with
// the signals held, so that no signal sees a file that is half created or
// already renamed; the armed path must stay valid until Disarm.
struct TemporaryFileRemovedOnSignal {
  struct sigaction previous[4]{};
  bool installed[4]{};
  TemporaryFileRemovedOnSignal();
  ~TemporaryFileRemovedOnSignal();
  TemporaryFileRemovedOnSignal(const TemporaryFileRemovedOnSignal&) = delete;
  TemporaryFileRemovedOnSignal& operator=(const TemporaryFileRemovedOnSignal&) =
      delete;
  void Arm(const char* path);
  void Disarm();
};
