// The slow-input search: looks for stylesheet families on which the comment
// removal's time per byte grows with the size, instead of waiting for one to
// be found. A family is a generator with a counter, written as segments: a
// unit of text repeated for the counter k up to K (or down from K), or K plus
// a few times, or once, where "#" in a unit stands for the counter written in
// eight digits. The search keeps a population of such generators, changes
// them with mutations of the kinds libFuzzer makes (bytes erased, inserted,
// repeated, changed, copied, tokens of the format inserted) and with changes
// of the segments themselves (repeated, dropped, swapped, crossed with
// another family), and keeps those whose processor time per byte grows most
// from one size to four times that size. Each measurement runs in a child
// process under a limit on processor time, so that a family that blows up is
// stopped and reported rather than waited for. At the end the best families
// are measured through the whole converter at 1 and 4 MB against the text
// without comments, and any beyond the pathological limit is reported.
//
//   kelvogen_slow_search SECONDS [SEED] [OUT-FILE]
//
// Exit status 1 when a family beyond the limit (or stopped at the child's
// limit) was found, 0 otherwise.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "comments/modComments.h"
#include "modMain.h"

using namespace kelvogen::impl;

namespace {

struct Segment {
  enum class Repeat : unsigned char { kOnce, kUp, kDown, kMore };
  std::string unit;
  Repeat repeat = Repeat::kUp;
  unsigned extra = 0;  // kMore: K + extra times, the counter going up
};
using Family = std::vector<Segment>;

constexpr std::size_t kLongestUnit = 96;
constexpr std::size_t kMostSegments = 8;
// The sizes the search compares, and those the report measures.
constexpr std::size_t kSmall = std::size_t{1} << 17;
constexpr std::size_t kLarge = std::size_t{1} << 19;
constexpr std::size_t kMB = std::size_t{1} << 20;
// The pathological limit of the tests: the whole conversion within this
// many times the text without comments at the same size. Time per MB from 1
// to 4 MB should grow at most kMostGrowth; as one run on a shared machine
// moves that figure by a third, growing more is reported, not failed on.
constexpr double kLimitTimesLinear = 40;
constexpr double kMostGrowth = 1.5;
// Processor time a child may take; a linear family needs a few hundredths.
constexpr int kChildSeconds = 20;

std::string Padded(std::size_t n) {
  char digits[32];
  std::snprintf(digits, sizeof digits, "%08zu", n);
  return digits;
}

void AppendUnit(std::string& text, std::string_view unit, std::size_t k) {
  const std::string counter = Padded(k);
  for (const char c : unit) {
    if (c == '#') {
      text += counter;
    } else {
      text += c;
    }
  }
}

std::string Generate(const Family& family, std::size_t k) {
  std::string text;
  for (const Segment& s : family) {
    switch (s.repeat) {
      case Segment::Repeat::kOnce:
        AppendUnit(text, s.unit, 0);
        break;
      case Segment::Repeat::kUp:
        for (std::size_t i = 1; i <= k; ++i) AppendUnit(text, s.unit, i);
        break;
      case Segment::Repeat::kDown:
        for (std::size_t i = k; i >= 1; --i) AppendUnit(text, s.unit, i);
        break;
      case Segment::Repeat::kMore:
        for (std::size_t i = 1; i <= k + s.extra; ++i) {
          AppendUnit(text, s.unit, i);
        }
        break;
    }
  }
  return text;
}

// The counter that makes the family about size bytes long; 0 when the family
// does not grow with it.
std::size_t CounterFor(const Family& family, std::size_t size) {
  const std::size_t one = Generate(family, 1).size();
  const std::size_t two = Generate(family, 2).size();
  if (two <= one) return 0;
  const std::size_t perStep = two - one;
  const std::size_t base = one - perStep;  // what does not repeat
  return size > base ? std::max<std::size_t>(1, (size - base) / perStep) : 1;
}

std::string Describe(const Family& family) {
  std::string out;
  for (const Segment& s : family) {
    static constexpr std::array<const char*, 4> kRepeats = {"once", "up",
                                                            "down", "more"};
    out += "[";
    out += kRepeats[static_cast<std::size_t>(s.repeat)];
    if (s.repeat == Segment::Repeat::kMore) {
      out += '+';
      out += std::to_string(s.extra);
    }
    out += " \"";
    for (const char c : s.unit) {
      if (c == '"' || c == '\\') out += '\\';
      if (c == '\n') {
        out += "\\n";
      } else {
        out += c;
      }
    }
    out += "\"] ";
  }
  return out;
}

double ProcessorSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) +
         1e-9 * static_cast<double>(now.tv_nsec);
}

volatile std::size_t kept = 0;

// The processor time of one conversion of text by convert: the clock of
// processor time may tick only every few milliseconds, so conversions are
// repeated until they took kLeastMeasured, and the lesser mean of two such
// rounds is taken.
constexpr double kLeastMeasured = 0.05;

template <typename Convert>
double TimeOf(const std::string& text, const Convert& convert) {
  double least = 1e30;
  for (int round = 0; round < 2; ++round) {
    const double start = ProcessorSeconds();
    double spent = 0;
    std::size_t runs = 0;
    do {
      const std::string result = convert(text);
      kept = kept + result.size();  // so that the call is made
      ++runs;
      spent = ProcessorSeconds() - start;
    } while (spent < kLeastMeasured);
    least = std::min(least, spent / static_cast<double>(runs));
  }
  return least;
}

struct Timing {
  bool stopped = false;         // by the limit on processor time
  double small = 0, large = 0;  // seconds per byte
};

// Times convert on the family at two sizes in a child process.
template <typename Convert>
Timing TimeFamily(const Family& family, std::size_t small, std::size_t large,
                  const Convert& convert) {
  int fds[2];
  if (pipe(fds) != 0) std::abort();
  const pid_t child = fork();
  if (child < 0) std::abort();
  if (child == 0) {
    close(fds[0]);
    const rlimit limit{kChildSeconds, kChildSeconds};
    setrlimit(RLIMIT_CPU, &limit);
    double seconds[2];
    const std::size_t sizes[2] = {small, large};
    for (int i = 0; i < 2; ++i) {
      const std::string text = Generate(family, CounterFor(family, sizes[i]));
      seconds[i] = TimeOf(text, convert) /
                   static_cast<double>(std::max<std::size_t>(text.size(), 1));
    }
    if (write(fds[1], seconds, sizeof seconds) != sizeof seconds) _exit(2);
    _exit(0);
  }
  close(fds[1]);
  double seconds[2] = {0, 0};
  const ssize_t got = read(fds[0], seconds, sizeof seconds);
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  Timing timing;
  if (WIFSIGNALED(status) &&
      (WTERMSIG(status) == SIGXCPU || WTERMSIG(status) == SIGKILL)) {
    timing.stopped = true;
    return timing;
  }
  if (got != sizeof seconds || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "kelvogen_slow_search: a measurement failed\n");
    std::exit(2);
  }
  if (std::getenv("KELVOGEN_SLOW_SEARCH_DEBUG") != nullptr) {
    std::fprintf(stderr, "%g %g\n", seconds[0], seconds[1]);
  }
  timing.small = seconds[0];
  timing.large = seconds[1];
  return timing;
}

double Growth(const Timing& t) {
  if (t.stopped) return 1e9;
  return t.large / std::max(t.small, 1e-12);
}

// Seeds: the shapes of the families known to be hard, as generators.
std::vector<Family> Seeds() {
  using R = Segment::Repeat;
  std::string crowd;
  for (int i = 0; i < 40; ++i) crowd += "/* a";
  return {
      {{"/*ct#*/ /*d#/*/ ", R::kUp},
       {"/*d#/*/", R::kDown},
       {"*a", R::kOnce},
       {"/*c", R::kMore, 40},
       {"t#*/", R::kUp},
       {" end */x{y:z}", R::kOnce}},
      {{"/* a# /* b */ x{y:z}", R::kUp}},
      {{"a//*x*/*b#*/{p:v}", R::kUp}},
      {{"/*/", R::kUp}, {"*/*", R::kUp}, {"a{b:c}", R::kOnce}},
      {{"/*/**/", R::kOnce},
       {"/*c#*/a{b:c}", R::kUp},
       {"/*c#*/a{b:c}", R::kUp}},
      {{"/*c#*/", R::kUp},
       {"/* a", R::kUp},
       {"/*c#*/", R::kUp},
       {"*/a{b:c}", R::kOnce}},
      {{"/*A*/", R::kOnce},
       {"/*c#*/", R::kUp},
       {crowd + "/*A*/ x */", R::kUp},
       {"p{q:r}", R::kOnce}},
      {{"/*y#*/", R::kUp},
       {crowd + "/*y#*/", R::kUp},
       {" end */p{q:r}", R::kOnce}},
      {{"/* b#/* a/*y#*/", R::kUp},
       {"/* a", R::kUp},
       {"/*y#*/", R::kDown},
       {" end */p{q:r}", R::kOnce}},
      {{"/*#/*/", R::kUp},
       {"/*#/*/", R::kDown},
       {"*/", R::kUp},
       {"a{b:c}", R::kOnce}},
      // descending-joins and slashes-after-joins, which it found before.
      {{"/*y#*/", R::kDown},
       {crowd + "/*y#*/", R::kUp},
       {" end */p{q:r}", R::kOnce}},
      {{"/*ct#*/ /*d#/*/ ", R::kUp},
       {"/*d#/*/", R::kDown},
       {"*a", R::kOnce},
       {"/", R::kMore, 40},
       {"t#*/\n", R::kUp},
       {" end */x{/*/y:z}", R::kOnce}},
  };
}

constexpr std::string_view kAlphabet = "/*/*/*# ac\n{}:;x";
constexpr std::array<std::string_view, 9> kTokens = {
    "/*", "*/", "/*/", "*/*", "/**/", "#", "a{b:c}", "/* a", "*/ "};

struct Mutator {
  std::mt19937_64 random;

  std::size_t Below(std::size_t n) {
    return n == 0
               ? 0
               : std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
  }
  char AnyByte() { return kAlphabet[Below(kAlphabet.size())]; }

  // One change of the kinds libFuzzer makes, to the bytes of unit.
  void MutateUnit(std::string& unit, const Family& other) {
    switch (Below(7)) {
      case 0:  // erase bytes
        if (!unit.empty()) {
          const std::size_t at = Below(unit.size());
          unit.erase(at, 1 + Below(std::min<std::size_t>(4, unit.size() - at)));
        }
        break;
      case 1:  // insert a byte
        unit.insert(unit.begin() + static_cast<long>(Below(unit.size() + 1)),
                    AnyByte());
        break;
      case 2:  // insert a repeated byte
        unit.insert(Below(unit.size() + 1), 2 + Below(20), AnyByte());
        break;
      case 3:  // change a byte
        if (!unit.empty()) unit[Below(unit.size())] = AnyByte();
        break;
      case 4: {  // copy a part, of this family's units or another's
        const std::string& from = other[Below(other.size())].unit;
        if (from.empty()) break;
        const std::size_t at = Below(from.size());
        const std::size_t length = 1 + Below(from.size() - at);
        unit.insert(Below(unit.size() + 1), from.substr(at, length));
        break;
      }
      case 5:  // insert a token of the format
        unit.insert(Below(unit.size() + 1), kTokens[Below(kTokens.size())]);
        break;
      default:  // swap two bytes
        if (unit.size() >= 2)
          std::swap(unit[Below(unit.size())], unit[Below(unit.size())]);
        break;
    }
    if (unit.size() > kLongestUnit) unit.resize(kLongestUnit);
  }

  Family Mutate(Family family, const Family& other) {
    const std::size_t changes = 1 + Below(3);
    for (std::size_t c = 0; c < changes; ++c) {
      switch (Below(10)) {
        case 0:  // repeat a segment
          if (family.size() < kMostSegments) {
            const std::size_t at = Below(family.size());
            family.insert(family.begin() + static_cast<long>(at), family[at]);
          }
          break;
        case 1:  // drop one
          if (family.size() > 1) {
            family.erase(family.begin() +
                         static_cast<long>(Below(family.size())));
          }
          break;
        case 2:  // swap two
          std::swap(family[Below(family.size())], family[Below(family.size())]);
          break;
        case 3:  // repeat it otherwise
          family[Below(family.size())].repeat =
              static_cast<Segment::Repeat>(Below(4));
          break;
        case 4:
          family[Below(family.size())].extra = static_cast<unsigned>(Below(65));
          break;
        case 5: {  // cross with another family
          const std::size_t cut = Below(family.size() + 1);
          family.resize(cut);
          for (std::size_t s = Below(other.size());
               s < other.size() && family.size() < kMostSegments; ++s) {
            family.push_back(other[s]);
          }
          if (family.empty()) family.push_back(other.front());
          break;
        }
        default:
          MutateUnit(family[Below(family.size())].unit, other);
          break;
      }
    }
    return family;
  }
};

struct Found {
  Family family;
  double growth;
};

std::string Strip(const std::string& text) {
  return StripCommentsRepeatedly(text);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr,
                 "Usage: kelvogen_slow_search SECONDS [SEED] [OUT-FILE]\n");
    return 2;
  }
  const double seconds = std::atof(argv[1]);
  const std::uint64_t seed =
      argc > 2 ? std::strtoull(argv[2], nullptr, 10)
               : static_cast<std::uint64_t>(std::time(nullptr));
  const char* outFile = argc > 3 ? argv[3] : nullptr;
  std::printf("slow-input search for %.0f s, seed %llu\n", seconds,
              static_cast<unsigned long long>(seed));
  Mutator mutator{std::mt19937_64(seed)};
  constexpr std::size_t kPopulation = 24;
  std::vector<Found> population;
  for (const Family& family : Seeds()) {
    population.push_back(
        {family, Growth(TimeFamily(family, kSmall, kLarge, Strip))});
  }
  const auto byGrowth = [](const Found& a, const Found& b) {
    return a.growth > b.growth;
  };
  std::sort(population.begin(), population.end(), byGrowth);
  std::printf(
      "seeds: growth of time per byte from %zu to %zu KB, %.2f to %.2f\n",
      kSmall >> 10, kLarge >> 10, population.back().growth,
      population.front().growth);
  const auto wallStart = std::time(nullptr);
  std::size_t tried = 0;
  while (std::difftime(std::time(nullptr), wallStart) < seconds) {
    // Parents by tournament, so that the best are taken most but not only.
    const auto pick = [&]() -> const Found& {
      const std::size_t a = mutator.Below(population.size());
      const std::size_t b = mutator.Below(population.size());
      return population[std::min(a, b)];
    };
    const Family child = mutator.Mutate(pick().family, pick().family);
    if (CounterFor(child, kSmall) < 8) continue;  // hardly grows
    ++tried;
    const double growth = Growth(TimeFamily(child, kSmall, kLarge, Strip));
    if (population.size() < kPopulation || growth > population.back().growth) {
      if (growth > population.front().growth) {
        std::printf("%6zu tried: growth %.2f  %s\n", tried, growth,
                    Describe(child).c_str());
        std::fflush(stdout);
      }
      population.push_back({child, growth});
      std::sort(population.begin(), population.end(), byGrowth);
      if (population.size() > kPopulation) population.pop_back();
    }
  }
  std::printf("%zu families tried in %.0f s\n", tried,
              std::difftime(std::time(nullptr), wallStart));

  // The best, through the whole converter at 1 and 4 MB.
  const auto convert = [](const std::string& text) {
    return ConvertStylesheet(text);
  };
  const Family linear = {{"a{b:c}\r\n", Segment::Repeat::kUp}};
  const Timing floor = TimeFamily(linear, kMB, 4 * kMB, convert);
  bool beyond = false;
  std::FILE* out = outFile != nullptr ? std::fopen(outFile, "w") : nullptr;
  const std::size_t confirmed = std::min<std::size_t>(6, population.size());
  for (std::size_t f = 0; f < confirmed; ++f) {
    const Family& family = population[f].family;
    // The median of three, as one measurement on a loaded machine can be
    // off by a tenth or two.
    std::array<Timing, 3> timings;
    for (Timing& t : timings) t = TimeFamily(family, kMB, 4 * kMB, convert);
    std::sort(
        timings.begin(), timings.end(),
        [](const Timing& a, const Timing& b) { return Growth(a) < Growth(b); });
    const Timing& t = timings[1];
    const double growth = Growth(t);
    const double timesLinear = t.stopped ? 1e9 : t.large / floor.large;
    const bool over = t.stopped || timesLinear > kLimitTimesLinear;
    beyond = beyond || over;
    const std::string line =
        (over                   ? "BEYOND THE LIMIT "
         : growth > kMostGrowth ? "within the limit, growing "
                                : "within the limit ") +
        std::string(t.stopped ? "(stopped at its limit) " : "") +
        "time per MB from 1 to 4 MB grows " + std::to_string(growth) +
        ", at 4 MB " + std::to_string(timesLinear) +
        " times no comments: " + Describe(family);
    std::printf("%s\n", line.c_str());
    if (out != nullptr) std::fprintf(out, "%s\n", line.c_str());
  }
  if (out != nullptr) std::fclose(out);
  return beyond ? 1 : 0;
}
