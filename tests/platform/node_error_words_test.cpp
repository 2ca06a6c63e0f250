// The node command's words for a failure are the program's: for each code
// node gives, the GNU C library's strerror of the same errno, which the
// program on Linux shows.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "NodeErrorWords.h"
#include "Platform.h"

namespace {

TEST(NodeErrorWords, AreTheCLibrarysWordsForTheSameFailure) {
  const std::pair<const char*, int> codes[] = {
      {"EACCES", EACCES},
      {"EAGAIN", EAGAIN},
      {"EBADF", EBADF},
      {"EBUSY", EBUSY},
      {"EDQUOT", EDQUOT},
      {"EEXIST", EEXIST},
      {"EFBIG", EFBIG},
      {"EINVAL", EINVAL},
      {"EIO", EIO},
      {"EISDIR", EISDIR},
      {"ELOOP", ELOOP},
      {"EMFILE", EMFILE},
      {"ENAMETOOLONG", ENAMETOOLONG},
      {"ENFILE", ENFILE},
      {"ENOENT", ENOENT},
      {"ENOMEM", ENOMEM},
      {"ENOSPC", ENOSPC},
      {"ENOTDIR", ENOTDIR},
      {"ENXIO", ENXIO},
      {"EPERM", EPERM},
      {"EPIPE", EPIPE},
      {"EROFS", EROFS},
      {"ETXTBSY", ETXTBSY},
      {"EXDEV", EXDEV},
  };
  for (const auto& [code, error] : codes) {
    SCOPED_TRACE(code);
    EXPECT_EQ(NodeErrorWords(code), std::strerror(error));
  }
}

TEST(NodeErrorWords, SayKelvogensOwnReasonsAndPassOtherCodesThrough) {
  EXPECT_EQ(NodeErrorWords("NOT_ENOUGH_MEMORY"), kNotEnoughMemory);
  EXPECT_EQ(NodeErrorWords("NOT_A_REGULAR_FILE"), kNotARegularFile);
  EXPECT_EQ(NodeErrorWords("ECONNRESET"), "ECONNRESET");
}

}  // namespace
