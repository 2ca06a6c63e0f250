// The removal of a half-written file when the process itself faults: a
// stack overflow leaves no stack for a handler but the one set aside.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>

#include "PosixSignals.h"
#include "TestSupport.h"

namespace {

// Goes deeper until the stack runs out; the frame is kept whole and the
// call is no tail call, so that each level takes its own page.
int Deeper(int depth) {
  volatile char frame[4096];
  frame[0] = static_cast<char>(depth);
  if (depth < 0) return 0;  // never: keeps the compiler from a loop
  return Deeper(depth + 1) + frame[0];
}

TEST(TemporaryFileRemovedOnSignal, StackOverflowStillRemovesTheFile) {
  TemporaryFolder folder;
  const std::filesystem::path file = folder.path() / ".s.xml.AbCdEf";
  WriteFileBytes(file, "half a document");
  const auto overflow = [&file] {
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    TemporaryFileRemovedOnSignal cleanup;
    {
      const EndingSignalsHeld held;
      cleanup.Arm(file.c_str());
    }
    Deeper(0);
  };
  EXPECT_EXIT(overflow(), testing::KilledBySignal(SIGSEGV), "");
  EXPECT_FALSE(std::filesystem::exists(file));
}

}  // namespace
