// In-memory speed of the converter and the primitives it spends its time
// in, on generated stylesheets: no file system, no process start-up.
#include <benchmark/benchmark.h>

#include <string>

#include "modCharset.h"
#include "modComments.h"
#include "modMain.h"
#include "modMarking.h"
#include "modText.h"

namespace {

constexpr std::size_t kSize = 4 << 20;

template <typename Unit>
std::string Repeat(Unit unit) {
  std::string text;
  for (int i = 0; text.size() < kSize; ++i) text += unit(i);
  return text;
}

// A bundle of the kind build tools concatenate: CRLF, a comment per
// component, nested blocks, many short declarations.
const std::string& Bundle() {
  static const std::string text = Repeat([](int i) {
    const std::string n = std::to_string(i);
    return "/* component " + n + " */\r\n.c" + n + " > .item:hover, .c" + n +
           " a[href^=\"http\"] {\r\n  color: #a0b0c0; background: url(img/" +
           n + ".png) no-repeat;\r\n  margin: 0 auto !important;\r\n}\r\n" +
           "@media (max-width: 640px) { .c" + n +
           " { display: none; } }\r\n\r\n";
  });
  return text;
}

// The bundle included twice, after a comment holding an opener: every
// comment has a copy, and the one-pass removal cannot be used.
const std::string& BundleTwice() {
  static const std::string text = [] {
    const std::string half = Bundle().substr(0, kSize / 2);
    const std::string whole = half.substr(0, half.rfind("/* component"));
    return "/* see /* nested */\r\n" + whole + whole;
  }();
  return text;
}

const std::string& NestedComments() {
  static const std::string text = Repeat(
      [](int i) { return "/* a" + std::to_string(i) + " /* b */ x{y:z}"; });
  return text;
}

const std::string& ClosingUp() {
  static const std::string text =
      Repeat([](int i) { return "a//*x*/*b" + std::to_string(i) + "*/{p:v}"; });
  return text;
}

const std::string& Windows1252() {
  static const std::string text =
      Repeat([](int) { return std::string("p{content:\"caf\xE9\"}\r\n"); });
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
