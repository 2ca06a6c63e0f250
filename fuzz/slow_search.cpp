// The slow-input search: looks for stylesheet families on which the comment
// removal's time per byte grows with the size, instead of waiting for one to
// be found. A family is a generator with a counter (slow_family.h). The
// search keeps a population of them, changes them (slow_mutation.h), and
// keeps those whose cost per byte in the comment removal grows most from one
// size to four times that size (slow_measure.h: the most over neighbouring
// counters of the least processor time of a few runs). At the end the best
// families are measured at 1, 2 and 4 MB: the comment removal's time per MB,
// also against a linear family's measured the same way (the machine's
// caches make that grow too), and the whole converter's time against the
// text without comments. Each gets a line: BEYOND THE LIMIT, GROWING, or
// within the limit (growing as much as a linear family, or not at all).
//
//   kelvogen_slow_search SECONDS [SEED] [OUT-FILE] [CONFIRMED]
//   kelvogen_slow_search --measure FAMILY [KB...]
//   kelvogen_slow_search --write FAMILY BYTES
//
// --measure measures one family as the end of a search does (at the sizes
// given in KB, 1024 2048 4096 by default) and prints each counter's figure;
// --write writes the family's text of about BYTES bytes to standard output.
// Exit status 1 when a family is beyond the pathological limit at the
// largest size (or was stopped at its limit there), 0 otherwise, 2 on a
// usage error or a failed measurement.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "comments/modComments.h"
#include "converter/modMain.h"
#include "slow_family.h"
#include "slow_measure.h"
#include "slow_mutation.h"

using namespace kelvogen::slowsearch;

namespace {

// The sizes the search compares.
constexpr std::size_t kSmall = std::size_t{1} << 17;
constexpr std::size_t kLarge = std::size_t{1} << 19;
constexpr std::size_t kKB = std::size_t{1} << 10;
constexpr std::size_t kMB = std::size_t{1} << 20;
// The pathological limit of the tests: the whole conversion within this
// many times the text without comments at the same size.
constexpr double kLimitTimesLinear = 40;
// The comment removal's time per MB from the smallest to the largest size
// should grow at most this much.
constexpr double kMostGrowth = 1.5;
// Processor time a run may take during the search; a linear family at its
// sizes needs a few hundredths.
constexpr double kSearchBudget = 20;
// The least a run may take at the end of a search; a hand measurement allows
// kSearchBudget, to give figures where the search only needs to know.
constexpr double kLeastBudget = 1;
// Runs of each counter: during the search, and when the best are measured.
constexpr int kSearchRuns = 2;
constexpr int kConfirmRuns = 3;

std::string Strip(const std::string& text) {
  return kelvogen::impl::StripCommentsRepeatedly(text);
}

std::string Convert(const std::string& text) {
  return kelvogen::impl::ConvertStylesheet(text);
}

// How much more a byte costs at the large size than at the small one; both
// sizes in one child, so that a run stopped at either stops the other.
double Growth(const Family& family) {
  std::vector<Item> items = WindowAt(family, kSmall, kSearchBudget, 0);
  const std::vector<Item> large = WindowAt(family, kLarge, kSearchBudget, 0);
  items.insert(items.end(), large.begin(), large.end());
  const std::vector<Result> results =
      MeasureItems(family, items, kSearchRuns, Strip);
  const Cost small = CostOf(items, results, 0, kWindow, nullptr);
  const Cost big = CostOf(items, results, kWindow, 2 * kWindow, nullptr);
  if (small.stopped || big.stopped) return 1e9;
  return big.perByte / std::max(small.perByte, 1e-15);
}

// The whole conversion of the text without comments, per byte, at a size.
struct Floor {
  std::size_t size;
  double perByte;
};

std::vector<Floor> Floors(const std::vector<std::size_t>& sizes) {
  const Family linear = {{"a{b:c}\r\n", Segment::Repeat::kUp}};
  std::vector<Item> items;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    items.push_back({CounterFor(linear, sizes[i]), kSearchBudget, i});
  }
  const std::vector<Result> results =
      MeasureItems(linear, items, kConfirmRuns, Convert);
  std::vector<Floor> floors;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    if (results[i].stopped) {
      std::fprintf(stderr, "kelvogen_slow_search: the floor was stopped\n");
      std::exit(2);
    }
    floors.push_back({sizes[i], results[i].perByte});
  }
  return floors;
}

// A family whose work is linear, on the comment removal's general path (a
// crowd of openers between the copies of distinct comments, the shape of
// copied-crowds): on this machine its time per MB grows 1.3 to 1.4 times
// from 1 to 4 MB, the caches' share, and more under load, which falls on
// every family. A family's growth is also given as a share of this one's,
// measured just before it, which is how much its work grows.
const Family& LinearGeneralFamily() {
  static const Family family = {{"/*c#*/", Segment::Repeat::kUp},
                                {"/* a", Segment::Repeat::kUp},
                                {"/*c#*/", Segment::Repeat::kUp},
                                {"*/a{b:c}", Segment::Repeat::kOnce}};
  return family;
}

std::string Figure(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string SizeName(std::size_t size) {
  return size % kMB == 0 ? std::to_string(size / kMB) + " MB"
                         : std::to_string(size / kKB) + " KB";
}

struct Verdict {
  bool beyond = false;
  std::string line;
};

// Measures family at each floor's size: the comment removal's time per MB
// (as the search measures it, with more runs), and the whole conversion at
// the counter where that was most, against the floor. A run may take twice
// the limit, or least seconds if that is more; one stopped there is beyond
// it, and its time per MB more than the budget's.
Verdict Confirm(const Family& family, const std::vector<Floor>& floors,
                double least, std::FILE* detail) {
  std::vector<Item> items;
  std::vector<double> budgets;
  for (std::size_t i = 0; i < floors.size(); ++i) {
    budgets.push_back(
        std::max(least, 2 * kLimitTimesLinear * floors[i].perByte *
                            static_cast<double>(floors[i].size)));
    const std::vector<Item> window =
        WindowAt(family, floors[i].size, budgets[i], i);
    items.insert(items.end(), window.begin(), window.end());
  }
  const std::vector<Result> removals =
      MeasureItems(family, items, kConfirmRuns, Strip);
  std::vector<Cost> costs;
  std::vector<Item> wholes;
  for (std::size_t i = 0; i < floors.size(); ++i) {
    if (detail != nullptr) {
      std::fprintf(detail, "%s, the comment removal:\n",
                   SizeName(floors[i].size).c_str());
    }
    costs.push_back(
        CostOf(items, removals, i * kWindow, (i + 1) * kWindow, detail));
    if (costs.back().stopped) {
      costs.back().perByte = budgets[i] / static_cast<double>(floors[i].size);
    } else {
      wholes.push_back({costs.back().counter, budgets[i], i});
    }
  }
  const std::vector<Result> whole =
      MeasureItems(family, wholes, kConfirmRuns, Convert);
  std::vector<double> times(floors.size(), -1);  // -1: stopped at its budget
  for (std::size_t j = 0; j < wholes.size(); ++j) {
    if (!whole[j].stopped) {
      times[wholes[j].group] =
          whole[j].perByte / floors[wholes[j].group].perByte;
    }
  }
  std::string removal, ratios, sizes;
  for (std::size_t i = 0; i < floors.size(); ++i) {
    const std::string separator = i == 0 ? "" : ", ";
    removal += separator + (costs[i].stopped ? "over " : "") +
               Figure(costs[i].perByte * kMB * 1e3, 0);
    const double floorSeconds =
        floors[i].perByte * static_cast<double>(floors[i].size);
    ratios += separator + (times[i] < 0
                               ? "over " + Figure(budgets[i] / floorSeconds, 0)
                               : Figure(times[i], 1));
    sizes += (i == 0                   ? ""
              : i + 1 == floors.size() ? " and "
                                       : ", ") +
             SizeName(floors[i].size);
  }
  if (detail != nullptr) {
    std::fprintf(detail,
                 "the whole conversion at the costliest counters: %s "
                 "times no comments\n",
                 ratios.c_str());
  }
  // The linear family's growth over the same sizes, measured the same way.
  std::vector<Item> linearItems;
  for (std::size_t i = 0; i < floors.size(); ++i) {
    const std::vector<Item> window =
        WindowAt(LinearGeneralFamily(), floors[i].size, kSearchBudget, i);
    linearItems.insert(linearItems.end(), window.begin(), window.end());
  }
  const std::vector<Result> linear =
      MeasureItems(LinearGeneralFamily(), linearItems, kConfirmRuns, Strip);
  const double linearGrowth =
      CostOf(linearItems, linear, linearItems.size() - kWindow,
             linearItems.size(), nullptr)
          .perByte /
      std::max(CostOf(linearItems, linear, 0, kWindow, nullptr).perByte, 1e-15);
  Verdict verdict;
  verdict.beyond = times.back() < 0 || times.back() > kLimitTimesLinear;
  // Known, or at least this much where only the largest size was stopped.
  const bool known = !costs.front().stopped;
  const double growth =
      known ? costs.back().perByte / std::max(costs.front().perByte, 1e-15) : 0;
  const double workGrowth = growth / std::max(linearGrowth, 1.0);
  verdict.line =
      std::string(verdict.beyond             ? "BEYOND THE LIMIT"
                  : workGrowth > kMostGrowth ? "GROWING"
                  : growth > kMostGrowth
                      ? "within the limit, growing as much as a "
                        "linear family"
                      : "within the limit") +
      ": the comment removal " + removal + " ms per MB at " + sizes +
      (known
           ? std::string(" (grows ") +
                 (costs.back().stopped ? "more than " : "") +
                 Figure(growth, 2) + " times per MB, " + Figure(workGrowth, 2) +
                 " times a linear family's " + Figure(linearGrowth, 2) + ")"
           : "") +
      "; the whole conversion " + ratios +
      " times no comments: " + Describe(family);
  return verdict;
}

int Usage() {
  std::fprintf(stderr,
               "Usage: kelvogen_slow_search SECONDS [SEED] [OUT-FILE] "
               "[CONFIRMED]\n"
               "       kelvogen_slow_search --measure FAMILY [KB...]\n"
               "       kelvogen_slow_search --write FAMILY BYTES\n");
  return 2;
}

std::optional<Family> FamilyArgument(const char* text) {
  std::optional<Family> family = ParseFamily(text);
  if (!family) {
    std::fprintf(stderr,
                 "kelvogen_slow_search: not a family: %s\n"
                 "(write it as the search prints it: [up \"/*y#*/\"] "
                 "[once \"p{q:r}\"])\n",
                 text);
  } else if (CounterFor(*family, kMB) == 0) {
    std::fprintf(stderr,
                 "kelvogen_slow_search: the family does not grow with its "
                 "counter: %s\n",
                 text);
    family.reset();
  }
  return family;
}

std::optional<std::size_t> Number(const char* text) {
  char* end = nullptr;
  errno = 0;
  const unsigned long long n = std::strtoull(text, &end, 10);
  if (end == text || *end != '\0' || errno != 0 || n == 0 || text[0] == '-') {
    std::fprintf(stderr, "kelvogen_slow_search: not a positive number: %s\n",
                 text);
    return std::nullopt;
  }
  return static_cast<std::size_t>(n);
}

int Write(int argc, char** argv) {
  if (argc != 4) return Usage();
  const std::optional<Family> family = FamilyArgument(argv[2]);
  const std::optional<std::size_t> size = Number(argv[3]);
  if (!family || !size) return 2;
  const std::size_t counter = CounterFor(*family, *size);
  const std::string text = Generate(*family, counter);
  std::fprintf(stderr, "counter %zu, %zu bytes\n", counter, text.size());
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
                 std::fflush(stdout) == 0
             ? 0
             : 2;
}

int Measure(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::optional<Family> family = FamilyArgument(argv[2]);
  if (!family) return 2;
  std::vector<std::size_t> sizes;
  for (int i = 3; i < argc; ++i) {
    const std::optional<std::size_t> kb = Number(argv[i]);
    if (!kb) return 2;
    sizes.push_back(*kb * kKB);
  }
  if (sizes.empty()) sizes = {kMB, 2 * kMB, 4 * kMB};
  const Verdict verdict =
      Confirm(*family, Floors(sizes), kSearchBudget, stdout);
  std::printf("%s\n", verdict.line.c_str());
  return verdict.beyond ? 1 : 0;
}

struct Found {
  Family family;
  double growth;
};

int Search(int argc, char** argv) {
  const std::optional<std::size_t> seconds = Number(argv[1]);
  if (!seconds || argc > 5) return Usage();
  std::uint64_t seed = static_cast<std::uint64_t>(std::time(nullptr));
  if (argc > 2) {
    const std::optional<std::size_t> given = Number(argv[2]);
    if (!given) return 2;
    seed = *given;
  }
  const char* outFile = argc > 3 ? argv[3] : nullptr;
  std::size_t confirmed = 6;
  if (argc > 4) {
    const std::optional<std::size_t> given = Number(argv[4]);
    if (!given) return 2;
    confirmed = *given;
  }
  // Opened first, so that a list that cannot be written is known at once.
  std::FILE* out = outFile != nullptr ? std::fopen(outFile, "w") : nullptr;
  if (outFile != nullptr && out == nullptr) {
    std::perror(outFile);
    return 2;
  }
  std::printf("slow-input search for %zu s, seed %llu\n", *seconds,
              static_cast<unsigned long long>(seed));
  Mutator mutator{std::mt19937_64(seed)};
  constexpr std::size_t kPopulation = 24;
  std::vector<Found> population;
  for (const Family& family : Seeds()) {
    population.push_back({family, Growth(family)});
  }
  const auto byGrowth = [](const Found& a, const Found& b) {
    return a.growth > b.growth;
  };
  std::sort(population.begin(), population.end(), byGrowth);
  std::printf(
      "seeds: growth of the cost per byte from %zu to %zu KB, %.2f to %.2f\n",
      kSmall / kKB, kLarge / kKB, population.back().growth,
      population.front().growth);
  const auto wallStart = std::time(nullptr);
  std::size_t tried = 0;
  while (std::difftime(std::time(nullptr), wallStart) <
         static_cast<double>(*seconds)) {
    // Parents by tournament, so that the best are taken most but not only.
    const auto pick = [&]() -> const Found& {
      const std::size_t a = mutator.Below(population.size());
      const std::size_t b = mutator.Below(population.size());
      return population[std::min(a, b)];
    };
    const Family child = mutator.Mutate(pick().family, pick().family);
    if (CounterFor(child, kSmall) < 8) continue;  // hardly grows
    const std::string name = Describe(child);
    if (std::any_of(population.begin(), population.end(),
                    [&](const Found& f) { return Describe(f.family) == name; }))
      continue;
    ++tried;
    const double growth = Growth(child);
    if (population.size() < kPopulation || growth > population.back().growth) {
      if (growth > population.front().growth) {
        std::printf("%6zu tried: growth %.2f  %s\n", tried, growth,
                    name.c_str());
        std::fflush(stdout);
      }
      population.push_back({child, growth});
      std::sort(population.begin(), population.end(), byGrowth);
      if (population.size() > kPopulation) population.pop_back();
    }
  }
  std::printf("%zu families tried in %.0f s\n", tried,
              std::difftime(std::time(nullptr), wallStart));

  const std::vector<Floor> floors = Floors({kMB, 2 * kMB, 4 * kMB});
  bool beyond = false;
  for (std::size_t f = 0; f < std::min(confirmed, population.size()); ++f) {
    const Verdict verdict =
        Confirm(population[f].family, floors, kLeastBudget, nullptr);
    beyond = beyond || verdict.beyond;
    std::printf("%s\n", verdict.line.c_str());
    std::fflush(stdout);
    if (out != nullptr) std::fprintf(out, "%s\n", verdict.line.c_str());
  }
  if (out != nullptr && std::fclose(out) != 0) {
    std::perror(outFile);
    return 2;
  }
  return beyond ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string_view mode = argv[1];
  if (mode == "--write") return Write(argc, argv);
  if (mode == "--measure") return Measure(argc, argv);
  return Search(argc, argv);
}
