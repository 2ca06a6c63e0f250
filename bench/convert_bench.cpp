// In-memory speed of the converter and the primitives it spends its time
// in, on generated stylesheets: no file system, no process start-up.
#include <benchmark/benchmark.h>

#include <string>

#include "PathologicalFamilies.h"
#include "modCharset.h"
#include "modComments.h"
#include "modMain.h"
#include "modMarking.h"
#include "modText.h"

namespace {

constexpr std::size_t kSize = 4 << 20;

// The texts are the families of tests/cases, the same that bench/run and the
// pathological test use.

// A bundle of the kind build tools concatenate: CRLF, a comment per
// component, nested blocks, many short declarations.
const std::string& Bundle() {
  static const std::string text = GenerateFamily("real-world-bundle", kSize);
  return text;
}

// The bundle included twice, after a comment holding an opener: every
// comment has a copy, and the one-pass removal cannot be used.
const std::string& BundleTwice() {
  static const std::string text = GenerateFamily("bundle-twice", kSize);
  return text;
}

const std::string& NestedComments() {
  static const std::string text = GenerateFamily("nested-comments", kSize);
  return text;
}

const std::string& ClosingUp() {
  static const std::string text = GenerateFamily("closing-up", kSize);
  return text;
}

const std::string& Windows1252() {
  static const std::string text = GenerateFamily("windows-1252", kSize);
  return text;
}

template <typename Operation>
void Run(benchmark::State& state, const std::string& input,
         Operation operation) {
  for (auto _ : state) benchmark::DoNotOptimize(operation(input));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(input.size()));
}

void ConvertBundle(benchmark::State& state) {
  Run(state, Bundle(),
      [](const std::string& text) { return ConvertStylesheet(text); });
}
// The families of small rules, long texts and line breaks, whose cost is
// mostly the writing of the document.
void ConvertFamily(benchmark::State& state, const char* family) {
  const std::string text = GenerateFamily(family, kSize);
  Run(state, text,
      [](const std::string& input) { return ConvertStylesheet(input); });
}
void ConvertNestedComments(benchmark::State& state) {
  Run(state, NestedComments(),
      [](const std::string& text) { return ConvertStylesheet(text); });
}
void ConvertClosingUp(benchmark::State& state) {
  Run(state, ClosingUp(),
      [](const std::string& text) { return ConvertStylesheet(text); });
}
// The floor that ConvertBundle is measured against: copying the bundle and
// a text of its document's size, as ConvertStylesheet at least reads the
// one and writes the other.
void CopyFloorBundle(benchmark::State& state) {
  const std::string document = ConvertStylesheet(Bundle());
  Run(state, Bundle(), [&document](const std::string& text) {
    std::string input = text;
    std::string output = document;
    benchmark::DoNotOptimize(input.data());
    return output;
  });
}
// Byte by byte instead of sixteen bytes at a time.
void ConvertBundleScalar(benchmark::State& state) {
  Run(state, Bundle(), [](const std::string& text) {
    return ConvertStylesheet(text, ByteScan::Scalar);
  });
}
void MarkBundle(benchmark::State& state) {
  Run(state, Bundle(), [](const std::string& text) {
    return MarkStylesheet(text, ByteScan::Vector).Text;
  });
}
void StripCommentsBundle(benchmark::State& state) {
  Run(state, Bundle(), StripComments);
}
// The general removal on a text the one pass could do, for comparison.
void StripCommentsRepeatedlyBundle(benchmark::State& state) {
  Run(state, Bundle(),
      [](const std::string& text) { return StripCommentsRepeatedly(text); });
}
void StripCommentsBundleTwice(benchmark::State& state) {
  Run(state, BundleTwice(), StripComments);
}
void NormalizeBundle(benchmark::State& state) {
  Run(state, Bundle(), NormalizeStylesheet);
}
void ReplaceAllLineBreaks(benchmark::State& state) {
  Run(state, Bundle(), [](const std::string& text) {
    return ReplaceAll(text, "\r\n", "", CompareMode::BinaryCompare);
  });
}
void ReplaceAllInPlaceLineBreaks(benchmark::State& state) {
  Run(state, Bundle(), [](std::string text) {
    ReplaceAllInPlace(text, "\r\n", "");
    return text;
  });
}
void SplitTextAtSemicolons(benchmark::State& state) {
  Run(state, Bundle(),
      [](const std::string& text) { return SplitText(text, ';'); });
}
void CheckUtf8(benchmark::State& state) { Run(state, Bundle(), IsStrictUtf8); }
void DecodeWindows1252(benchmark::State& state) {
  Run(state, Windows1252(), DecodeNarrowText);
}

}  // namespace

BENCHMARK(ConvertBundle)->Unit(benchmark::kMillisecond);
BENCHMARK(CopyFloorBundle)->Unit(benchmark::kMillisecond);
BENCHMARK(ConvertBundleScalar)->Unit(benchmark::kMillisecond);
BENCHMARK(MarkBundle)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ConvertFamily, ManySelectors, "many-selectors")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ConvertFamily, ManyDeclarations, "many-declarations")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ConvertFamily, TinyRules, "unclosed-at-end")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ConvertFamily, DistinctComments, "distinct-comments")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ConvertFamily, HugeRule, "huge-rule")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ConvertFamily, CrLfRuns, "cr-lf-runs")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ConvertNestedComments)->Unit(benchmark::kMillisecond);
BENCHMARK(ConvertClosingUp)->Unit(benchmark::kMillisecond);
BENCHMARK(StripCommentsBundle)->Unit(benchmark::kMillisecond);
BENCHMARK(StripCommentsRepeatedlyBundle)->Unit(benchmark::kMillisecond);
BENCHMARK(StripCommentsBundleTwice)->Unit(benchmark::kMillisecond);
BENCHMARK(NormalizeBundle)->Unit(benchmark::kMillisecond);
BENCHMARK(ReplaceAllLineBreaks)->Unit(benchmark::kMillisecond);
BENCHMARK(ReplaceAllInPlaceLineBreaks)->Unit(benchmark::kMillisecond);
BENCHMARK(SplitTextAtSemicolons)->Unit(benchmark::kMillisecond);
BENCHMARK(CheckUtf8)->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeWindows1252)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
