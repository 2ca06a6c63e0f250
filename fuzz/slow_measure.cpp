// How the slow-input search measures a family. The clock is the processor
// time of the measuring thread around the one call, so that other processes
// on the machine move it little (they only slow its memory), and the least
// of a few runs taken in turn leaves out what they do add. The runs are in
// a child process, so that a family that blows up is stopped at its limit
// and reported rather than waited for.
#include "slow_measure.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace kelvogen::slowsearch {

namespace {

double ThreadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) +
         1e-9 * static_cast<double>(now.tv_nsec);
}

// Lets the process use budget more seconds of processor time from now: the
// limit counts the whole process, and the kernel checks it by seconds.
void LimitProcessorTime(double budget) {
  rusage used{};
  getrusage(RUSAGE_SELF, &used);
  const double spent =
      static_cast<double>(used.ru_utime.tv_sec + used.ru_stime.tv_sec) +
      1e-6 * static_cast<double>(used.ru_utime.tv_usec + used.ru_stime.tv_usec);
  rlimit limit{};
  getrlimit(RLIMIT_CPU, &limit);
  limit.rlim_cur = static_cast<rlim_t>(std::ceil(spent + budget));
  if (limit.rlim_max != RLIM_INFINITY) {
    limit.rlim_cur = std::min(limit.rlim_cur, limit.rlim_max);
  }
  setrlimit(RLIMIT_CPU, &limit);
}

volatile std::size_t kept = 0;

struct Record {
  double item;
  double perByte;
  double bytes;
};

// Writes a Record for every run. Each round starts at another item, so that
// where an item stands in the round (first after the texts were made, say)
// is not what its figure shows.
[[noreturn]] void MeasureInChild(int out, const Family& family,
                                 const std::vector<Item>& items, int runs,
                                 Convert convert) {
  // The first text made and converted in a fresh process measured slower
  // than its neighbours, every run, by up to a fifth (at 256 KB and 4 MB);
  // one made and converted first, and kept, takes that.
  const std::string warm = Generate(family, items.front().counter);
  kept = kept + convert(warm).size();
  std::vector<std::string> texts;
  texts.reserve(items.size());
  for (const Item& item : items) {
    texts.push_back(Generate(family, item.counter));
  }
  for (std::size_t run = 0; run < static_cast<std::size_t>(runs); ++run) {
    for (std::size_t j = 0; j < items.size(); ++j) {
      const std::size_t i = (j + run * items.size() / 2) % items.size();
      LimitProcessorTime(items[i].budget);
      const double start = ThreadSeconds();
      const std::string result = convert(texts[i]);
      const double spent = ThreadSeconds() - start;
      kept = kept + result.size();  // so that the call is made
      const double bytes =
          static_cast<double>(std::max<std::size_t>(texts[i].size(), 1));
      const Record record{static_cast<double>(i), spent / bytes, bytes};
      if (write(out, &record, sizeof record) != sizeof record) _exit(2);
    }
  }
  _exit(0);
}

// Runs the child on items, keeping the least figure of each in results;
// returns false when a run was stopped, with the index of its item in
// stoppedAt.
bool RunChild(const Family& family, const std::vector<Item>& items, int runs,
              Convert convert, std::vector<Result>& results,
              std::size_t& stoppedAt) {
  int fds[2];
  if (pipe(fds) != 0) std::abort();
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) std::abort();
  if (child == 0) {
    close(fds[0]);
    MeasureInChild(fds[1], family, items, runs, convert);
  }
  close(fds[1]);
  Record record{};
  std::size_t filled = 0, records = 0;
  for (;;) {
    const ssize_t got = read(fds[0], reinterpret_cast<char*>(&record) + filled,
                             sizeof record - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    filled += static_cast<std::size_t>(got);
    if (filled < sizeof record) continue;
    filled = 0;
    const auto item = static_cast<std::size_t>(record.item);
    if (item >= items.size()) break;
    Result& result = results[item];
    if (result.bytes == 0 || record.perByte < result.perByte) {
      result.perByte = record.perByte;
    }
    result.bytes = static_cast<std::size_t>(record.bytes);
    ++records;
  }
  close(fds[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status) &&
      (WTERMSIG(status) == SIGXCPU || WTERMSIG(status) == SIGKILL)) {
    const std::size_t run = records / items.size();
    stoppedAt =
        (records % items.size() + run * items.size() / 2) % items.size();
    return false;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
      records != items.size() * static_cast<std::size_t>(runs)) {
    std::fprintf(stderr, "kelvogen_slow_search: a measurement failed\n");
    std::exit(2);
  }
  return true;
}

}  // namespace

std::vector<Result> MeasureItems(const Family& family,
                                 const std::vector<Item>& items, int runs,
                                 Convert convert) {
  std::vector<Result> results(items.size());
  // A stopped run stops its group; the other groups are measured again
  // without it, so that each is known either way.
  for (;;) {
    std::vector<std::size_t> pending;
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (!results[i].stopped) pending.push_back(i);
    }
    if (pending.empty()) return results;
    std::vector<Item> some;
    some.reserve(pending.size());
    for (const std::size_t i : pending) some.push_back(items[i]);
    std::vector<Result> got(some.size());
    std::size_t stoppedAt = 0;
    if (RunChild(family, some, runs, convert, got, stoppedAt)) {
      for (std::size_t j = 0; j < pending.size(); ++j) {
        results[pending[j]] = got[j];
      }
      return results;
    }
    const std::size_t group = some[stoppedAt].group;
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (items[i].group == group) results[i].stopped = true;
    }
  }
}

std::vector<Item> WindowAt(const Family& family, std::size_t size,
                           double budget, std::size_t group) {
  const std::size_t first = std::max<std::size_t>(1, CounterFor(family, size));
  std::vector<Item> items;
  for (std::size_t k = first; k < first + kWindow; ++k) {
    items.push_back({k, budget, group});
  }
  return items;
}

Cost CostOf(const std::vector<Item>& items, const std::vector<Result>& results,
            std::size_t begin, std::size_t end, std::FILE* detail) {
  Cost cost;
  for (std::size_t i = begin; i < end; ++i) {
    if (results[i].stopped) {
      if (detail != nullptr && !cost.stopped) {
        std::fprintf(detail, "  stopped: a run took more than its %.1f s\n",
                     items[i].budget);
      }
      cost.stopped = true;
      continue;
    }
    if (detail != nullptr) {
      std::fprintf(detail, "  counter %zu, %zu bytes: %.1f ms per MB\n",
                   items[i].counter, results[i].bytes,
                   results[i].perByte * 1e3 * (1 << 20));
    }
    if (results[i].perByte > cost.perByte) {
      cost.perByte = results[i].perByte;
      cost.counter = items[i].counter;
    }
  }
  return cost;
}

}  // namespace kelvogen::slowsearch
