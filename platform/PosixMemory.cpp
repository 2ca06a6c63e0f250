// What the process may still take: its limits and the machine's free memory
// as Linux tells them in its files, read without taking much memory.
#include "PosixMemory.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

namespace {

constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();

// The start of a small file of the system, or "" when it cannot be read.
std::string SmallFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string text(8192, '\0');
  std::size_t used = 0;
  while (used < text.size()) {
    const ssize_t got = ::read(fd, text.data() + used, text.size() - used);
    if (got <= 0) break;
    used += static_cast<std::size_t>(got);
  }
  ::close(fd);
  text.resize(used);
  return text;
}

// The number at the start of text, or kNoLimit when there is none (as for
// a control group's "max").
std::uint64_t NumberIn(std::string_view text) {
  if (text.empty() || text.front() < '0' || text.front() > '9') return kNoLimit;
  const std::string digits(
      text.substr(0, text.find_first_not_of("0123456789")));
  return std::strtoull(digits.c_str(), nullptr, 10);
}

// The number of the line of /proc/meminfo that starts with key, in bytes.
std::uint64_t MemoryInfo(std::string_view info, std::string_view key) {
  const std::size_t at = info.find(key);
  if (at == std::string_view::npos) return kNoLimit;
  std::string_view rest = info.substr(at + key.size());
  rest.remove_prefix(std::min(rest.size(), rest.find_first_not_of(' ')));
  const std::uint64_t kilobytes = NumberIn(rest);
  return kilobytes == kNoLimit ? kNoLimit : kilobytes * 1024;
}

std::uint64_t Less(std::uint64_t limit, std::uint64_t used) {
  if (limit == kNoLimit) return kNoLimit;
  return limit > used ? limit - used : 0;
}

// What the resource limit leaves beyond used.
std::uint64_t ResourceLeft(int resource, std::uint64_t used) {
  rlimit limit{};
  if (::getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
    return kNoLimit;
  }
  return Less(limit.rlim_cur, used);
}

// The number after the line's key in a memory.stat, or 0.
std::uint64_t StatValue(std::string_view stat, std::string_view key) {
  for (std::size_t at = 0; at < stat.size();) {
    const std::size_t end = std::min(stat.find('\n', at), stat.size());
    const std::string_view line = stat.substr(at, end - at);
    if (line.starts_with(key) && line.size() > key.size() &&
        line[key.size()] == ' ') {
      const std::uint64_t value = NumberIn(line.substr(key.size() + 1));
      return value == kNoLimit ? 0 : value;
    }
    at = end + 1;
  }
  return 0;
}

// The files of a control group's memory: the limit, the use, and the key
// in memory.stat of the file cache within the use, which the system gives
// back when memory is wanted.
struct GroupFiles {
  const char* limit;
  const char* usage;
  const char* cache;
};

// What the control group at folder and each group above it leave.
std::uint64_t GroupLeft(const std::string& root, std::string folder,
                        const GroupFiles& files) {
  std::uint64_t left = kNoLimit;
  for (;;) {
    const std::string at = root + folder + "/";
    const std::uint64_t limit = NumberIn(SmallFile(at + files.limit));
    if (limit != kNoLimit) {
      std::uint64_t used = NumberIn(SmallFile(at + files.usage));
      if (used == kNoLimit) used = 0;
      used -=
          std::min(used, StatValue(SmallFile(at + "memory.stat"), files.cache));
      left = std::min(left, Less(limit, used));
    }
    const std::size_t slash = folder.rfind('/');
    if (folder.empty() || slash == std::string::npos) return left;
    folder.resize(slash);
  }
}

// What the process's control groups leave: the lines of /proc/self/cgroup
// are "0::/path" for v2 and "N:memory:/path" for v1's memory controller.
std::uint64_t ControlGroupsLeft() {
  const std::string groups = SmallFile("/proc/self/cgroup");
  std::uint64_t left = kNoLimit;
  std::size_t start = 0;
  while (start < groups.size()) {
    std::size_t end = groups.find('\n', start);
    if (end == std::string::npos) end = groups.size();
    const std::string_view line(groups.data() + start, end - start);
    start = end + 1;
    const std::size_t first = line.find(':');
    const std::size_t second = line.find(':', first + 1);
    if (first == std::string_view::npos || second == std::string_view::npos) {
      continue;
    }
    const std::string_view controllers =
        line.substr(first + 1, second - first - 1);
    std::string path(line.substr(second + 1));
    if (path == "/") path.clear();
    if (controllers.empty()) {
      for (const char* root : {"/sys/fs/cgroup", "/sys/fs/cgroup/unified"}) {
        left = std::min(
            left,
            GroupLeft(root, path, {"memory.max", "memory.current", "file"}));
      }
    } else if (controllers == "memory") {
      left =
          std::min(left, GroupLeft("/sys/fs/cgroup/memory", path,
                                   {"memory.limit_in_bytes",
                                    "memory.usage_in_bytes", "total_cache"}));
    }
  }
  return left;
}

}  // namespace

std::uint64_t MemoryLeftForTheProcess() {
  const auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  // The first field is the whole address space, the sixth data and stack,
  // in pages.
  const std::string statm = SmallFile("/proc/self/statm");
  std::uint64_t addressSpace = 0;
  std::uint64_t data = 0;
  std::size_t at = 0;
  for (int field = 0; field < 6 && at < statm.size(); ++field) {
    const std::uint64_t pages = NumberIn(std::string_view(statm).substr(at));
    if (pages != kNoLimit && field == 0) addressSpace = pages * page;
    if (pages != kNoLimit && field == 5) data = pages * page;
    at = statm.find(' ', at);
    if (at == std::string::npos) break;
    ++at;
  }
  const std::string info = SmallFile("/proc/meminfo");
  const std::uint64_t available = MemoryInfo(info, "MemAvailable:");
  const std::uint64_t swap = MemoryInfo(info, "SwapFree:");
  const std::uint64_t machine = available == kNoLimit
                                    ? kNoLimit
                                    : available + (swap == kNoLimit ? 0 : swap);
  return std::min({ResourceLeft(RLIMIT_AS, addressSpace),
                   ResourceLeft(RLIMIT_DATA, data), ControlGroupsLeft(),
                   machine});
}
