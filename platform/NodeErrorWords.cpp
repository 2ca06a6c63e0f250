// One table, in the words of the GNU C library's strerror, which the
// program on Linux gives; the WebAssembly C library has words of its own
// ("Out of memory"), so the node command cannot ask it.
#include "NodeErrorWords.h"

#include <array>
#include <utility>

#include "Platform.h"

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 26> kWords{{
    {"EACCES", "Permission denied"},
    {"EAGAIN", "Resource temporarily unavailable"},
    {"EBADF", "Bad file descriptor"},
    {"EBUSY", "Device or resource busy"},
    {"EDQUOT", "Disk quota exceeded"},
    {"EEXIST", "File exists"},
    {"EFBIG", "File too large"},
    {"EINVAL", "Invalid argument"},
    {"EIO", "Input/output error"},
    {"EISDIR", "Is a directory"},
    {"ELOOP", "Too many levels of symbolic links"},
    {"EMFILE", "Too many open files"},
    {"ENAMETOOLONG", "File name too long"},
    {"ENFILE", "Too many open files in system"},
    {"ENOENT", "No such file or directory"},
    {"ENOMEM", "Cannot allocate memory"},
    {"ENOSPC", "No space left on device"},
    {"ENOTDIR", "Not a directory"},
    {"ENXIO", "No such device or address"},
    {"EPERM", "Operation not permitted"},
    {"EPIPE", "Broken pipe"},
    {"EROFS", "Read-only file system"},
    {"ETXTBSY", "Text file busy"},
    {"EXDEV", "Invalid cross-device link"},
    {"NOT_A_REGULAR_FILE", kNotARegularFile},
    {"NOT_ENOUGH_MEMORY", kNotEnoughMemory},
}};

}  // namespace

std::string NodeErrorWords(std::string_view code) {
  for (const auto& [name, words] : kWords) {
    if (name == code) return std::string(words);
  }
  return std::string(code);
}
